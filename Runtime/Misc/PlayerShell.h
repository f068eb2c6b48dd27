#pragma once

// What the engine asks of the application shell around it: the window with its GL
// context, presenting the drawing surface, and the frame timer's interval. The shell
// installs itself at launch; without one, no window can be made.
class PlayerShell
{
public:
    virtual ~PlayerShell() = default;
    // The window, the surface size in pixels and the GL API of the context (1 or 2).
    virtual bool CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI) = 0;
    virtual void PresentSurface() = 0;
    virtual void SetDisplayLinkFrameInterval(int framesPerSecond) = 0;
    // Pixels per point of the view: touch positions are scaled by it.
    virtual float GetContentScale() { return 1.0F; }
    virtual void StopOrientationNotifications() {}
};

// Null uninstalls.
void SetPlayerShell(PlayerShell* shell);
PlayerShell* GetPlayerShell();

bool CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI);
void PresentSurface();
void SetDisplayLinkFrameInterval(int framesPerSecond);
