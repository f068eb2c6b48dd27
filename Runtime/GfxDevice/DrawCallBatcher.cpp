/*
 * Gathers draws that share one channel binding and hands them on as a group. Add flushes when the
 * binding changes, then stores the draw or issues it at once; Flush draws what is stored and
 * empties the batcher. The last group stays pending until someone calls Flush.
 */
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
DrawCallBatcher::BatchedDrawFunction* s_BatchedDrawer = nullptr;

enum
{
    kInitialEntries = 128
};
}

void SetBatchedMeshRendererDrawer(DrawCallBatcher::BatchedDrawFunction* drawer)
{
    s_BatchedDrawer = drawer;
}

void DrawSingleBatchEntry(const DrawCallBatcher::Entry& entry, const ChannelAssigns& channels)
{
    GetGfxDevice().SetWorldMatrixAndType(entry.matrix.m_Data, entry.transformType);
    entry.renderer->Render(entry.subsetIndex, channels);
}

DrawCallBatcher::DrawCallBatcher() : m_Entries(kMemBatchedGeometry)
{
    m_Entries.reserve(kInitialEntries);
}

void DrawCallBatcher::Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns& channels, const Matrix4x4f& matrix, int transformType)
{
    if (!m_HasChannels || !(m_Channels == channels))
        Flush();
    m_Channels = channels;
    m_HasChannels = true;

    const Entry entry = {matrix, renderer, subsetIndex, transformType};
    GfxDevice& device = GetGfxDevice();
    // Batched vertices are moved to world space on the CPU, so draws whose texgen reads position
    // or normal stay out. A rejected draw is issued immediately, ahead of entries still gathered.
    const bool batchable = !device.IsPositionRequiredForAnyTexGen() && !device.IsNormalRequiredForAnyTexGen()
        && (channels.GetTargetMap() & (1u << kVertexCompVertex)) != 0 && renderer->GetRendererType() == kRendererMesh;
    if (batchable)
        m_Entries.push_back(entry);
    else
        DrawSingleBatchEntry(entry, channels);
}

void DrawCallBatcher::Flush()
{
    const int count = int(m_Entries.size());
    if (count == 1)
        DrawSingleBatchEntry(m_Entries[0], m_Channels);
    else if (count > 1 && s_BatchedDrawer != nullptr)
        s_BatchedDrawer(m_Entries.data(), count, m_Channels);
    else
    {
        for (const Entry& entry : m_Entries)
            DrawSingleBatchEntry(entry, m_Channels);
    }
    // Emptied only after drawing, because the batch drawer reads the entries in place. Dropping
    // the binding makes the next Add flush an empty list, which draws nothing.
    m_Entries.resize_uninitialized(0);
    m_HasChannels = false;
}
