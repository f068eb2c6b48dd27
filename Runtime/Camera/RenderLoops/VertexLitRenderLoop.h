#pragma once
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"

// Draws one render queue of a camera with the device's per-vertex lights
// (rendering path 0).
class VertexLitRenderLoop
{
public:
    void Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool linearColorSpace);
};
