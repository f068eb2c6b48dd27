/*
 * Plays the platform shell in tests, tracing each call and answering from public fields that a
 * test may change at any time.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Misc/PlayerShell.h"

// A shell without a window: answers window creation with the configured surface
// and records presents and frame-timer changes into a trace.
class RecordingPlayerShell : public PlayerShell
{
public:
    explicit RecordingPlayerShell(std::vector<std::string>& trace) : m_Trace(trace) {}

    bool CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI) override
    {
        m_Trace.push_back("CreateWindowAndGLContext");
        // Runs before the fields are read, so the hook can still change the size or make this very
        // call fail.
        if (onCreateWindow)
            onCreateWindow();
        // On failure the output arguments stay untouched.
        if (!canCreateWindow)
            return false;
        // The shell's own address serves as a non-null window handle.
        window = this;
        width = surfaceWidth;
        height = surfaceHeight;
        glesAPI = api;
        return true;
    }
    void PresentSurface() override { m_Trace.push_back("PresentSurface"); }
    void SetDisplayLinkFrameInterval(int framesPerSecond) override
    {
        m_Trace.push_back("SetDisplayLinkFrameInterval " + std::to_string(framesPerSecond));
    }

    bool canCreateWindow = true;
    int surfaceWidth = 640;
    int surfaceHeight = 960;
    int api = 2;
    std::function<void()> onCreateWindow;

private:
    std::vector<std::string>& m_Trace;
};
