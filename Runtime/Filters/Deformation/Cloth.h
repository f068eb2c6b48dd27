#pragma once
#include <cstdint>

// What a cloth simulation takes from the skinned renderer it follows: the skinned
// vertices of the last physics-step pass, interleaved with the given stride. The
// normal and tangent pointers are null when the mesh lacks them.
class Cloth
{
public:
    virtual void SetSkinnedVertices(const void* positions, const void* normals, const void* tangents, int32_t stride) = 0;

protected:
    ~Cloth() = default;
};
