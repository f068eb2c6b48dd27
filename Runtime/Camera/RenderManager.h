#pragma once
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rectf.h"

class Camera;

struct RectInt
{
    int32_t x, y, width, height;
};

// Knows every camera taking part in rendering and drives them once per frame:
// render-texture cameras first, then the on-screen ones. Holds the window
// rectangle that gives on-screen cameras their size. Nothing of it is stored.
class RenderManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, kClassIDRenderManager)

    typedef std::vector<PPtr<Camera>> CameraContainer;

    RenderManager(MemoryLabel label, CreationMode mode);

    // The full rectangle defaults to the window rectangle.
    void SetOutputRects(const Rectf& window);
    void SetOutputRects(const Rectf& window, const Rectf& full);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    const Rectf& GetFullWindowRect() const { return m_FullWindowRect; }
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& viewport) { m_CurrentViewport = viewport; }

    void RenderTextureCameraList();
    void RenderOnscreenCameraList();

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetRenderTextureCameras() const { return m_RenderTextureCameras; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }

private:
    Camera* m_CurrentCamera;
    // Ordered by depth; cameras join them once the camera class is built.
    CameraContainer m_Cameras;
    CameraContainer m_RenderTextureCameras;
    Rectf m_WindowRect;
    Rectf m_FullWindowRect;
    RectInt m_CurrentViewport;
};

// Manager slot 6; null before it exists.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
