/*
 * Keeps the screen size in step with the interface orientation and ties the sleep timeout to the
 * idle timer. An orientation change runs through SetResolutionImmediate, which orders width and
 * height, passes them to the render manager and writes them to the preferences.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneScreenManager.h"
#include <algorithm>
#include "Platform/PlatformDeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Camera/RenderManager.h"

namespace
{
const int kRefreshRate = 60;
const int kEnabledIdleTimeout = 15;
}

bool ScreenManagerIPhone::SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
{
    // Portrait turns 1024 x 768 into 768 x 1024, and landscape the reverse. In other orientations
    // the arguments are ignored and the stored size stays, but it is still passed on and saved.
    switch (m_Orientation)
    {
    case kPortrait:
    case kPortraitUpsideDown:
        m_Width = std::min(width, height);
        m_Height = std::max(width, height);
        break;
    case kLandscapeLeft:
    case kLandscapeRight:
        m_Width = std::max(width, height);
        m_Height = std::min(width, height);
        break;
    default:
        break;
    }
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, float(m_Width), float(m_Height)));
    PlayerPrefs::SetInt("Screenmanager Resolution Width", m_Width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", m_Height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", IsFullScreen() ? 1 : 0);
    return true;
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolution() const
{
    return {m_Width, m_Height, kRefreshRate, 0};
}

int ScreenManagerIPhone::GetScreenTimeout() const
{
    return PlatformIsIdleTimerDisabled() ? -1 : kEnabledIdleTimeout;
}

void ScreenManagerIPhone::SetScreenTimeout(int timeout)
{
    PlatformSetIdleTimerDisabled(timeout == -1);
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDPI();
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    if (orientation == m_Orientation || orientation > kAutoRotation)
        return;
    // Set first, because SetResolutionImmediate reads it to order the size: 320 x 480 becomes 480
    // x 320 on a turn to landscape.
    m_Orientation = orientation;
    SetResolutionImmediate(GetWidth(), GetHeight(), true, kRefreshRate);
}

ScreenManager* CreateScreenManagerIPhone()
{
    return new ScreenManagerIPhone();
}
