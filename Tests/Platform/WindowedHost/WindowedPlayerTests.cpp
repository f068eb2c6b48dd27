#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include "Platform/PlatformPNG.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Platform/WindowedHost/WindowedHostSupport.h"

// The player in a window of a virtual X server, driven through the real event path
// with xdotool, its window read back with X screenshots.
namespace
{
const char* const kTitle = "Corvid";
const double kStartSeconds = 60.0;
const double kExitSeconds = 30.0;

class WindowedPlayer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/corvid-windowed-XXXXXX";
        s_Folder = mkdtemp(pattern);
        s_Display = new VirtualDisplay();
        // Tall enough for the first level in portrait and the probe in landscape.
        if (!s_Display->Start(1600, 1200, s_Problem))
            return;
        const std::string first = s_Folder + "/first";
        CreateDirectory(first);
        std::string output;
        if (RunCommand(std::string(CORVID_BUILD_CONTENT_COMMAND) + " " CORVID_CONTENT_DIR "/game.manifest " + first + "/Data --engine-module " CORVID_ENGINE_MODULE, output) != 0)
        {
            s_Problem = "the first level did not build: " + output;
            return;
        }
        CreateDirectory(s_Folder + "/probe");
        GUIProbeRun probe;
        probe.script = "WindowProbe.cs";
        probe.scene = "WindowProbe.scene";
        if (::testing::AssertionResult built = BuildGUIProbeBundle(s_Folder + "/probe", probe, output); !built)
            s_Problem = std::string("the probe did not build: ") + built.message();
    }

    static void TearDownTestSuite()
    {
        delete s_Display;
        s_Display = nullptr;
        RemovePathRecursive(s_Folder);
    }

    void SetUp() override { ASSERT_TRUE(s_Problem.empty()) << s_Problem; }

    // Starts the player on a bundle (its home inside the test's folder) and waits for its window.
    unsigned long Play(const std::string& bundle, const std::string& name, std::vector<std::string> extra)
    {
        m_Home = s_Folder + "/home-" + name;
        m_Log = s_Folder + "/" + name + ".log";
        std::vector<std::string> arguments = {"--bundle", bundle, "--home", m_Home, "--window"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        m_Player = StartPlayer(arguments, s_Display->GetName(), m_Log);
        return FindWindow(s_Display->GetName(), kTitle, kStartSeconds);
    }

    // Closes the window as a person does; the player's exit status.
    int Close(unsigned long window)
    {
        EXPECT_TRUE(CloseWindow(s_Display->GetName(), window));
        const int status = WaitForExit(m_Player, kExitSeconds);
        m_Player = -1;
        return status;
    }

    void TearDown() override
    {
        if (m_Player > 0)
            WaitForExit(m_Player, 0.0);
    }

    std::string Xdo(const std::string& arguments) { return "DISPLAY=" + s_Display->GetName() + " xdotool " + arguments; }

    static std::string s_Folder;
    static std::string s_Problem;
    static VirtualDisplay* s_Display;
    pid_t m_Player = -1;
    std::string m_Home;
    std::string m_Log;
};

std::string WindowedPlayer::s_Folder;
std::string WindowedPlayer::s_Problem;
VirtualDisplay* WindowedPlayer::s_Display = nullptr;

bool SamePixels(const GUIProbeFrame& window, int left, int top, const GUIProbeFrame& frame, std::string& where)
{
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const GUIProbePixel a = window.At(left + x, top + y), b = frame.At(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b)
            {
                std::ostringstream text;
                text << "first difference at " << x << "," << y << ": " << a.r << " " << a.g << " " << a.b << " against " << b.r << " " << b.g << " " << b.b;
                where = text.str();
                return false;
            }
        }
    return true;
}

bool IsBlack(const GUIProbeFrame& frame, int x, int y)
{
    const GUIProbePixel p = frame.At(x, y);
    return p.r == 0 && p.g == 0 && p.b == 0;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0)
            lines.push_back(line.substr(start.size()));
    return lines;
}
}

