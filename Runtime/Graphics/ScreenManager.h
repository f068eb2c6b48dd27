#pragma once
#include <vector>

struct ScreenResolution
{
    int width;
    int height;
    int refreshRate;
    int reserved;
};

// The one object that knows the screen's pixel size, orientation, full-screen and
// cursor state. Resolution and full-screen requests wait until the player loop's
// Update, so a frame never changes size halfway through.
class ScreenManager
{
public:
    // Orientation codes; bit 1 << (code - 1) of the allowed mask.
    enum
    {
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeLeft = 3,
        kLandscapeRight = 4,
        kAutoRotation = 5
    };

    ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;
    virtual ~ScreenManager() = default;

    // Once per frame: applies the pending resolution, then the pending full-screen change.
    virtual void Update();
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) { return false; }
    virtual std::vector<ScreenResolution> GetResolutions() const { return {}; }
    virtual ScreenResolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0, 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    virtual bool GetLockCursor() const { return false; }
    virtual void SetLockCursor(bool lock) {}
    virtual int GetScreenTimeout() const { return -1; }
    virtual void SetScreenTimeout(int timeout) {}
    // Whether the cursor is inside the screen.
    virtual bool GetCursorFlag() const { return m_CursorFlag; }
    virtual void SetCursorFlag(bool inside);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual float GetDPI() const { return 0.0F; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual int GetScreenOrientation() const { return m_Orientation; }
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }
    virtual void SetScreenSize(int width, int height);

    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // -1 none, 0 windowed, 1 full screen.
    void RequestFullScreen(int fullScreen) { m_RequestedFullScreen = fullScreen; }
    void SetFullscreenImmediate(bool fullScreen);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowedOrientation(int bits, bool enabled);
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    // 0 none; the application shell applies it.
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_RequestedFullScreenFlag = false;
    bool m_AllowCursorLock = true;
    bool m_CursorFlag = false;
    bool m_FullScreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_AllowedOrientations = 0;
    int m_Orientation = kPortrait;
    int m_RequestedOrientation = 0;
};

// The instance from engine start-up to shutdown; null outside.
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// Makes the platform's screen manager.
void CreateScreenManager();
void DestroyScreenManager();
