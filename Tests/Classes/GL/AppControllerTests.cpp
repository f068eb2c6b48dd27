/*
 * Drives the application shell in two ways. The ShellOnBundle tests start the engine inside the
 * test process with an AppController as its shell, call the shell, host and script functions
 * directly, and read the outcome back from the shell, the screen manager, the shared trace or GL
 * itself. The PlayerProgram tests launch the built player as a child process and judge it by exit
 * status and printed lines. In the first group Start() must run before a test touches the device,
 * the context or a manager; tests that rotate, pause or read input also call
 * PlayerPrepareRunLoop() after it.
 */
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include "Classes/AppController.h"
#include "Platform/PlatformClock.h"
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLESDeviceFactory.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
// The engine started on a writer-made bundle with the application shell as its shell,
// the GL device on Mesa and recording neighbours.
class ShellOnBundle : public ::testing::Test
{
protected:
    // The shell, the device factory and the highest API are all in place before PlayerStartEngine,
    // because start-up itself makes the device and the surface. Passing 1 instead of the default 2
    // gives the fixed-function device.
    void Start(int highestAPI = 2)
    {
        PlatformUseVirtualClock(true);
        RecordingPlayerShell* recording = nullptr;
        InstallPlayerFakes(recording);
        // Comes after InstallPlayerFakes so that app, and not a recording shell, is the last one
        // installed when the engine starts.
        SetPlayerShell(&app);
        SetGfxDeviceFactory(&CreateGLESDeviceForAPI);
        PlatformGLContext::SetHighestAPI(highestAPI);
        PlayerStartEngine(bundle.Path());
    }

    // Asks GL for a property of the surface's renderbuffer, so a test compares what was really
    // allocated with what the shell noted in its surface. Leaves that renderbuffer bound.
    GLint RenderbufferSize(GLenum parameter)
    {
        const PlatformGLContext::FramebufferFunctions& gl = app.GetContext()->GetFramebufferFunctions();
        gl.bindRenderbuffer(GL_RENDERBUFFER, app.GetSurface().renderbuffer);
        // ES 1.1 has renderbuffers only through the OES extension, whose functions carry a suffix,
        // so the name depends on the context's API. The GL_RENDERBUFFER constants have the same
        // values in both.
        auto getParameter = reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(
            PlatformGLContext::GetProcAddress(app.GetContext()->GetAPI() == 1 ? "glGetRenderbufferParameterivOES" : "glGetRenderbufferParameteriv"));
        // Stays zero when GL rejects the query, so a comparison with a real size fails cleanly.
        GLint value = 0;
        getParameter(GL_RENDERBUFFER, parameter, &value);
        return value;
    }

    // Clears the whole onscreen framebuffer to one opaque colour and reads a single pixel of it
    // through the device, as four bytes. The colour is the same everywhere, so the position (3, 5)
    // has no meaning of its own.
    std::array<uint8_t, 4> ClearAndReadBack(float r, float g, float b)
    {
        // Earlier calls may have left another framebuffer bound, and glClear works on whichever is
        // bound.
        app.GetContext()->GetFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER, GetOnscreenFramebuffer());
        glClearColor(r, g, b, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        std::array<uint8_t, 4> pixel = {};
        EXPECT_TRUE(GetGfxDevice().ReadbackPixels(3, 5, 1, 1, pixel.data()));
        return pixel;
    }

    // Declared before app, so it is built first and destroyed last: the bundle outlives the shell
    // that runs on it.
    TestBundle bundle{true, RequiredManagers()};
    AppController app;
};