// The window shows the frame the headless player presents at the same frame of the
// virtual clock, pixel for pixel; resized, it keeps the frame at its size between bars.
TEST_F(WindowedPlayer, TheWindowShowsTheHeadlessFrameAndLetterboxesItWhenResized)
{
    const std::string frames = s_Folder + "/window-frames";
    const unsigned long window = Play(s_Folder + "/first", "frames", {"--virtual-clock", "--capture", frames});
    ASSERT_NE(window, 0u) << ReadText(m_Log);
    // Escape resigns active: the game pauses and no frame is presented after.
    for (int waited = 0; waited < 600 && CountCapturedFrames(frames) < 20; ++waited)
        usleep(100000);
    std::string output;
    ASSERT_EQ(RunCommand(Xdo("mousemove --window " + std::to_string(window) + " 5 5 key Escape"), output), 0) << output;
    ASSERT_TRUE(WaitForText(m_Log, "applicationDidResignActive", 10.0)) << ReadText(m_Log);
    int shown = CountCapturedFrames(frames);
    for (int stable = 0; stable < 5;)
    {
        usleep(100000);
        const int now = CountCapturedFrames(frames);
        stable = now == shown ? stable + 1 : 0;
        shown = now;
    }
    GUIProbeFrame screenshot;
    ASSERT_TRUE(CaptureWindow(s_Display->GetName(), window, screenshot));
    // Kept in the build tree for a person to look at.
    if (const char* binary = std::getenv("CORVID_BINARY_DIR"))
    {
        CreateDirectory(std::string(binary) + "/captures");
        std::vector<uint8_t> bottomFirst(screenshot.rgba.size());
        const size_t row = size_t(screenshot.width) * 4;
        for (int y = 0; y < screenshot.height; ++y)
            memcpy(&bottomFirst[size_t(screenshot.height - 1 - y) * row], &screenshot.rgba[size_t(y) * row], row);
        PlatformWritePNG(std::string(binary) + "/captures/FirstLevel-window.png", screenshot.width, screenshot.height, bottomFirst.data());
    }

    // Twice as wide: the frame keeps its scale, centred between black bars.
    ASSERT_EQ(RunCommand(Xdo("windowmove " + std::to_string(window) + " 0 0 windowsize " + std::to_string(window) + " " + std::to_string(screenshot.width * 2) + " " + std::to_string(screenshot.height)), output), 0);
    GUIProbeFrame wide;
    for (int tries = 0; tries < 50 && wide.width != screenshot.width * 2; ++tries)
    {
        usleep(100000);
        ASSERT_TRUE(CaptureWindow(s_Display->GetName(), window, wide));
    }
    usleep(300000);
    ASSERT_TRUE(CaptureWindow(s_Display->GetName(), window, wide));
    // Made smaller than a pixel can be, the window still closes cleanly.
    RunCommand(Xdo("windowsize " + std::to_string(window) + " 1 1"), output);
    EXPECT_EQ(Close(window), 0) << ReadText(m_Log);

    const std::string headless = s_Folder + "/headless-frames";
    ASSERT_EQ(RunCommand(std::string(CORVID_PLAYER_COMMAND) + " --bundle " + s_Folder + "/first --home " + s_Folder + "/home-headless --virtual-clock --frames "
                             + std::to_string(shown + 10) + " --capture " + headless,
                  output),
        0)
        << output;
    char name[32];
    snprintf(name, sizeof(name), "/frame-%05d.png", shown);
    GUIProbeFrame expected;
    ASSERT_TRUE(ReadCapturedFrame(headless + name, expected)) << name;
    ASSERT_EQ(screenshot.width, expected.width);
    ASSERT_EQ(screenshot.height, expected.height);
    std::string where;
    EXPECT_TRUE(SamePixels(screenshot, 0, 0, expected, where)) << "frame " << shown << ": " << where;

    ASSERT_EQ(wide.width, expected.width * 2);
    const int bar = expected.width / 2;
    EXPECT_TRUE(SamePixels(wide, bar, 0, expected, where)) << where;
    for (int y : {0, expected.height / 2, expected.height - 1})
    {
        EXPECT_TRUE(IsBlack(wide, 0, y));
        EXPECT_TRUE(IsBlack(wide, bar - 1, y));
        EXPECT_TRUE(IsBlack(wide, wide.width - 1, y));
    }
}

