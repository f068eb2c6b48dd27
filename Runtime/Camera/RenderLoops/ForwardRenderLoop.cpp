#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

void ForwardRenderLoop::Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool batchingDisabled, bool linearColorSpace)
{
}
