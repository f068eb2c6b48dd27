/*
 * Keeps the cameras in two lists ordered by depth, one for those with a target texture and one for
 * the rest, and walks a list by culling each enabled camera and passing it to the installed render
 * function. While a walk runs, additions and removals go into two queues, which
 * ProcessPendingCameras empties once the walk is over. The camera being drawn is shared through
 * m_CurrentCamera, which a camera source offers to other drawing code.
 */
#include "Runtime/Camera/RenderManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/CurrentCamera.h"
#include "Runtime/Mono/MonoBehaviour.h"

CORVID_IMPLEMENT_CLASS(RenderManager)

namespace
{
const float kInitialWindowSize = 128.0F;

// Shared by the whole process rather than held per manager. While it is null, RenderCameras still
// culls but draws nothing.
RenderCameraFunction* s_RenderCamera = nullptr;

// The camera the render manager's lists are drawing, for drawing code outside the cameras.
class RenderingCameraSource : public CurrentCameraSource
{
public:
    // Fills out only when it returns true. m_CurrentCamera keeps its value after a walk ends, so
    // it alone does not show that a camera is drawing.
    bool GetCurrentCamera(CurrentCameraInfo& out) const override
    {
        RenderManager* manager = GetRenderManagerPtr();
        // A camera rendered on its own, outside the lists, raises the render depth.
        const bool rendering = manager != nullptr && (manager->IsInsideRendering() || GetRenderDepth() > 0);
        Camera* camera = rendering ? manager->GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return false;
        out.identity = camera->GetInstanceID();
        out.pixelRect = camera->GetPixelViewportRect();
        out.projection = camera->CurrentProjection();
        out.hdr = camera->GetHDR() && camera->GetUsingHDR();
        return true;
    }
};

const RenderingCameraSource s_CameraSource;

void Erase(RenderManager::CameraContainer& cameras, const PPtr<Camera>& camera)
{
    cameras.erase(std::remove(cameras.begin(), cameras.end(), camera), cameras.end());
}
}

RenderManager::RenderManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CurrentCamera(nullptr)
    , m_InsideRendering(false)
    , m_WindowRect(0.0F, 0.0F, kInitialWindowSize, kInitialWindowSize)
    , m_FullWindowRect(m_WindowRect)
    , m_CurrentViewport{0, 0, int32_t(kInitialWindowSize), int32_t(kInitialWindowSize)}
{
    SetCurrentCameraSource(&s_CameraSource);
}

RenderManager::~RenderManager()
{
    SetCurrentCameraSource(nullptr);
}

void RenderManager::SetRenderCameraFunction(RenderCameraFunction* render)
{
    s_RenderCamera = render;
}

void RenderManager::SetOutputRects(const Rectf& window)
{
    SetOutputRects(window, window);
}

void RenderManager::SetOutputRects(const Rectf& window, const Rectf& full)
{
    m_WindowRect = window;
    m_FullWindowRect = full;
    for (const PPtr<Camera>& reference : m_Cameras)
        if (Camera* camera = reference.Resolve())
            camera->UpdateAspectIfImplicit();
}

void RenderManager::AddCamera(Camera* camera)
{
    const PPtr<Camera> reference(camera);
    if (m_InsideRendering)
    {
        // The newest request wins: adding cancels a queued removal here and RemoveCamera cancels a
        // queued addition, so a camera waits in at most one of the two queues.
        Erase(m_CamerasToRemove, reference);
        m_CamerasToAdd.push_back(reference);
        return;
    }
    Erase(m_CamerasToAdd, reference);
    Erase(m_CamerasToRemove, reference);
    // Taken out of both lists first, because its target texture may have changed since it was
    // added; this also turns a second add into a move.
    Erase(m_Cameras, reference);
    Erase(m_RenderTextureCameras, reference);
    CameraContainer& cameras = camera->GetTargetTexture().Resolve() != nullptr ? m_RenderTextureCameras : m_Cameras;
    const float depth = camera->GetDepth();
    // Stops at the first strictly greater depth: adding depth 1 to 0, 1, 2 inserts before the 2,
    // behind the equal one. Entries that no longer resolve are passed over.
    auto position = std::find_if(cameras.begin(), cameras.end(), [depth](const PPtr<Camera>& listed) {
        const Camera* other = listed.Resolve();
        return other != nullptr && other->GetDepth() > depth;
    });
    cameras.insert(position, reference);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const PPtr<Camera> reference(camera);
    Erase(m_CamerasToAdd, reference);
    Erase(m_CamerasToRemove, reference);
    if (m_InsideRendering)
    {
        m_CamerasToRemove.push_back(reference);
    }
    else
    {
        Erase(m_Cameras, reference);
        Erase(m_RenderTextureCameras, reference);
    }
    // During a walk the front entry can still be the removed camera, as its erasure is only
    // queued; ProcessPendingCameras therefore repeats this choice.
    if (m_CurrentCamera == camera)
        m_CurrentCamera = m_Cameras.empty() ? nullptr : m_Cameras.front().Resolve();
}