// The layer is 320 by 480 points, and a scale of 2 makes 640 by 960 pixels. The shell, the screen
// manager and GL each have to report the same size.
TEST_F(ShellOnBundle, StartUpMakesAnES2DeviceOnATwiceScaledRGB565Surface)
{
    Start();
    auto* device = dynamic_cast<GfxDeviceGLES20*>(&GetGfxDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsES20Device());
    EXPECT_EQ(app.GetSurface().w, 640.0F);
    EXPECT_EQ(app.GetSurface().h, 960.0F);
    EXPECT_EQ(GetScreenManager().GetWidth(), 640);
    EXPECT_EQ(GetScreenManager().GetHeight(), 960);
    // Five red bits tell RGB565 from RGBA8, which would report eight.
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_RED_SIZE), 5);
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_WIDTH), 640);
    EXPECT_EQ(GetOnscreenFramebuffer(), app.GetSurface().framebuffer);
    EXPECT_TRUE(app.GetWindow()->IsVisible());
    EXPECT_EQ(app.GetSplashImage(), "Default@2x.png");
}

TEST_F(ShellOnBundle, HighestAPIOneTakesTheES11Path)
{
    Start(1);
    auto* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsES20Device());
    EXPECT_EQ(app.GetContext()->GetAPI(), 1);
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_WIDTH), 640);
    // Full red and zero green are exact even in a 16-bit format, so these checks need no
    // tolerance.
    const std::array<uint8_t, 4> red = ClearAndReadBack(1.0F, 0.0F, 0.0F);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
}

TEST_F(ShellOnBundle, SurfacesInRGB565AndRGBA8AreClearedAndReadBack)
{
    Start();
    // 565 keeps five bits of red and blue, six of green.
    std::array<uint8_t, 4> pixel = ClearAndReadBack(0.5F, 0.25F, 1.0F);
    // In 565, 0.5 becomes 15 or 16 of 31, which widens to about 123 or 132, both within 5 of 128.
    // A green of 0.25 becomes 16 of 63, about 65. Full blue is exact at any depth.
    EXPECT_NEAR(pixel[0], 128, 5);
    EXPECT_NEAR(pixel[1], 64, 3);
    EXPECT_EQ(pixel[2], 255);

    // A changed display-buffer setting rebuilds the surface at the next present.
    GetPlayerSettings().use32BitDisplayBuffer = true;
    // Taken before the present, so the count shows that a rebuild neither swallows the frame nor
    // presents an extra one.
    const int presented = app.GetContext()->GetPresentedFrameCount();
    app.PresentSurface();
    EXPECT_EQ(app.GetContext()->GetPresentedFrameCount(), presented + 1);
    EXPECT_TRUE(app.GetSurface().use32bitColor);
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_RED_SIZE), 8);
    pixel = ClearAndReadBack(0.5F, 0.25F, 1.0F);
    // Eight bits bring 0.5 to 127 or 128 and 0.25 to 64, so one step of tolerance is enough. The
    // 565 values of 123 or 132 would fail here, which proves the new format reached the pixels.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 64, 1);
}

// With the setting at 1 the content scale drops from 2 to 1, so one point of the layer is one
// pixel of the surface.
TEST_F(ShellOnBundle, TargetResolutionOneRendersAtTheLayerSize)
{
    Start();
    GetPlayerSettings().targetResolution = 1;
    app.DestroySurface();
    // A zero renderbuffer name is the sign of having no surface; the rotation and failure tests
    // look for the same sign.
    EXPECT_EQ(app.GetSurface().renderbuffer, 0u);
    app.CreateSurface();
    EXPECT_EQ(app.GetSurface().w, 320.0F);
    EXPECT_EQ(app.GetSurface().h, 480.0F);
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_HEIGHT), 480);
    EXPECT_EQ(app.GetContentScale(), 1.0F);
}

