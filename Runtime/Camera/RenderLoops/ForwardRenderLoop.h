#pragma once
#include "Runtime/Camera/RenderLoops/LitLoopRecords.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

// Draws one render queue of a camera with per-pixel lights (rendering path 1):
// every entry's passes of its forward subshader (or its vertex-lit fallback) with
// the lights the light manager chose, sorted, then drawn with equal consecutive
// states sharing one set-up and the batcher.
class ForwardRenderLoop
{
public:
    ForwardRenderLoop();

    void Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool batchingDisabled, bool linearColorSpace);

private:
    // One pass's place in the order: four words compared in turn, the last ending in
    // the pass's position in the unsorted list.
    struct PassOrder
    {
        uint64_t key[4];
    };

    void Prepare(bool& linearWrite, bool linearColorSpace);
    void Sort(bool opaque);
    // The distinct static batch keys of the queue, largest first; one or none: all alike.
    void RankStaticBatchKeys();
    uint64_t StaticBatchRank(intptr_t key) const;
    void Draw(bool batchingDisabled, bool linearWrite);

    RenderLoopContext* m_Context;
    RenderObjectQueue* m_Queue;
    dynamic_array<RenderObjectData> m_Objects;
    GrowableBuffer m_LightBuffer;
    GrowableBuffer m_ScratchBuffer;
    dynamic_array<RenderPassEntry> m_Passes;
    dynamic_array<PassOrder> m_Order;
    dynamic_array<RenderPassEntry> m_SortedPasses;
    dynamic_array<intptr_t> m_BatchKeys;
    DrawCallBatcher m_Batcher;
};
