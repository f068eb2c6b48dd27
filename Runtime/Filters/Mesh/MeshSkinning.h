#pragma once
#include <cstdint>
#include "Runtime/Filters/Mesh/SkinningKernels.h"
#include "Runtime/Math/Matrix4x4f.h"

class VertexData;

// One skinned renderer's CPU skinning work for a frame. A plain record: it owns nothing but the
// bone-matrix block. Source and destination vertices share one layout with the position at offset 0;
// the copied bytes [copyOffset, copyOffset + copySize) are carried as copySize / 4 whole words.
struct SkinMeshJob
{
    int32_t bonesPerVertex;   // 1, 2 or 4; any other value skins nothing
    const void* influences;   // int32_t, BoneInfluence2 or BoneInfluence records, one per vertex
    int32_t boneCount;
    const void* source;
    void* destination;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t copyOffset;
    int32_t copySize;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    const VertexData* vertexData;
    Matrix4x4f* boneMatrices; // boneCount matrices, 64-byte aligned, label Skinning
};

// Sets boneMatrices to a new block of boneCount matrices (null for 0); boneCount is the caller's to set.
void AllocateSkinJobBoneMatrices(SkinMeshJob& job, int32_t boneCount);
// Frees the block when there is one; the pointer keeps its value.
void FreeSkinJobBoneMatrices(SkinMeshJob& job);

// Skins the job into its destination: the fast kernels when they take the job, else the portable path.
void RunSkinMeshJob(const SkinMeshJob& job);
// The fast path. False when the job does not suit the kernels; true when it is done.
bool RunSkinMeshJobNEON(const SkinMeshJob& job);
// The portable path, honouring every offset and stride.
void RunSkinMeshJobGeneric(const SkinMeshJob& job);

// The kernel the fast path runs for the job, or null when it takes no kernel: the layout is not the
// kernels' packed vertex, the job has fewer than two vertices, or bonesPerVertex is not 1, 2 or 4.
SkinVerticesKernel SelectSkinVerticesKernel(const SkinMeshJob& job);