// Orientations 1 and 2 are portrait, 3 and 4 landscape. A turn within a pair keeps width and
// height, so the storage can stay; a turn between pairs swaps them.
TEST_F(ShellOnBundle, DeviceRotationsKeepTheSurfaceWithinPortraitAndRebuildItAcross)
{
    Start();
    PlayerPrepareRunLoop();
    ScreenManager& screen = GetScreenManager();
    // With 5 requested and the mask 0xF allowed, the device orientations sent below turn the
    // interface by themselves, without a call to ApplyRequestedOrientation.
    screen.SetRequestedOrientation(5);
    screen.SetAllowedOrientation(0xF, true);
    HostBeginOrientationNotifications();
    // The GL name serves as the surface's identity: the same name later means that it was not
    // rebuilt.
    const uint32_t renderbuffer = app.GetSurface().renderbuffer;

    HostSetDeviceOrientation(2);
    EXPECT_EQ(app.GetCurrentOrientation(), 2);
    EXPECT_EQ(screen.GetScreenOrientation(), 2);
    EXPECT_EQ(app.GetSurface().renderbuffer, renderbuffer);

    HostSetDeviceOrientation(3);
    EXPECT_EQ(app.GetCurrentOrientation(), 3);
    // A turn of the device only drops the surface here and leaves the rebuild to the next frame,
    // unlike the requested rotations tested further down, which rebuild at once.
    EXPECT_EQ(app.GetSurface().renderbuffer, 0u);
    // The next frame rebuilds it; the view's bounds stay those the host laid out.
    app.Repaint();
    EXPECT_NE(app.GetSurface().renderbuffer, 0u);
}

// Sees the keyboard calls beside the frames the shell runs.
class RecordingKeyboard : public ShellKeyboard
{
public:
    // The three calls go into the trace shared with the engine's fakes, under a prefix that
    // TraceOf can pick out, so their order is kept.
    void Start() override { PlayerTrace().push_back("Keyboard.Start"); }
    void RotationStarted() override { PlayerTrace().push_back("Keyboard.RotationStarted"); }
    void RotationEnded() override { PlayerTrace().push_back("Keyboard.RotationEnded"); }
};

TEST_F(ShellOnBundle, RequestedRotationsRebuildTheSurfaceAtOnceOnlyAcrossPortraitAndLandscape)
{
    Start();
    PlayerPrepareRunLoop();
    RecordingKeyboard keyboard;
    SetShellKeyboard(&keyboard);
    ScreenManager& screen = GetScreenManager();
    // One baseline serves both rotations: the turn to 2 must leave the count alone, and the turn
    // to 3 must raise it by exactly one.
    const int presented = app.GetContext()->GetPresentedFrameCount();

    screen.SetRequestedOrientation(2);
    ApplyRequestedOrientation();
    EXPECT_EQ(app.GetCurrentOrientation(), 2);
    EXPECT_EQ(app.GetWindow()->GetInterfaceOrientation(), 2);
    EXPECT_EQ(app.GetSurface().w, 640.0F);
    EXPECT_EQ(app.GetContext()->GetPresentedFrameCount(), presented);

    screen.SetRequestedOrientation(3);
    ApplyRequestedOrientation();
    EXPECT_EQ(app.GetCurrentOrientation(), 3);
    EXPECT_EQ(screen.GetScreenOrientation(), 3);
    EXPECT_EQ(app.GetSurface().w, 960.0F);
    EXPECT_EQ(app.GetSurface().h, 640.0F);
    EXPECT_EQ(RenderbufferSize(GL_RENDERBUFFER_WIDTH), 960);
    // Orientation 3 turns the view by a positive quarter turn, about 1.5708 radians.
    EXPECT_NEAR(app.GetView()->rotation, 3.14159265 / 2.0, 1e-6);
    // Rebuilt and shown once; the frames drawn meanwhile were not presented.
    EXPECT_EQ(app.GetContext()->GetPresentedFrameCount(), presented + 1);
    const std::vector<std::string> keyboardCalls = TraceOf({"Keyboard."});
    // The keyboard is told of both rotations, including the first, which rebuilds nothing, and
    // each start is closed by its end before the next begins.
    EXPECT_EQ(keyboardCalls, (std::vector<std::string>{"Keyboard.RotationStarted", "Keyboard.RotationEnded", "Keyboard.RotationStarted",
        "Keyboard.RotationEnded"}));
    // The keyboard is a local and dies before the fixture's app, so the shell has to let go of it
    // first. The checks above are EXPECT and not ASSERT for this line's sake: an early return
    // would leave a dangling pointer.
    SetShellKeyboard(nullptr);
}

