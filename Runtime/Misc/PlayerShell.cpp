/*
 * Forwards window creation, presenting and frame-interval requests to the one installed shell
 * through a plain global pointer; with none installed, creation returns false and the other two
 * calls do nothing.
 */
#include "Runtime/Misc/PlayerShell.h"

namespace
{
PlayerShell* s_Shell = nullptr;
}

void SetPlayerShell(PlayerShell* shell)
{
    s_Shell = shell;
}

PlayerShell* GetPlayerShell()
{
    return s_Shell;
}

bool CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI)
{
    return s_Shell != nullptr && s_Shell->CreateWindowAndGLContext(window, width, height, glesAPI);
}

void PresentSurface()
{
    if (s_Shell != nullptr)
        s_Shell->PresentSurface();
}

void SetDisplayLinkFrameInterval(int framesPerSecond)
{
    if (s_Shell != nullptr)
        s_Shell->SetDisplayLinkFrameInterval(framesPerSecond);
}
