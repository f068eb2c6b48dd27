#pragma once
#include <cstdint>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

// Gathers the mesh draws of one pass so that runs of compatible draws can go to the
// mesh renderer's batch drawing; draws that cannot be batched happen at once.
class DrawCallBatcher
{
public:
    struct Entry
    {
        Matrix4x4f matrix;
        BaseRenderer* renderer;
        int32_t subsetIndex;
        int32_t transformType;
    };
    // Draws two or more entries, batching what it can (the mesh renderer's).
    typedef void BatchedDrawFunction(const Entry* entries, int count, const ChannelAssigns& channels);

    DrawCallBatcher();

    // A binding other than the current one flushes the gathered draws first.
    void Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns& channels, const Matrix4x4f& matrix, int transformType);
    // One entry draws on its own, more go to the batch drawing; then the batcher is empty.
    void Flush();

    int GetEntryCount() const { return int(m_Entries.size()); }

private:
    dynamic_array<Entry> m_Entries;
    ChannelAssigns m_Channels;
    bool m_HasChannels = false;
};

// Installed by the mesh renderers; without one each entry draws on its own.
void SetBatchedMeshRendererDrawer(DrawCallBatcher::BatchedDrawFunction* drawer);
// Sets the device's world matrix and scale-kind bits, then lets the renderer draw the subset.
void DrawSingleBatchEntry(const DrawCallBatcher::Entry& entry, const ChannelAssigns& channels);
