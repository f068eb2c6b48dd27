#pragma once
#include <cstdint>

class ChannelAssigns;
class Mesh;
class VBO;

// Draws one submesh through the mesh's shared buffer, refreshed for the channels the
// binding reads; nothing when the mesh has no buffer to draw from.
void DrawMeshWithChannels(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex);
// Draws a submesh (the index clamped to the last one; nothing for a mesh without
// submeshes) from the buffer. channelMaskOverride -1 takes the channels the mesh's
// buffer holds.
void DrawSubMeshVBO(VBO& buffer, const Mesh& mesh, const ChannelAssigns& channels, int subMeshIndex, uint32_t missingChannels,
    int64_t channelMaskOverride);
