/*
 * Tests the shell's decisions and the host layer beneath it without starting the engine or GL.
 * Tables of inputs go through the choice of display-link interval, launch image and rotation kind,
 * and through parsing and applying the command line. The HostLoop tests then run
 * HostApplicationMain for a set number of frames with a recording application and compare call
 * traces and frame times, mostly on a virtual clock. Audio settings, screen and clock belong to
 * the whole process, so the tests that change them set them again before the next one runs.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>
#include "Classes/AppController.h"
#include "Platform/HostApplication.h"
#include "Platform/InputTimeline.h"
#include "Platform/PlatformClock.h"
#include "Platform/PlayerOptions.h"
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/PlatformSystem.h"
#include "Kits/Audio/AudioKitSettings.h"
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The interval is 60 divided by the target, rounded down and at least 1: 45 gives 1, 20 gives 3,
// and 100 or 200 still gives 1. A target of zero or less means 2 when the link starts, but changes
// nothing once it is running.
TEST(FrameTimer, DisplayLinkIntervalsFollowTheTargetFrameRate)
{
    const struct
    {
        int targetAtPrepare;
        int intervalAtPrepare;
    } prepared[] = {{60, 1}, {30, 2}, {45, 1}, {0, 2}, {-5, 2}, {100, 1}};
    for (const auto& c : prepared)
    {
        AppController app;
        // Repeated in each round, since the free function used below goes through the installed
        // shell and the last round's AppController is gone.
        SetPlayerShell(&app);
        app.StartDisplayLink(c.targetAtPrepare);
        ASSERT_NE(app.GetDisplayLink(), nullptr);
        EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), c.intervalAtPrepare) << c.targetAtPrepare;
        // Later target rates reach the display link through the shell.
        SetDisplayLinkFrameInterval(20);
        EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), 3);
        // Zero and a negative rate are both ignored, so the 3 from the target of 20 must survive
        // the pair.
        SetDisplayLinkFrameInterval(0);
        SetDisplayLinkFrameInterval(-1);
        EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), 3);
        SetDisplayLinkFrameInterval(200);
        EXPECT_EQ(app.GetDisplayLink()->GetFrameInterval(), 1);
    }
    // Without a display link (the pacing thread's case) nothing changes.
    AppController app;
    // Called on the object itself, because this one is never installed as the shell.
    app.SetDisplayLinkFrameInterval(20);
    EXPECT_EQ(app.GetDisplayLink(), nullptr);
}

// On a phone only the scale counts, so the orientation and the supported list have no effect on
// its image. On a pad the device's orientation picks the image if the application supports it;
// otherwise the supported list decides, as when a device held in portrait meets a landscape-only
// application.
TEST(Splash, LaunchImageByDeviceKindOrientationAndSupportedOrientations)
{
    const std::vector<std::string> landscapeOnly = {"UIInterfaceOrientationLandscapeLeft"};
    // Upside down alone still counts as supporting portrait.
    const std::vector<std::string> portraitOnly = {"UIInterfaceOrientationPortraitUpsideDown"};
    const std::vector<std::string> both = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"};
    const struct
    {
        bool pad;
        int deviceOrientation;
        const std::vector<std::string>* supported;
        float scale;
        const char* image;
    } cases[] = {
        {true, 1, &landscapeOnly, 1.0F, "Default-Landscape.png"},
        {true, 2, &both, 1.0F, "Default-Portrait.png"},
        {true, 3, &both, 1.0F, "Default-Landscape.png"},
        {true, 4, &portraitOnly, 1.0F, "Default-Portrait.png"},
        // Face up says nothing of portrait or landscape: portrait when supported at all.
        {true, 5, &both, 1.0F, "Default-Portrait.png"},
        {true, 5, &landscapeOnly, 1.0F, "Default-Landscape.png"},
        {false, 3, &landscapeOnly, 2.0F, "Default@2x.png"},
        {false, 1, &both, 1.0F, "Default.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSplashImage(c.pad, c.deviceOrientation, *c.supported, c.scale), c.image)
            << c.pad << " " << c.deviceOrientation << " " << c.scale;
}

TEST(Rotation, OnlyPortraitLandscapeChangesCross)
{
    EXPECT_FALSE(CrossesPortraitLandscape(1, 2));
    EXPECT_FALSE(CrossesPortraitLandscape(3, 4));
    EXPECT_TRUE(CrossesPortraitLandscape(1, 3));
    EXPECT_TRUE(CrossesPortraitLandscape(4, 2));
    // 0 is neither portrait nor landscape, so leaving it for 3 crosses nothing.
    EXPECT_FALSE(CrossesPortraitLandscape(0, 3));
}

TEST(PlayerOptionsParsing, ValuesAndMistakesNamed)
{
    PlayerOptions options;
    std::string error;
    // Also covers the values that are split up: the languages at the comma, and the audio output
    // at the colon into a kind and a file name.
    ASSERT_TRUE(ParsePlayerOptions({"--frames", "12", "--virtual-clock", "--language", "de,en", "--gles-api", "1", "--reachability", "carrier",
        "--audio-output", "wav:run.wav"}, options, error)) << error;
    EXPECT_EQ(options.frames, 12);
    EXPECT_TRUE(options.virtualClock);
    EXPECT_EQ(options.languages, (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(options.highestGLESAPI, 1);
    EXPECT_EQ(options.reachability, "carrier");
    EXPECT_EQ(options.audioOutput, "wav");
    EXPECT_EQ(options.audioWavFile, "run.wav");

    // Each message has to quote the offending text, or name the option that lacks its value. A
    // number must be used up whole, so 12x is not read as 12, and an empty piece between two
    // commas spoils the language list.
    const struct
    {
        std::vector<std::string> arguments;
        const char* named;
    } bad[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--audio-output"}, "--audio-output needs a value"},
        {{"--frames", "-3"}, "'-3'"},
        {{"--frames", "12x"}, "'12x'"},
        {{"--gles-api", "3"}, "'3'"},
        {{"--language", "de,,en"}, "'de,,en'"},
        {{"--reachability", "lte"}, "'lte'"},
        {{"--turbo"}, "'--turbo'"},
    };
    for (const auto& c : bad)
    {
        // New options for each row, so nothing parsed before can hide a mistake.
        PlayerOptions fresh;
        EXPECT_FALSE(ParsePlayerOptions(c.arguments, fresh, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

// The sound output is chosen by kind; a file is only ever a name, made before start-up.
TEST(PlayerOptionsParsing, AudioOutputKindsAndTheirFile)
{
    const std::string folder = ::testing::TempDir();
    // The process id keeps test runs that share the temporary folder out of each other's file.
    const std::string file = folder + "/audio-output-" + std::to_string(getpid()) + ".wav";
    // A null error means that the stage must succeed. The parse error is compared whole, the apply
    // error only by its beginning, so a row may leave out the system's part of the text. The kind
    // is looked at only when both stages succeed.
    const struct
    {
        std::vector<std::string> arguments;
        const char* parseError;
        const char* applyError;
        const char* kind;
    } cases[] = {
        {{}, nullptr, nullptr, "none"},
        {{"--audio-output", "none"}, nullptr, nullptr, "none"},
        {{"--audio-output", "wav:" + file}, nullptr, nullptr, "wav"},
        {{"--audio-output", "sdl"}, nullptr, nullptr, "sdl"},
        // A window plays through the speakers unless told otherwise, whatever the order.
        {{"--window"}, nullptr, nullptr, "sdl"},
        {{"--audio-output", "none", "--window"}, nullptr, nullptr, "none"},
        {{"--window", "--audio-output", "wav:" + file}, nullptr, nullptr, "wav"},
        {{"--audio-output", "wav:"}, "option --audio-output takes none, sdl or wav:FILE, not 'wav:'", nullptr, nullptr},
        {{"--audio-output", "speaker"}, "option --audio-output takes none, sdl or wav:FILE, not 'speaker'", nullptr, nullptr},
        {{"--audio-output"}, "option --audio-output needs a value", nullptr, nullptr},
        {{"--audio-output", "wav:" + folder}, nullptr, "audio output file '", nullptr},
        {{"--audio-output", "wav:$HOME/x.wav"}, nullptr, "audio output file '$HOME/x.wav' cannot be made: No such file or directory", nullptr},
    };
    // Applying the options changes settings of the whole process, so they are kept here to be put
    // back.
    const Audio::KitSettings saved = Audio::GetKitSettings();
    for (const auto& c : cases)
    {
        PlayerOptions options;
        std::string error;
        const bool parsed = ParsePlayerOptions(c.arguments, options, error);
        if (c.parseError)
        {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(error, c.parseError);
            continue;
        }
        ASSERT_TRUE(parsed) << error;
        // The file is opened here and not while parsing, so a bad path passes the first stage and
        // fails in this one. $HOME is not expanded: it is taken as the name of a folder, which
        // does not exist.
        const bool applied = ApplyPlayerOptions(options, error);
        if (c.applyError)
        {
            EXPECT_FALSE(applied);
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(error.rfind(c.applyError, 0), 0u) << error;
            continue;
        }
        EXPECT_TRUE(applied) << error;
        EXPECT_EQ(options.audioOutput, c.kind);
        // The kind none has no output of its own in the kit: it leaves the setting as it was,
        // which is why the saved one is expected.
        const Audio::OutputKind kit = options.audioOutput == "wav" ? Audio::OutputKind::WavWriter
            : options.audioOutput == "sdl"                          ? Audio::OutputKind::SDL
                                                                    : saved.output;
        EXPECT_EQ(Audio::GetKitSettings().output, kit);
        // Put back after each row that was applied; otherwise the next row with none would find
        // the output of the row before it.
        Audio::SetKitSettings(saved);
    }
    // A folder is refused with the system's own text.
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions({"--audio-output", "wav:" + folder}, options, error));
    EXPECT_FALSE(ApplyPlayerOptions(options, error));
    EXPECT_NE(error.find(": Is a directory"), std::string::npos) << error;
    // The file is created (truncated) before the kit starts.
    struct stat made;
    // The rows with a wav file above have made it. It is still empty, since no sound has been
    // written.
    ASSERT_EQ(stat(file.c_str(), &made), 0);
    EXPECT_EQ(made.st_size, 0);
    unlink(file.c_str());
    EXPECT_NE(std::string(PlayerOptionsUsage()).find("--audio-output KIND"), std::string::npos);
    Audio::SetKitSettings(saved);
}

// The player sets the screen from the machine it is told it runs on.
TEST(PlayerOptions, TheScreenFollowsTheMachine)
{
    // The bounds are in points, so a machine with a finer screen of the same shape differs in
    // scale alone, as iPad2,1 and iPad3,1 do. An unknown name falls back to 320 by 480 at scale 1.
    const struct
    {
        const char* machine;
        double width;
        double height;
        float scale;
    } cases[] = {
        {"iPad1,1", 768, 1024, 1},
        {"iPad2,1", 768, 1024, 1},
        {"iPad3,1", 768, 1024, 2},
        {"iPhone2,1", 320, 480, 1},
        {"iPod3,1", 320, 480, 1},
        {"iPhone3,1", 320, 480, 2},
        {"iPhone4,1", 320, 480, 2},
        {"Toaster1,1", 320, 480, 1},
    };
    const std::string savedMachine = PlatformGetMachineName();
    for (const auto& c : cases)
    {
        PlayerOptions options;
        std::string error;
        ASSERT_TRUE(ParsePlayerOptions({"--machine", c.machine}, options, error)) << error;
        ASSERT_TRUE(ApplyPlayerOptions(options, error)) << error;
        const HostRect bounds = HostGetScreenBounds();
        EXPECT_EQ(bounds.width, c.width) << c.machine;
        EXPECT_EQ(bounds.height, c.height) << c.machine;
        EXPECT_EQ(PlatformGetScreenScale(), c.scale) << c.machine;
    }
    PlatformSetMachineName(savedMachine);
    // Fixed values and not saved ones: the last row leaves the scale at 1, and later tests should
    // find 320 by 480 at scale 2 whichever row came last.
    HostSetScreenBounds(320, 480);
    PlatformSetScreenScale(2);
}

// Records what the host hands to an application.
class RecordingApplication : public HostApplicationDelegate, public HostAccelerometerDelegate, public HostInputReceiver
{
public:
    void DidFinishLaunching() override { trace.push_back("launch"); }
    void DidBecomeActive() override { trace.push_back("active"); }
    void WillTerminate() override { trace.push_back("terminate"); }
    // Samples are kept apart from the trace, so the life-cycle calls can be compared exactly
    // however many samples arrive.
    void DidAccelerate(float x, float y, float z, double timestamp) override { samples.push_back({x, y, z, timestamp}); }
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
    {
        // Written as changed/all: 1/1 is one changed touch out of one on the screen.
        trace.push_back("touch " + std::to_string(changed.size()) + "/" + std::to_string(all.size()));
    }
    // Left empty, because the tests take their samples from DidAccelerate.
    void HandleAcceleration(float, float, float, double) override {}
    void HandleDeviceOrientation(int) override {}

    struct Sample
    {
        float x, y, z;
        double time;
    };
    std::vector<std::string> trace;
    std::vector<Sample> samples;
};

// The host's links, timers, delegates and receivers are shared by the whole process. Resetting on
// both sides keeps a test from inheriting them, and drops the pointers to app before the fixture
// destroys it.
class HostLoop : public ::testing::Test
{
protected:
    void SetUp() override { HostResetForTests(); }
    void TearDown() override
    {
        HostResetForTests();
        // One test turns the virtual clock on by itself, and another measures real time, so the
        // real clock has to be back between tests.
        PlatformUseVirtualClock(false);
    }
    RecordingApplication app;
};

// An interval of 2 at 60 refreshes a second puts the frames 2/60, about 0.033 seconds, apart. Four
// frames leave three gaps to check.
TEST_F(HostLoop, DisplayLinkFramesAdvanceTheVirtualClockByTheirInterval)
{
    std::vector<double> frameTimes;
    HostDisplayLink link([&] { frameTimes.push_back(HostGetTime()); });
    link.SetFrameInterval(2);
    link.AddToRunLoop();
    HostRunOptions options;
    options.framesToRun = 4;
    options.virtualClock = true;
    EXPECT_EQ(HostApplicationMain(app, options), 0);
    ASSERT_EQ(frameTimes.size(), 4u);
    for (size_t i = 1; i < frameTimes.size(); ++i)
        EXPECT_NEAR(frameTimes[i] - frameTimes[i - 1], 2.0 / 60.0, 1e-6);
    // The whole trace is compared, so a repeated or misplaced life-cycle call fails as well.
    EXPECT_EQ(app.trace, (std::vector<std::string>{"launch", "active", "terminate"}));
}

// A window whose presents return at once: only the loop can hold frames back.
class PresentingWindow : public HostFrameTiming
{
public:
    explicit PresentingWindow(double period) : m_Period(period) {}
    double GetRefreshPeriod() const override { return m_Period; }
    uint64_t GetPresentCount() const override { return m_Presents; }
    double GetLastPresentTime() const override { return m_LastPresent; }
    // The count tells the loop that a frame did present and the time tells it when, so the two
    // change together. It returns without waiting for the refresh period.
    void Present()
    {
        ++m_Presents;
        m_LastPresent = HostGetTime();
    }

private:
    double m_Period;
    uint64_t m_Presents = 0;
    double m_LastPresent = 0.0;
};

TEST_F(HostLoop, AWindowsPresentsPaceTheDisplayLinkOnTheRealClock)
{
    // A refresh of ten seconds: frames that waited on the host's own timer would take minutes.
    PresentingWindow slowDisplay(10.0);
    HostDisplayLink link([&] { slowDisplay.Present(); });
    link.AddToRunLoop();
    HostRunOptions options;
    options.framesToRun = 6;
    options.frameTiming = &slowDisplay;
    const double start = HostGetTime();
    EXPECT_EQ(HostApplicationMain(app, options), 0);
    // One present per frame: the loop neither repeats nor skips a callback of the link.
    EXPECT_EQ(slowDisplay.GetPresentCount(), 6u);
    // Waiting out a ten-second refresh even once would break this limit. With an interval of one
    // the present itself counts as the wait, so the next frame may follow at once.
    EXPECT_LT(HostGetTime() - start, 5.0);

    // With an interval of two, a frame starts one of the window's refreshes (longer than
    // the host's two) after the last present; a frame that presented nothing waits the
    // whole interval from its start.
    const double period = 0.05;
    // 0.05 seconds is more than two of the host's refreshes, 2/60 or about 0.033, so a frame paced
    // by the host's own timer would start too early and be caught.
    PresentingWindow display(period);
    std::vector<double> frameStarts;
    // Holds one entry for each frame that ran: entry i - 1 is the earliest moment at which frame i
    // may start.
    std::vector<double> earliestNext;
    HostDisplayLink everyOther([&] {
        frameStarts.push_back(HostGetTime());
        // The second frame presents nothing on purpose. It takes the other rule: the next frame
        // then waits two periods, 0.1 seconds, from this one's start.
        if (frameStarts.size() != 2)
        {
            display.Present();
            earliestNext.push_back(display.GetLastPresentTime() + period);
        }
        else
            earliestNext.push_back(frameStarts.back() + 2 * period);
    });
    // The first link is still in the run loop and would otherwise draw frames of its own in the
    // second run.
    link.Invalidate();
    everyOther.SetFrameInterval(2);
    everyOther.AddToRunLoop();
    options.framesToRun = 4;
    options.frameTiming = &display;
    HostApplicationMain(app, options);
    ASSERT_EQ(frameStarts.size(), 4u);
    // Only a lower bound is checked, because on the real clock a busy machine may start a frame
    // late but never early. The 1e-9 allows for rounding.
    for (size_t i = 1; i < frameStarts.size(); ++i)
        EXPECT_GE(frameStarts[i], earliestNext[i - 1] - 1e-9) << i;
}

TEST_F(HostLoop, TheVirtualClockKeepsTheHostsRefreshInAWindow)
{
    // Half a second is far from 1/60, so pacing by the window would show at once in the gaps.
    PresentingWindow display(0.5);
    std::vector<double> frameTimes;
    HostDisplayLink link([&] {
        frameTimes.push_back(HostGetTime());
        display.Present();
    });
    link.AddToRunLoop();
    HostRunOptions options;
    options.framesToRun = 3;
    options.virtualClock = true;
    options.frameTiming = &display;
    HostApplicationMain(app, options);
    ASSERT_EQ(frameTimes.size(), 3u);
    for (size_t i = 1; i < frameTimes.size(); ++i)
        EXPECT_NEAR(frameTimes[i] - frameTimes[i - 1], 1.0 / 60.0, 1e-6);
}

// Timers run by due time, and those due together in the order they were scheduled.
TEST_F(HostLoop, DelayedPerformsRunInTimeOrderBetweenFrames)
{
    // Scheduled on the virtual clock: real time passing before the loop starts must not move
    // the timers against the frames.
    PlatformUseVirtualClock(true);
    std::vector<std::string> order;
    HostDisplayLink link([&] { order.push_back("frame"); });
    // The link joins the run loop only inside this timer, so the first frame falls at 0.02 and not
    // at the start of the run.
    HostPerformAfterDelay(0.02, [&] {
        order.push_back("b");
        link.AddToRunLoop();
    });
    // Scheduled after b but due before it, so due time must win over the order of the calls.
    HostPerformAfterDelay(0.01, [&] { order.push_back("a"); });
    HostPerformAfterDelay(0.01, [&] { order.push_back("a2"); });
    HostPerformAfterDelay(0.05, [&] { order.push_back("c"); });
    HostRunOptions options;
    options.framesToRun = 3;
    options.virtualClock = true;
    HostApplicationMain(app, options);
    // Frames at 0.02, 0.0367 and 0.0533: the third comes after the timer at 0.05.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a2", "b", "frame", "frame", "c", "frame"}));
}

// Six frames last 0.1 seconds, and a sample every 1/30 second makes three, or four if both ends of
// the run get one.
TEST_F(HostLoop, AStillDeviceFeedsTheAccelerometerUnlessTheTimelineTilts)
{
    HostDisplayLink link([] {});
    link.AddToRunLoop();
    HostSetAccelerometerDelegate(&app);
    HostSetAccelerometerUpdateInterval(1.0 / 30.0);
    HostRunOptions options;
    options.framesToRun = 6;
    options.virtualClock = true;
    HostApplicationMain(app, options);
    ASSERT_GE(app.samples.size(), 3u);
    EXPECT_LE(app.samples.size(), 4u);
    // A device at rest reports gravity alone, one unit along negative z.
    EXPECT_EQ(app.samples[0].z, -1.0F);

    InputTimeline timeline;
    std::string error;
    // Both events are due at time 0, so they arrive however short the run is.
    ASSERT_TRUE(timeline.Parse("0 accel 0.5 0 -0.5\n0 touch 1 began 10 20 1\n", "tilt", error)) << error;
    // The same host and application are used again, and the samples of the first run would spoil
    // the count.
    app.samples.clear();
    HostSetTouchReceiver(&app);
    options.timeline = &timeline;
    HostApplicationMain(app, options);
    // Exactly one: once the timeline supplies a tilt, the resting samples must stop, or they would
    // come on top of it.
    ASSERT_EQ(app.samples.size(), 1u);
    EXPECT_EQ(app.samples[0].x, 0.5F);
    EXPECT_NE(std::find(app.trace.begin(), app.trace.end(), "touch 1/1"), app.trace.end());
}

TEST_F(HostLoop, TimelineTimesCountFromTheStartOfTheRun)
{
    HostDisplayLink link([] {});
    link.AddToRunLoop();
    HostSetTouchReceiver(&app);
    InputTimeline timeline;
    std::string error;
    ASSERT_TRUE(timeline.Parse("0.5 touch 1 began 10 20 1\n", "late", error)) << error;
    HostRunOptions options;
    options.virtualClock = true;
    options.timeline = &timeline;
    // 20 frames at 60 Hz end before half a second; 40 frames pass it.
    options.framesToRun = 20;
    HostApplicationMain(app, options);
    // Twenty frames end after about 0.33 seconds, so the touch is still ahead and must not be
    // handed over early or at the end of the run.
    EXPECT_EQ(std::count(app.trace.begin(), app.trace.end(), "touch 1/1"), 0);
    options.framesToRun = 40;
    // The same timeline starts over, although the first run ended before its only event. The trace
    // is not cleared, so the count of 1 covers both runs and rules out a second delivery.
    HostApplicationMain(app, options);
    EXPECT_EQ(std::count(app.trace.begin(), app.trace.end(), "touch 1/1"), 1);
}

TEST_F(HostLoop, AnotherThreadsPerformsRunOnTheMainLoopOneAtATime)
{
    HostRunOptions options;
    // As many frames as there are performs. No display link is added, so the other thread's calls
    // are the only work the loop is given.
    options.framesToRun = 50;
    options.virtualClock = true;
    const std::thread::id mainThread = std::this_thread::get_id();
    // The counter and the flag need no lock: the performs change them on the main thread, and the
    // test reads them after the join.
    int ran = 0;
    bool onMain = true;
    std::thread pacing([&] {
        for (int i = 0; i < 50; ++i)
            HostPerformOnMainThread([&] {
                // Once false it stays false, so a single call on the wrong thread is enough to
                // fail the test.
                onMain = onMain && std::this_thread::get_id() == mainThread;
                ++ran;
            }, true);
    });
    HostApplicationMain(app, options);
    // Has to follow the main loop: joining sooner would block the thread on which the performs are
    // meant to run. Without a join the thread's destructor would end the program.
    pacing.join();
    EXPECT_EQ(ran, 50);
    EXPECT_TRUE(onMain);
}
}
