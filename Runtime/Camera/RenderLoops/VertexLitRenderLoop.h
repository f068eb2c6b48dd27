#pragma once
#include "Runtime/Camera/RenderLoops/LitLoopRecords.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

// Draws one render queue of a camera with the device's per-vertex lights
// (rendering path 0), lightmapped where the renderer has a lightmap.
class VertexLitRenderLoop
{
public:
    VertexLitRenderLoop();

    void Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool linearColorSpace);

private:
    void Prepare();
    void Sort(bool opaque);
    void Draw(bool linearWrite);

    RenderLoopContext* m_Context;
    RenderObjectQueue* m_Queue;
    dynamic_array<RenderObjectData> m_Objects;
    GrowableBuffer m_LightBuffer;
    GrowableBuffer m_ScratchBuffer;
    dynamic_array<RenderPassEntry> m_Passes;
    DrawCallBatcher m_Batcher;
};