// A click on the first level's button goes through SDL's events to the script.
TEST_F(WindowedPlayer, AClickOnTheFirstLevelsButtonReachesTheScript)
{
    const unsigned long window = Play(s_Folder + "/first", "click", {});
    ASSERT_NE(window, 0u) << ReadText(m_Log);
    ASSERT_TRUE(WaitForText(m_Log, "LevelProbe Update 5:", kStartSeconds)) << ReadText(m_Log);
    std::string output;
    // The button's rectangle is (20, 60, 120, 40) in screen pixels from the top left.
    ASSERT_EQ(RunCommand(Xdo("mousemove --window " + std::to_string(window) + " 80 80 click 1"), output), 0) << output;
    EXPECT_TRUE(WaitForText(m_Log, "LevelProbe button pushed", 10.0)) << ReadText(m_Log);
    EXPECT_EQ(Close(window), 0) << ReadText(m_Log);
}

// A drag is one touch that begins where the button went down, moves by the pointer's
// distance (y counted from the bottom) and ends where it came up. Closing the window
// terminates as the headless player does: the preferences store is written, status 0.
TEST_F(WindowedPlayer, ADragMovesATouchByItsDistanceAndClosingSavesThePreferences)
{
    const unsigned long window = Play(s_Folder + "/probe/bundle", "drag", {});
    ASSERT_NE(window, 0u) << ReadText(m_Log);
    ASSERT_TRUE(WaitForText(m_Log, "WindowProbe tilt 5 ", kStartSeconds)) << ReadText(m_Log);
    const std::string id = std::to_string(window);
    std::string output;
    ASSERT_EQ(RunCommand(Xdo("mousemove --window " + id + " 100 100 mousedown 1 sleep 0.1 mousemove --window " + id + " 150 120 sleep 0.1 mousemove --window " + id
                             + " 250 160 sleep 0.1 mouseup 1"),
                  output),
        0)
        << output;
    ASSERT_TRUE(WaitForText(m_Log, " Ended ", 10.0)) << ReadText(m_Log);
    EXPECT_EQ(Close(window), 0) << ReadText(m_Log);

    const std::vector<std::string> touches = LinesWith(ReadText(m_Log), "WindowProbe touch ");
    ASSERT_FALSE(touches.empty());
    const int height = 640;
    float sumX = 0, sumY = 0;
    std::string firstPhase, lastPhase;
    float lastX = 0, lastY = 0;
    for (const std::string& line : touches)
    {
        std::istringstream in(line);
        int frame = 0, finger = 0;
        std::string phase;
        float x = 0, y = 0, dx = 0, dy = 0;
        in >> frame >> finger >> phase >> x >> y >> dx >> dy;
        EXPECT_EQ(finger, 0) << line;
        if (firstPhase.empty())
        {
            firstPhase = phase;
            EXPECT_FLOAT_EQ(x, 100);
            EXPECT_FLOAT_EQ(y, float(height - 100));
        }
        if (phase == "Moved")
        {
            sumX += dx;
            sumY += dy;
        }
        lastPhase = phase;
        lastX = x;
        lastY = y;
    }
    EXPECT_EQ(firstPhase, "Began");
    EXPECT_EQ(lastPhase, "Ended");
    EXPECT_FLOAT_EQ(sumX, 150);
    EXPECT_FLOAT_EQ(sumY, -60);
    EXPECT_FLOAT_EQ(lastX, 250);
    EXPECT_FLOAT_EQ(lastY, float(height - 160));
    EXPECT_TRUE(RegularFileExists(m_Home + "/Library/Preferences/CorvidPlayer.prefs"));
    EXPECT_NE(ReadText(m_Home + "/Library/Preferences/CorvidPlayer.prefs").find("WindowProbe started"), std::string::npos);
}

