/*
 * Gives a camera's render state neutral starting values and creates both loops, which live as long
 * as the context. RunRenderLoop fills in the view, cull data and queues before a loop draws.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "External/hueform/GrabPass.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

RenderLoopContext::RenderLoopContext(Camera& camera)
    : m_Camera(&camera)
    , m_ShadowCullData(nullptr)
    , m_WorldToCamera(Matrix4x4f::identity)
    , m_CameraPosition(0.0F, 0.0F, 0.0F)
    , m_Orthographic(false)
    , m_SkipQueueCallbacks(false)
    , m_QueueRangeStart(0)
    , m_QueueRangeEnd(kQueueIndexEnd)
    , m_ForwardLoop(std::make_unique<ForwardRenderLoop>())
    , m_VertexLitLoop(std::make_unique<VertexLitRenderLoop>())
{
}

// Defaulted here because unique_ptr needs the complete loop classes to delete them, and the header
// only declares them.
RenderLoopContext::~RenderLoopContext() = default;

void RenderLoopContext::ReleaseTemporaries()
{
    ReleaseGrabTextures();
}