// Pausing and resuming are tied to a state and not to the number of calls: a second resign adds no
// pause, and becoming active resumes only a player that the application had paused.
TEST_F(ShellOnBundle, ResigningTwiceResumesOnceAndBecomingActiveAloneResumesNothing)
{
    Start();
    PlayerPrepareRunLoop();
    // Start-up may have written to the trace already; clearing it makes the counts below cover
    // this test's calls alone.
    PlayerTrace().clear();
    app.DidBecomeActive();
    EXPECT_EQ(CountInTrace("Audio.SetPause false"), 0);
    app.WillResignActive();
    app.WillResignActive();
    EXPECT_EQ(GetPlayerPause(), kPlayerPausedByApplication);
    app.DidBecomeActive();
    app.DidBecomeActive();
    EXPECT_EQ(CountInTrace("Audio.SetPause true"), 1);
    EXPECT_EQ(CountInTrace("Audio.SetPause false"), 1);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    // Kept for the end because it takes the engine's graphics objects down. The single trace entry
    // shows that the clean-up ran, and ran once.
    app.WillTerminate();
    EXPECT_EQ(CountInTrace("Graphics.DeleteRenderBufferManager"), 1);
}

TEST_F(ShellOnBundle, TouchesOnTheViewReachScriptsInPixels)
{
    Start();
    PlayerPrepareRunLoop();
    // A touch at (10, 20) points with a scale of 2 lands at x = 20 and y = 960 - 40 = 920. The one
    // touch is passed both as the changed set and as the full set.
    const HostTouch touch = {7, kHostTouchBegan, {10.0, 20.0}, {10.0, 20.0}, HostGetTime(), 1};
    app.GetView()->HandleTouches(std::span<const HostTouch>(&touch, 1), std::span<const HostTouch>(&touch, 1));
    // Scripts see touches as of the last input update, so this has to stand between the view's
    // callback and the queries.
    PlayerUpdateInput();
    ASSERT_EQ(GetTouchCount(), 1);
    Touch seen = {};
    ASSERT_TRUE(GetTouch(0, seen));
    // Points times the content scale, y counted from the bottom of the 960-pixel surface.
    EXPECT_EQ(seen.position.x, 20.0F);
    EXPECT_EQ(seen.position.y, 920.0F);
    EXPECT_EQ(seen.phase, 0);
}

TEST_F(ShellOnBundle, ScriptTargetFrameRatesReachTheDisplayLink)
{
    Start();
    PlayerPrepareRunLoop();
    // The test starts the link itself, so that later target rates have something to act on.
    app.StartDisplayLink(GetTargetFrameRate());
    SetTargetFrameRate(20);
    // 60 refreshes divided by a target of 20 give one frame in every 3 refreshes.
    EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), 3);
    // Zero asks for no particular rate, so the interval of 3 stands.
    SetTargetFrameRate(0);
    EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), 3);
}

