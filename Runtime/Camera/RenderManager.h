#pragma once
#include <map>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Utilities/LinkedList.h"

class Camera;
class MonoBehaviour;

struct RectInt
{
    int32_t x, y, width, height;
};

// Something the render loops draw when its queue falls in the range being drawn.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void RenderForCurrentCamera() = 0;
};

// Draws one culled camera; the camera rendering sequence installs it.
typedef void RenderCameraFunction(Camera& camera, int renderFlags);

// Knows every camera taking part in rendering and drives them once per frame:
// render-texture cameras first, then the on-screen ones. Holds the window
// rectangle that gives on-screen cameras their size. Camera list edits asked for
// while a list is being drawn wait until its loop ends. Nothing of it is stored.
class RenderManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, kClassIDRenderManager)

    typedef std::vector<PPtr<Camera>> CameraContainer;
    typedef std::multimap<int, Renderable*> QueueCallbacks;
    typedef List<MonoBehaviour> RenderObjectList;

    enum { kRenderFlagsDefault = 2 };

    RenderManager(MemoryLabel label, CreationMode mode);
    ~RenderManager() override;

    static void SetRenderCameraFunction(RenderCameraFunction* render);

    // The full rectangle defaults to the window rectangle.
    void SetOutputRects(const Rectf& window);
    void SetOutputRects(const Rectf& window, const Rectf& full);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    const Rectf& GetFullWindowRect() const { return m_FullWindowRect; }
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& viewport) { m_CurrentViewport = viewport; }

    // Ordered by depth; equal depths keep the order they were added in.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void RenderTextureCameraList();
    void RenderOnscreenCameraList();

    void AddQueueCallback(Renderable* callback, int queue);
    void RemoveQueueCallback(Renderable* callback);
    const QueueCallbacks& GetQueueCallbacks() const { return m_QueueCallbacks; }

    void AddOnRenderObject(ListNode<MonoBehaviour>& node) { m_OnRenderObjects.PushBack(node); }
    // A script joining during the walk is first called by the next one.
    void InvokeOnRenderObject();

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetRenderTextureCameras() const { return m_RenderTextureCameras; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    bool IsInsideRendering() const { return m_InsideRendering; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }

private:
    void RenderCameras(const CameraContainer& cameras, bool sceneSteps);
    void ProcessPendingCameras();

    Camera* m_CurrentCamera;
    CameraContainer m_Cameras;
    CameraContainer m_RenderTextureCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRendering;
    Rectf m_WindowRect;
    Rectf m_FullWindowRect;
    RectInt m_CurrentViewport;
    QueueCallbacks m_QueueCallbacks;
    RenderObjectList m_OnRenderObjects;
};

// Manager slot 6; null before it exists.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
