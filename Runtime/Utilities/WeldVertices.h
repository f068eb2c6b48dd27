#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3f.h"

// Merges vertices with identical positions (compared as floats: 0 and -0 merge,
// NaN never does), keeping the first of each in order of appearance, and
// rewrites the 16-bit index list to match. remap receives the new index of
// every input vertex. False when no two vertices share a position; then
// positions and indices are left as they were. More vertices than 16-bit
// indices can address are refused with an error: false, an empty remap, and
// positions and indices left as they were.
bool WeldVertices(std::vector<Vector3f>& positions, std::vector<uint16_t>& indices, std::vector<uint16_t>& remap);
