#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

// A Wavefront OBJ file's geometry as a mesh takes it: one vertex per distinct
// (position, normal, uv) corner, one index list per material group in first-use order,
// polygons fanned into triangles. Corners without a normal take their face's.
struct ObjGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<std::vector<uint32_t>> subMeshes;
};

// False with the problem and, when one line is at fault, the OBJ file's line.
bool ImportObjMesh(const std::string& path, ObjGeometry& geometry, std::string& problem, int& line);
