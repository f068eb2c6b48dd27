// The OBJ import of the content builder: any bytes are imported or refused without
// faults, and what it imports is a mesh's worth: one normal and uv per position, every
// index of every submesh inside the positions, whole triangles.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/Utilities/File.h"
#include "Tools/ContentBuilder/ObjMeshImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/corvid-obj-fuzz-" + std::to_string(getpid()) + ".obj";
    if (!WriteBytesToFile(data, int(size), path))
        return 0;
    ObjGeometry geometry;
    std::string problem;
    int line = 0;
    if (!ImportObjMesh(path, geometry, problem, line))
    {
        if (problem.empty() || line < 0)
            std::abort();
        return 0;
    }
    const size_t vertices = geometry.positions.size();
    if (vertices == 0 || geometry.normals.size() != vertices || geometry.uvs.size() != vertices)
        std::abort();
    for (const std::vector<uint32_t>& indices : geometry.subMeshes)
    {
        if (indices.size() % 3 != 0)
            std::abort();
        for (uint32_t index : indices)
            if (index >= vertices)
                std::abort();
    }
    return 0;
}
