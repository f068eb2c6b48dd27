#pragma once
#include "Runtime/Math/Matrix4x4f.h"

// The fast skinning kernels: one per bones per vertex (1, 2, 4), vertex contents (positions;
// positions and normals; positions, normals and tangents) and words carried unchanged (2, or 4 in
// the Copy4Ints members). A vertex is packed with no gaps: position (3 floats), normal (3 floats),
// the carried words, tangent (4 floats, w a sign that is copied). Each skins the
// (sourceEnd - sourceBegin) / vertex size vertices from sourceBegin into the same number of vertices
// written contiguously from destination, reading one influence record per vertex: an int32_t bone
// index, a BoneInfluence2 or a BoneInfluence. Vertices and records may be unaligned; bone matrices
// are read as they lie. Results equal the portable routines bit for bit, except that the one-bone
// positions-only members sum a position pair-wise, (c2 z + c3) + (c0 x + c1 y), and so may differ
// from them in the last bits.
typedef void SkinVerticesFunction(const Matrix4x4f* boneMatrices, const void* sourceBegin, const void* sourceEnd,
                                  const void* influences, void* destination);
typedef SkinVerticesFunction* SkinVerticesKernel;

SkinVerticesFunction s_SkinVertices_NoNormals_NEON;
SkinVerticesFunction s_SkinVertices_NoNormals_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices_NEON;
SkinVerticesFunction s_SkinVertices_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices_Tangents_NEON;
SkinVerticesFunction s_SkinVertices_Tangents_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices2Bones_NoNormals_NEON;
SkinVerticesFunction s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices2Bones_NEON;
SkinVerticesFunction s_SkinVertices2Bones_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices2Bones_Tangents_NEON;
SkinVerticesFunction s_SkinVertices2Bones_Tangents_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices4Bones_NoNormals_NEON;
SkinVerticesFunction s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices4Bones_NEON;
SkinVerticesFunction s_SkinVertices4Bones_Copy4Ints_NEON;
SkinVerticesFunction s_SkinVertices4Bones_Tangents_NEON;
SkinVerticesFunction s_SkinVertices4Bones_Tangents_Copy4Ints_NEON;
