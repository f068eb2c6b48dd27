/*
 * Stores requests for a new screen size or full-screen state and carries them out when Update
 * runs. The changes themselves go through virtual methods, which the platform's subclass
 * overrides. One instance is shared through s_ScreenManager: CreateScreenManager has to run before
 * GetScreenManager, which dereferences the pointer unchecked.
 */
#include "Runtime/Graphics/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/iPhoneScreenManager.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
}

void ScreenManager::Update()
{
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreenFlag, m_RequestedRefreshRate);
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
    }
    // Comes second, so a full-screen request overrides the flag that came with a resolution.
    if (m_RequestedFullScreen != -1)
    {
        SetFullscreenImmediate(m_RequestedFullScreen != 0);
        m_RequestedFullScreen = -1;
    }
}

void ScreenManager::SetCursorFlag(bool inside)
{
    m_CursorFlag = inside;
    // Sets the present value again, so an override can act on the new flag.
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetScreenSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenFlag = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::SetFullscreenImmediate(bool fullScreen)
{
    // No device here forbids full screen, so the request stands as given.
    if (fullScreen == IsFullScreen())
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullScreen, 0);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(false);
}

// Takes mask bits, not codes: kLandscapeLeft is 3, its bit 1 << 2, or 4.
void ScreenManager::SetAllowedOrientation(int bits, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void CreateScreenManager()
{
    delete s_ScreenManager;
    s_ScreenManager = CreateScreenManagerIPhone();
}

void DestroyScreenManager()
{
    delete s_ScreenManager;
    s_ScreenManager = nullptr;
}
