#include "Runtime/Camera/RenderManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

CORVID_IMPLEMENT_CLASS(RenderManager)

namespace
{
const float kInitialWindowSize = 128.0F;
}

RenderManager::RenderManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CurrentCamera(nullptr)
    , m_WindowRect(0.0F, 0.0F, kInitialWindowSize, kInitialWindowSize)
    , m_FullWindowRect(m_WindowRect)
    , m_CurrentViewport{0, 0, int32_t(kInitialWindowSize), int32_t(kInitialWindowSize)}
{
}

void RenderManager::SetOutputRects(const Rectf& window)
{
    SetOutputRects(window, window);
}

void RenderManager::SetOutputRects(const Rectf& window, const Rectf& full)
{
    m_WindowRect = window;
    m_FullWindowRect = full;
}

// Both lists are empty until the camera class exists.
void RenderManager::RenderTextureCameraList()
{
}

void RenderManager::RenderOnscreenCameraList()
{
}

RenderManager& GetRenderManager()
{
    return *GetRenderManagerPtr();
}

RenderManager* GetRenderManagerPtr()
{
    return GetManagerOfClass<RenderManager>(kManagerRenderManager);
}