TEST_F(ShellOnBundle, MultisamplingFollowsTheQualityLevelOnlyAfterTheFirstLevelAndStaysOffWithoutTheExtension)
{
    Start();
    // Before the run loop is prepared the function hands back its argument; afterwards the quality
    // level decides.
    EXPECT_EQ(GetDesiredMSAASampleCount(3), 3);
    PlayerPrepareRunLoop();
    ProbeGLESExtensions();
    QualitySettings& quality = *GetManagerOfClass<QualitySettings>(kManagerQualitySettings);
    // The level's value is capped at 4, and a negative one counts as 0. None of the expected
    // results is 3, so a fall back to the argument would be noticed.
    const struct
    {
        int antiAliasing;
        int samples;
    } cases[] = {{4, 4}, {8, 4}, {2, 2}, {0, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        quality.GetLevels()[size_t(quality.GetCurrentIndex())].antiAliasing = c.antiAliasing;
        EXPECT_EQ(GetDesiredMSAASampleCount(3), c.samples) << c.antiAliasing;
    }
    // Mesa has no multisample framebuffer extension: the surface never gets samples.
    quality.GetLevels()[size_t(quality.GetCurrentIndex())].antiAliasing = 4;
    // Presenting gives the shell its chance to rebuild with the 4 samples now asked for; the
    // surface must still come out without any.
    app.PresentSurface();
    EXPECT_FALSE(IsMSAASupported());
    EXPECT_EQ(app.GetSurface().msaaSamples, 0);
    EXPECT_EQ(app.GetSurface().msaaFramebuffer, 0u);
    EXPECT_FALSE(NeedsMSAAResolve(&app.GetSurface(), 12345));
}

TEST_F(ShellOnBundle, StorageTheLayerCannotGiveLeavesNoSurfaceUntilTheNextFrameRetries)
{
    Start();
    PlayerPrepareRunLoop();
    app.DestroySurface();
    // Kept so that the layer can be given its real size again for the retry.
    const HostRect bounds = app.GetView()->layer.bounds;
    // A layer of no size has no storage to give, which makes the allocation fail inside
    // CreateSurface.
    app.GetView()->layer.bounds = {0.0, 0.0, 0.0, 0.0};
    testing::internal::CaptureStdout();
    app.CreateSurface();
    app.PresentSurface();
    // The failed creation and present must not leave a GL error pending, so this check prints
    // nothing. The numbers 7 and 9 only tell the two checks apart in the captured text.
    CheckGLError("Surface.cpp", 7);
    // 0x1234 is no framebuffer target, so GL raises GL_INVALID_ENUM, which is 0x0500.
    app.GetContext()->GetFramebufferFunctions().bindFramebuffer(0x1234, 0);
    CheckGLError("Surface.cpp", 9);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Both names must be zero: a failure after the objects were generated may not leave half a
    // surface behind.
    EXPECT_EQ(app.GetSurface().renderbuffer, 0u);
    EXPECT_EQ(app.GetSurface().framebuffer, 0u);
    EXPECT_NE(printed.find("FAILED allocating render buffer storage from gles context"), std::string::npos) << printed;
    EXPECT_NE(printed.find("failed to present renderbuffer ("), std::string::npos) << printed;
    EXPECT_EQ(printed.find("in Surface.cpp:7"), std::string::npos) << printed;
    EXPECT_NE(printed.find("OpenGLES error 0x0500 in Surface.cpp:9\n"), std::string::npos) << printed;

    app.GetView()->layer.bounds = bounds;
    app.Repaint();
    EXPECT_NE(app.GetSurface().renderbuffer, 0u);
    EXPECT_EQ(app.GetSurface().w, 640.0F);
}

// The player program itself, on the virtual clock.
struct ProgramRun
{
    // The exit code, or -1 when the program could not be started or did not exit normally, for
    // instance after a signal.
    int status;
    std::string output;
};

// Error output is merged into standard output, so one string holds all that the program printed.
// The command passes through the shell, which splits it at spaces, so a path in the arguments may
// contain none.
ProgramRun RunPlayer(const std::string& arguments)
{
    const std::string command = std::string(CORVID_PLAYER_COMMAND) + " " + arguments + " 2>&1";
    ProgramRun run = {-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t read = 0;
    // Reads to the end before pclose waits for the child; a child facing a full pipe would
    // otherwise never finish.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Counts whole lines only: a match must start the output or follow a newline, and must end in one.
// In "ab\nb\n" the line "b" is found at 1 and rejected, then found at 3 and counted, which gives
// 1.
int CountLines(const std::string& output, const std::string& line)
{
    int count = 0;
    for (size_t at = output.find(line + "\n"); at != std::string::npos; at = output.find(line + "\n", at + 1))
        if (at == 0 || output[at - 1] == '\n')
            ++count;
    return count;
}

class PlayerProgram : public ::testing::Test
{
protected:
    std::string Arguments(const std::string& extra)
    {
        // The extra options come last on purpose: one test repeats --bundle there and expects the
        // later value to win.
        return "--bundle " + bundle.Path() + " --home " + bundle.Path() + "/home --virtual-clock " + extra;
    }

    TestBundle bundle{true, RequiredManagers()};
};

TEST_F(PlayerProgram, RunsItsFramesAndQuitsWithTheLifeCycleLines)
{
    const ProgramRun run = RunPlayer(Arguments("--frames 12 --capture " + bundle.Path() + "/frames"));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"})
        EXPECT_EQ(CountLines(run.output, line), 1) << line << "\n" << run.output;
    EXPECT_NE(run.output.find("-> registered mono modules 0x"), std::string::npos);
    // Only the first frame runs before the host's first accelerometer sample.
    EXPECT_EQ(CountLines(run.output, "-> force accelerometer registration"), 1) << run.output;
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    FILE* frame = fopen((bundle.Path() + "/frames/frame-00001.png").c_str(), "rb");
    ASSERT_NE(frame, nullptr);
    unsigned char signature[4] = {};
    EXPECT_EQ(fread(signature, 1, 4, frame), 4u);
    fclose(frame);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the second byte is
    // enough to know the format.
    EXPECT_EQ(signature[1], 'P');
}

TEST_F(PlayerProgram, ES11ThePacingThreadAndRealTimeAlsoRunToTheQuit)
{
    // Written out by hand, because Arguments adds --virtual-clock to each command line.
    const std::string realClock = "--bundle " + bundle.Path() + " --home " + bundle.Path() + "/home --frames 6";
    // System version 3.0 predates the display link, so that run is paced by the thread instead.
    for (const std::string& arguments : {Arguments("--frames 6 --gles-api 1"), Arguments("--frames 6 --system-version 3.0"), realClock})
    {
        const char* extra = arguments.c_str();
        const ProgramRun run = RunPlayer(arguments);
        EXPECT_EQ(run.status, 0) << extra << "\n" << run.output;
        EXPECT_EQ(CountLines(run.output, "-> applicationWillTerminate()"), 1) << extra << "\n" << run.output;
        EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    }
    // The fixed-function device on the ES-CM context.
    const ProgramRun es11 = RunPlayer(Arguments("--frames 3 --gles-api 1"));
    EXPECT_EQ(es11.status, 0) << es11.output;
    EXPECT_NE(es11.output.find("Version:  OpenGL ES-CM 1.1"), std::string::npos) << es11.output;
    EXPECT_NE(es11.output.find("Creating OpenGLES1.x graphics device\n"), std::string::npos) << es11.output;
}

TEST_F(PlayerProgram, NoGLContextEndsStartUpWithStatusOne)
{
    const ProgramRun run = RunPlayer(Arguments("--frames 3 --gles-api 0"));
    // Status 1 means that start-up failed, as against 2 for options that were refused.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("\n   gfx device intialization failed\n"), std::string::npos) << run.output;
}

TEST_F(PlayerProgram, BadOptionsAndTimelinesStopBeforeLaunching)
{
    const std::string timeline = bundle.Path() + "/bad.timeline";
    FILE* file = fopen(timeline.c_str(), "w");
    fputs("0.0 touch 1 began 10 10 1\n0.5 wobble\n", file);
    fclose(file);
    const struct
    {
        std::string arguments;
        std::string named;
    } cases[] = {
        {"--frames 0", "--frames"},
        {"--gles-api 3", "--gles-api"},
        {"--fast", "'--fast'"},
        {"--input " + timeline, "bad.timeline:2"},
        {"--bundle /nonexistent/bundle", "/nonexistent/bundle"},
    };
    for (const auto& c : cases)
    {
        const ProgramRun run = RunPlayer(Arguments(c.arguments));
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
        // The launch line must be absent: a mistake has to be found before the application starts.
        EXPECT_EQ(run.output.find("applicationDidFinishLaunching"), std::string::npos) << run.output;
    }
}
}