// A held arrow key eases the tilt the script reads sample by sample, each 1/60 s apart
// for the easing law: after n samples, 0.6 g times 1 - e^(-rate n / 60).
TEST_F(WindowedPlayer, HeldKeysEaseTheTiltTheScriptReads)
{
    const float rate = 4.0F;
    const unsigned long window = Play(s_Folder + "/probe/bundle", "tilt", {"--tilt-rate", "4"});
    ASSERT_NE(window, 0u) << ReadText(m_Log);
    ASSERT_TRUE(WaitForText(m_Log, "WindowProbe tilt 5 ", kStartSeconds)) << ReadText(m_Log);
    std::string output;
    ASSERT_EQ(RunCommand(Xdo("mousemove --window " + std::to_string(window) + " 5 5 keydown Right"), output), 0) << output;
    // Held until the tilt is past half way, however fast the frames come.
    const auto tiltPastHalf = [&] {
        for (const std::string& line : LinesWith(ReadText(m_Log), "WindowProbe tilt "))
        {
            std::istringstream in(line);
            int frame = 0;
            float x = 0;
            in >> frame >> x;
            if (x > 0.3F)
                return true;
        }
        return false;
    };
    for (int waited = 0; waited < 400 && !tiltPastHalf(); ++waited)
        usleep(50000);
    ASSERT_EQ(RunCommand(Xdo("keyup Right sleep 0.3"), output), 0) << output;
    EXPECT_EQ(Close(window), 0) << ReadText(m_Log);

    // Each value read while the key is held is the law's for a whole number of samples,
    // and the numbers only grow; the key let go, it eases back below its highest.
    int samples = 0;
    int previous = 0;
    float highest = 0;
    bool released = false;
    for (const std::string& line : LinesWith(ReadText(m_Log), "WindowProbe tilt "))
    {
        std::istringstream in(line);
        int frame = 0;
        float x = 0, y = 0, z = 0;
        in >> frame >> x >> y >> z;
        EXPECT_FLOAT_EQ(y, 0.0F) << line;
        if (x == 0.0F || released)
            continue;
        if (x < highest)
        {
            released = true;
            continue;
        }
        const double n = -std::log(1.0 - double(x) / 0.6) * 60.0 / rate;
        const int whole = int(std::lround(n));
        EXPECT_NEAR(x, 0.6F * float(1.0 - std::exp(-double(rate) * whole / 60.0)), 2e-5F) << line;
        EXPECT_GE(whole, previous) << line;
        previous = whole;
        highest = x;
        ++samples;
        EXPECT_NEAR(x * x + y * y + z * z, 1.0F, 1e-4F) << line;
    }
    // Past half way takes 11 samples at this rate.
    EXPECT_GT(highest, 0.3F);
    EXPECT_GE(previous, 11);
    EXPECT_GE(samples, 3);
    EXPECT_TRUE(released);
}

// Without a display: one line saying so, status 1; a display whose GL ES cannot be had
// says that instead.
TEST_F(WindowedPlayer, WithoutADisplayOrGLESItSaysSoInOneLineAndExits1)
{
    const std::string log = s_Folder + "/no-display.log";
    const pid_t player = StartPlayer({"--bundle", s_Folder + "/first", "--home", s_Folder + "/home-none", "--window"}, "", log);
    EXPECT_EQ(WaitForExit(player, kExitSeconds), 1);
    const std::string said = ReadText(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no display"), std::string::npos) << said;

    std::string output;
    const int status = RunCommand("DISPLAY=" + s_Display->GetName() + " __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json " CORVID_PLAYER_COMMAND " --bundle " + s_Folder
                                      + "/first --home " + s_Folder + "/home-none --window",
        output);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("GL ES"), std::string::npos) << output;
}
