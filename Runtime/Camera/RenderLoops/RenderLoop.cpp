/*
 * Draws a camera's visible renderers, first the opaque queue and then the transparent one, with
 * sky and opaque filters between them. A run refreshes the context, culls the lights and turns
 * every material slot into a queue entry; the loops then read view, queues and queue range from
 * the context. Entries point into the visible nodes, which must stay in place until the run ends.
 * The state-caching flag is shared by the whole process, not kept per context.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightCulling.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Camera/RenderLoops/RenderLoop";

bool s_RenderLoopStateCaching = false;

// Has to come first in a run: light culling reads the shadow cull data filled here, and the
// entries' distances need the view matrix and camera position.
void PrepareContext(RenderLoopContext& context, bool skipQueueCallbacks)
{
    Camera& camera = *context.m_Camera;
    context.m_WorldToCamera = camera.GetWorldToCameraMatrix();
    context.m_CameraPosition = camera.GetPosition();
    context.m_Orthographic = camera.GetOrthographic();
    context.m_SkipQueueCallbacks = skipQueueCallbacks;
    SetupShadowCullData(camera, context.m_CameraPosition, context.m_ShadowCullDataRecord);
    context.m_ShadowCullData = &context.m_ShadowCullDataRecord;
    context.m_OpaqueQueue.resize_uninitialized(0);
    context.m_TransparentQueue.resize_uninitialized(0);
}

void AppendEntries(RenderLoopContext& context, VisibleNode& node)
{
    BaseRenderer& renderer = *node.renderer;
    const Vector3f& centre = node.transformInfo.worldAABB.m_Center;
    const Matrix4x4f& view = context.m_WorldToCamera;
    // The third row of the column-major view matrix gives the centre's view-space z, which is
    // negative in front of the camera.
    const float z = view[2] * centre.x + view[6] * centre.y + view[10] * centre.z + view[14];
    // Both forms grow towards the camera: at 2 and 10 units straight ahead they give -2 and -10 in
    // orthographic view, -4 and -100 in perspective. Squaring keeps the order without a square
    // root.
    float distance = context.m_Orthographic ? z : -SqrMagnitude(context.m_CameraPosition - centre);
    // A positive bias makes the renderer count as farther away, so the vertex-lit loop draws it
    // earlier among transparent entries and later among opaque ones of equal state.
    distance -= renderer.GetSortingBias();
    const intptr_t staticBatchKey = renderer.GetStaticBatchKey();
    const int materialCount = renderer.GetMaterialCount();
    for (int slot = 0; slot < materialCount; ++slot)
    {
        Corvid::Material* material = GetRenderMaterial(renderer, slot);
        QueueDrawEntry entry;
        entry.material = material;
        entry.queue = int16_t(material->GetRenderQueue());
        entry.subsetIndex = uint16_t(renderer.GetSubsetIndex(slot));
        entry.materialIndex = slot;
        entry.staticBatchKey = staticBatchKey;
        entry.distance = distance;
        entry.viewDepth = -z;
        entry.node = &node;
        entry.shader = material->ShaderOrErrorShader();
        // A queue value of 2500 still goes to the opaque list, 2501 to the transparent one.
        RenderObjectQueue& queue = entry.queue <= kQueueIndexMaxOpaque ? context.m_OpaqueQueue : context.m_TransparentQueue;
        queue.push_back(entry);
    }
}
}

void RunRenderLoop(RenderLoopContext& context, int renderingPath, VisibleNodes& visible, bool skipQueueCallbacks)
{
    PrepareContext(context, skipQueueCallbacks);
    // The culled lights serve both queues, so EndLightCulling waits until the transparent pass is
    // done.
    StartLightCulling(*context.m_ShadowCullData, renderingPath == kRenderingPathDeferred);
    for (VisibleNode& node : visible)
        AppendEntries(context, node);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;

    context.m_QueueRangeStart = 0;
    context.m_QueueRangeEnd = kQueueIndexMinTransparent;
    // The deferred path logs an error and draws no opaque entries; its transparent entries still
    // go through the forward loop below.
    if (renderingPath == kRenderingPathDeferred)
        ReportLogMessage("Pre-pass rendering loop should never happen on this platform!", 0, kSourceFile, __LINE__, kLogModeError, 0);
    else if (renderingPath == kRenderingPathForward)
        context.m_ForwardLoop->Run(context, context.m_OpaqueQueue, true, false, linear);
    else
        context.m_VertexLitLoop->Run(context, context.m_OpaqueQueue, true, linear);

    GfxDevice& device = GetGfxDevice();
    // The vertex-lit loop leaves sRGB writes off when it ends, so they are set again for the sky
    // and cleared before the filters run.
    device.SetSRGBWrite(linear);
    context.m_Camera->DrawSkyboxIfNeeded();
    device.SetSRGBWrite(false);
    // Comes before the transparent queue, whose entries are therefore not part of what these
    // filters read. The cast gives null when the target is not a RenderTexture, which selects the
    // back buffer.
    context.m_ImageFilters.RenderImageFilters(context, dynamic_cast<RenderTexture*>(context.m_Camera->ResolveTargetTexture()), true);

    context.m_QueueRangeStart = kQueueIndexMinTransparent;
    context.m_QueueRangeEnd = kQueueIndexEnd;
    if (renderingPath == kRenderingPathVertexLit)
        context.m_VertexLitLoop->Run(context, context.m_TransparentQueue, false, linear);
    else
        context.m_ForwardLoop->Run(context, context.m_TransparentQueue, false, false, linear);
    EndLightCulling();
}

Corvid::Material* GetRenderMaterial(const BaseRenderer& renderer, int slot)
{
    // The renderer names the engine's material class by its instance ID.
    const InstanceID id = renderer.GetMaterial(slot).GetInstanceID();
    Corvid::Material* material = PPtr<Corvid::Material>::FromInstanceID(id).Resolve();
    // This fallback lets AppendEntries use the result without a null check.
    return material != nullptr ? material : Corvid::DefaultRenderMaterial();
}

void SetRenderLoopStateCaching(bool enabled)
{
    s_RenderLoopStateCaching = enabled;
}

bool IsRenderLoopStateCaching()
{
    return s_RenderLoopStateCaching;
}

bool GetQualitySoftVegetation()
{
    Object* settings = GetManagerPtrByIndex(kManagerQualitySettings);
    return settings != nullptr && static_cast<QualitySettings*>(settings)->GetCurrent().softVegetation;
}
