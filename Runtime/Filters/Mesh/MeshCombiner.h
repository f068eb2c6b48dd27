#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class Mesh;

// One submesh of an input mesh and the matrix that places it; null meshes are skipped.
struct MeshCombineEntry
{
    Mesh* mesh;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};

// Builds the output from the entries' submeshes: the union of their vertex channels
// (defaults where an input lacks one), their vertices, skins and bind poses one after
// another, and one submesh for all or one per entry. Strips stay strips, joined by
// repeated indices, while every input is one; otherwise all becomes triangle lists.
// Problems are logged and leave the output as it was.
void CombineMeshes(const MeshCombineEntry* entries, int count, Mesh& output, bool mergeSubMeshes, bool useMatrices);
