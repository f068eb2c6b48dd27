#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

// A terrain's height field: width x depth signed 16-bit samples, x major (sample
// (x, z) at x * depth + z). Scale x and z are the distances between samples, y the
// height of the largest sample (32766).
class Heightmap
{
public:
    // Samples start at 0.
    Heightmap(int width, int depth, const Vector3f& scale);

    // ((width - 1) x scale.x, scale.y, (depth - 1) x scale.z).
    Vector3f GetSize() const;
    // The sample nearest inside the grid; 0 without samples.
    float GetHeight(int x, int z) const;
    // u and v from 0 to 1 across the grid; each cell is split into two triangles
    // along its diagonal.
    float GetInterpolatedHeight(float u, float v) const;

    void SetSample(int x, int z, int16_t height) { m_Heights[size_t(x) * size_t(m_Depth) + size_t(z)] = height; }
    int GetWidth() const { return m_Width; }
    int GetDepth() const { return m_Depth; }
    const Vector3f& GetScale() const { return m_Scale; }

private:
    dynamic_array<int16_t> m_Heights;
    int m_Width;
    int m_Depth;
    Vector3f m_Scale;
};
