#pragma once
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"

// Draws one render queue of a camera with per-pixel lights (rendering path 1).
class ForwardRenderLoop
{
public:
    void Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool batchingDisabled, bool linearColorSpace);
};
