#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

struct VertexStreamData;

enum
{
    // 16-bit indices the shared static batch index buffer holds (98304 bytes).
    kStaticBatchIndexLimit = 49152
};

// Batch drawing stops adding meshes to a static batch before its indices would exceed this.
int GetStaticBatchIndexLimit();

// Appends count source indices at destination[written] and returns the new count. Strips
// after the first are joined by two repeated indices (two degenerate triangles) and an
// odd strip gets its last index once more, so that the next one keeps the winding.
uint32_t CopyIndicesForStaticBatch(uint16_t* destination, uint32_t written, const uint16_t* source, uint32_t count, bool strips);
// Writes count indices read at byteOffset of source, shifted from the source's first
// vertex to destinationBase; a strip with a non-zero base is joined to the indices
// before destination, and an odd strip padded. Returns the number written.
uint32_t CopyIndicesRebased(uint16_t* destination, const void* source, uint32_t byteOffset, uint32_t count, uint32_t sourceFirstVertex,
    uint32_t destinationBase, bool strips);
// Writes vertexCount vertices from firstVertex to world space, packed in channel order
// with the channels the source has: positions take the full transform, normals and
// tangent xyz the 3x3 part (not renormalised), the rest is copied. Returns vertexCount.
uint32_t TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, const VertexStreamData& source, uint32_t firstVertex,
    uint32_t vertexCount);
// strips ? count - 2 : count / 3.
int PrimitiveCountFromIndices(int indexCount, bool strips);
