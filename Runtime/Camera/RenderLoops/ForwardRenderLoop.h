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
    // What the sort compares of an entry, side by side for all entries.
    struct SortKey
    {
        intptr_t staticBatchKey;
        int32_t queue;
        int32_t materialIndex;
        int32_t shaderID;
        int32_t materialID;
        float distance;
    };

    void Prepare(bool& linearWrite, bool linearColorSpace);
    void Sort(bool opaque);
    void Draw(bool batchingDisabled, bool linearWrite);

    RenderLoopContext* m_Context;
    RenderObjectQueue* m_Queue;
    dynamic_array<RenderObjectData> m_Objects;
    GrowableBuffer m_LightBuffer;
    GrowableBuffer m_ScratchBuffer;
    dynamic_array<RenderPassEntry> m_Passes;
    dynamic_array<SortKey> m_SortKeys;
    DrawCallBatcher m_Batcher;
};