void RenderManager::ProcessPendingCameras()
{
    CameraContainer toRemove;
    CameraContainer toAdd;
    // Swapped into locals because AddCamera edits both member queues, which would upset a loop
    // over them. m_InsideRendering must already be false, or AddCamera would queue the cameras
    // again.
    toRemove.swap(m_CamerasToRemove);
    toAdd.swap(m_CamerasToAdd);
    // A camera destroyed meanwhile no longer resolves: its entry goes all the same.
    for (const PPtr<Camera>& reference : toRemove)
    {
        Erase(m_Cameras, reference);
        Erase(m_RenderTextureCameras, reference);
    }
    if (m_CurrentCamera != nullptr && std::find(toRemove.begin(), toRemove.end(), PPtr<Camera>(m_CurrentCamera)) != toRemove.end())
        m_CurrentCamera = m_Cameras.empty() ? nullptr : m_Cameras.front().Resolve();
    for (const PPtr<Camera>& reference : toAdd)
        if (Camera* camera = reference.Resolve())
            AddCamera(camera);
}

void RenderManager::RenderCameras(const CameraContainer& cameras, bool sceneSteps)
{
    m_InsideRendering = true;
    Corvid::Scene* scene = GetSceneInstancePtr();
    // Edits wait until the loop ends, so the list stays as it is while walked.
    for (const PPtr<Camera>& reference : cameras)
    {
        if (sceneSteps && scene != nullptr)
            scene->BeginCameraRender();
        Camera* camera = reference.Resolve();
        // Set before the cull so that code run by Cull already sees this camera; it becomes null
        // for an entry that no longer resolves.
        m_CurrentCamera = camera;
        if (camera != nullptr && camera->GetEnabled())
        {
            camera->Cull();
            // An "OnPreCull" handler may have switched it off.
            if (camera->GetEnabled() && s_RenderCamera != nullptr)
                s_RenderCamera(*camera, kRenderFlagsDefault);
        }
        if (sceneSteps && scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    m_InsideRendering = false;
    ProcessPendingCameras();
}

void RenderManager::RenderOnscreenCameraList()
{
    RenderCameras(m_Cameras, true);
}

void RenderManager::RenderTextureCameraList()
{
    // Kept so that viewports set while the texture cameras draw do not carry over into later
    // drawing.
    const RectInt viewport = m_CurrentViewport;
    RenderCameras(m_RenderTextureCameras, false);
    m_CurrentViewport = viewport;
    // Removals their culls deferred would otherwise wait for an on-screen camera.
    if (Corvid::Scene* scene = GetSceneInstancePtr())
        scene->ApplyPendingRemovals();
}

void RenderManager::AddQueueCallback(Renderable* callback, int queue)
{
    m_QueueCallbacks.insert(std::make_pair(queue, callback));
}

void RenderManager::RemoveQueueCallback(Renderable* callback)
{
    // The map is keyed by queue, so finding a callback takes a full scan, which also removes it
    // from every queue it was added to.
    for (auto it = m_QueueCallbacks.begin(); it != m_QueueCallbacks.end();)
        it = it->second == callback ? m_QueueCallbacks.erase(it) : std::next(it);
}

void RenderManager::InvokeOnRenderObject()
{
    if (m_OnRenderObjects.IsEmpty())
        return;
    RenderObjectList pending;
    SwapLists(pending, m_OnRenderObjects);
    // Each script goes back before its call, so one leaving before its turn is skipped.
    while (RenderObjectList::Node* node = pending.First())
    {
        m_OnRenderObjects.PushBack(*node);
        node->GetOwner()->RunRenderObjectCallback();
    }
}

RenderManager& GetRenderManager()
{
    // Dereferences without a check, so it may be called only while the manager exists.
    return *GetRenderManagerPtr();
}

RenderManager* GetRenderManagerPtr()
{
    return GetManagerOfClass<RenderManager>(kManagerRenderManager);
}
