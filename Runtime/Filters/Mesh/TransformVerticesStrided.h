#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

// Transforms count vertices of one interleaved stream (channels in channel order, each pointer at its
// element in the first vertex and advancing by stride) by matrix into packed output vertices made of
// the given channels in order: position (12 bytes), normal (12), colour (4), uv0 (8), uv1 (8),
// tangent (16). Positions take the full transform, normals and tangent xyz the 3x3 part without
// renormalising; colours, texture coordinates and tangent w are copied bit for bit. Every channel
// but positions may be null. A count of 0 or less writes nothing.
void TransformVerticesStrided(const void* positions, const void* normals, const void* colours, const void* uv0,
                              const void* uv1, const void* tangents, void* output, const Matrix4x4f& matrix,
                              int32_t count, int32_t stride);
// The portable routine: any channel combination. Its positions sum ((m0 x + m4 y) + m8 z) + m12;
// the kernels sum ((m12 + m0 x) + m4 y) + m8 z, so the two may differ in a position's last bits.
void TransformVerticesStridedGeneric(const void* positions, const void* normals, const void* colours, const void* uv0,
                                     const void* uv1, const void* tangents, void* output, const Matrix4x4f& matrix,
                                     int32_t count, int32_t stride);

// The kernels, by layout and by the number W of words copied from extra (colour 1, uv0 2, uv1 2,
// contiguous in the stream). A normal is read right after its position. They transform the vertices
// whose positions lie in [positionsBegin, positionsEnd).
typedef void StridedTransformFunction(const void* positionsBegin, const void* positionsEnd, const void* extra,
                                      const Matrix4x4f& matrix, void* output, int32_t stride);
typedef void StridedTransformTangentsFunction(const void* positionsBegin, const void* positionsEnd, const void* extra,
                                              const Matrix4x4f& matrix, void* output, int32_t stride,
                                              const void* tangents);
typedef StridedTransformFunction* StridedTransformKernel;
typedef StridedTransformTangentsFunction* StridedTransformTangentsKernel;

StridedTransformFunction s_TransformVertices_Strided_XYZ_0_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZ_1_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZ_2_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZ_3_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZ_4_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZ_5_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_0_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_1_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_2_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_3_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_4_NEON;
StridedTransformFunction s_TransformVertices_Strided_XYZN_5_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_0_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_1_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_2_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_3_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_4_NEON;
StridedTransformTangentsFunction s_TransformVertices_Strided_XYZNT_5_NEON;

// The kernel TransformVerticesStrided takes for a channel combination: one of the two members is set
// (tangentsKernel for normals with tangents), or neither when the portable routine runs.
struct StridedTransformRoute
{
    StridedTransformKernel kernel;
    StridedTransformTangentsKernel tangentsKernel;
};
StridedTransformRoute SelectStridedTransformKernel(bool normals, bool colours, bool uv0, bool uv1, bool tangents);
