#pragma once
#include "Runtime/Graphics/ScreenManager.h"

// The phone's screen manager: width and height follow the interface orientation,
// the density comes from the device, and the sleep timeout maps onto the
// application's idle timer.
class ScreenManagerIPhone : public ScreenManager
{
public:
    // Orders the size for the orientation, resizes the render manager's window and
    // stores the size in the preferences. Full screen and refresh rate are not kept.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    ScreenResolution GetCurrentResolution() const override;
    // -1 never sleeps (idle timer off); any other value turns the idle timer on, read back as 15.
    int GetScreenTimeout() const override;
    void SetScreenTimeout(int timeout) override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    float GetDPI() const override;
    // Codes above 5 and the current orientation are ignored.
    void SetScreenOrientation(int orientation) override;
};

ScreenManager* CreateScreenManagerIPhone();
