/*
 * Starts the player from the command line: it reads and applies the options, brings up the
 * services and an optional window, then hands an AppController to HostApplicationMain and returns
 * its status. Bad options, an unreadable input timeline or services that fail to start end with 2,
 * a window that cannot open with 1.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "Classes/AppController.h"
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"
#include "Platform/InputTimeline.h"
#include "Platform/PlayerOptions.h"
#include "Platform/Plugins/PlayerServices.h"
#include "Platform/SDLWindow.h"
#include "Platform/SDLWindowEvents.h"
#include "Runtime/GfxDevice/GLESDeviceFactory.h"
#include "Platform/PlatformDeviceSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

int main(int argc, char** argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    {
        fprintf(stderr, "CorvidPlayer: %s\n%s", error.c_str(), PlayerOptionsUsage());
        return 2;
    }
    if (options.help)
    {
        printf("%s", PlayerOptionsUsage());
        return 0;
    }
    if (!ApplyPlayerOptions(options, error))
    {
        fprintf(stderr, "CorvidPlayer: %s\n", error.c_str());
        return 2;
    }
    InputTimeline timeline;
    if (!options.inputTimeline.empty() && !timeline.Load(options.inputTimeline, error))
    {
        fprintf(stderr, "CorvidPlayer: input timeline %s\n", error.c_str());
        return 2;
    }

    if (!StartPlayerServices(options.servicesFile, error))
    {
        fprintf(stderr, "CorvidPlayer: %s\n", error.c_str());
        return 2;
    }

    // The window is declared before its events and before the controller, so it is destroyed after
    // both.
    std::unique_ptr<SDLWindow> window;
    std::unique_ptr<SDLWindowEvents> windowEvents;
    if (options.window)
    {
        // The frame's size is known once the engine draws; landscape until then.
        const HostRect screen = HostGetScreenBounds();
        const float scale = PlatformGetScreenScale();
        // Height is passed before width to get landscape: bounds of 320 by 480 at scale 2 give 960
        // and 640.
        window = SDLWindow::Open("Corvid", int(screen.height * scale), int(screen.width * scale), error);
        if (window == nullptr)
        {
            fprintf(stderr, "CorvidPlayer: %s\n", error.c_str());
            StopPlayerServices();
            return 1;
        }
        // The scale is asked for on each call because the shell is only set further down; until
        // then it is 1.
        windowEvents = std::make_unique<SDLWindowEvents>(*window, [] { return GetPlayerShell() != nullptr ? GetPlayerShell()->GetContentScale() : 1.0F; });
        windowEvents->GetInput().SetTiltRate(options.tiltRate);
        PlatformGLContext::SetFrameSink(window.get());
    }

    RegisterManagedModules();
    ConsolePrintf("-> registered mono modules %p\n", reinterpret_cast<void*>(&RegisterManagedModules));
    SetGfxDeviceFactory(&CreateGLESDeviceForAPI);
    AppController app;
    SetPlayerShell(&app);
    HostRunOptions run;
    run.framesToRun = options.frames;
    run.virtualClock = options.virtualClock;
    // The run options hold plain pointers to locals of main, which outlive the run. Without a
    // timeline or window they are null.
    run.timeline = options.inputTimeline.empty() ? nullptr : &timeline;
    run.events = windowEvents.get();
    run.frameTiming = window.get();
    const int status = HostApplicationMain(app, run);
    // Cleared while the window still exists, so no frame can reach it once it is destroyed on
    // return.
    PlatformGLContext::SetFrameSink(nullptr);
    StopPlayerServices();
    return status;
}
