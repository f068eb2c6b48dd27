#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

void VertexLitRenderLoop::Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool linearColorSpace)
{
}
