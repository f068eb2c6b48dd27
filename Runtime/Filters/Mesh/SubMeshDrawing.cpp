/*
 * Turns a submesh index into the byte, index and vertex ranges of one draw call on a vertex
 * buffer.
 */
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include <algorithm>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Shaders/VBO.h"

void DrawMeshWithChannels(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex)
{
    uint32_t missing = 0;
    VBO* buffer = mesh.GetSharedVBO(channels.GetSourceMap(), missing);
    if (buffer == nullptr)
        return;
    DrawSubMeshVBO(*buffer, mesh, channels, subMeshIndex, missing, -1);
}

void DrawSubMeshVBO(VBO& buffer, const Mesh& mesh, const ChannelAssigns& channels, int subMeshIndex, uint32_t missingChannels,
    int64_t channelMaskOverride)
{
    const int count = int(mesh.GetSubMeshCount());
    // Clamping would give index -1.
    if (count == 0)
        return;
    // With three submeshes, index 7 draws submesh 2 and index -1 draws submesh 0.
    const SubMesh& subMesh = mesh.GetSubMesh(uint32_t(std::clamp(subMeshIndex, 0, count - 1)));
    // The override is 64 bits wide so that a mask with all 32 bits set stays distinct from -1.
    const uint32_t bufferChannels = channelMaskOverride == -1 ? mesh.GetChannelsInVBO() : uint32_t(channelMaskOverride);
    buffer.DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, subMesh.isTriStrip, subMesh.triangleCount, subMesh.firstVertex,
        subMesh.vertexCount, missingChannels, bufferChannels);
}
