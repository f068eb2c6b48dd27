/*
 * Drives the screen manager at two levels. ScreenManagerIPhone runs against a real RenderManager
 * and a temporary preferences file, so a size change can be followed into the manager, the stored
 * preferences and the window rectangles. RecordingScreenManager replaces the final operations with
 * lists, which shows when queued requests are carried out: a request only records what is wanted,
 * and Update applies it.
 */
#include <gtest/gtest.h>
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserDefaultsTestSupport.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "EngineClasses.h"
#include "PlatformDependent/iPhonePlayer/iPhoneScreenManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Support/EngineObjects.h"

namespace
{
class ScreenManagerIPhoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine classes are registered before NewObject creates a RenderManager, one of the
        // classes in that registry.
        RegisterEngineClassesOnce();
        SetStandardUserDefaultsPath(m_Folder.File("prefs"));
        m_RenderManager = NewObject<RenderManager>();
        SetManagerByIndex(kManagerRenderManager, m_RenderManager);
    }
    void TearDown() override
    {
        DestroyObjectNow(m_RenderManager);
        // The idle timer setting belongs to the process, not to m_Screen, so it is put back for
        // the next test.
        PlatformSetIdleTimerDisabled(false);
    }

    // Checks that one size has reached both the preferences and the render manager. The default of
    // -1 matters most for the full-screen key: its expected value is 0, so a default of 0 would
    // hide a missing entry.
    void ExpectStoredSize(int width, int height)
    {
        EXPECT_EQ(width, PlayerPrefs::GetInt("Screenmanager Resolution Width", -1));
        EXPECT_EQ(height, PlayerPrefs::GetInt("Screenmanager Resolution Height", -1));
        EXPECT_EQ(0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
        EXPECT_EQ(Rectf(0, 0, float(width), float(height)), m_RenderManager->GetWindowRect());
        EXPECT_EQ(m_RenderManager->GetWindowRect(), m_RenderManager->GetFullWindowRect());
    }

    TemporaryFolder m_Folder;
    RenderManager* m_RenderManager = nullptr;
    ScreenManagerIPhone m_Screen;
};

// Records what reaches the operations the request queue drives.
class RecordingScreenManager : public ScreenManager
{
public:
    // Only records the call. Size and full-screen state stay as they were, so later expectations
    // can count on the values the test set itself.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        calls.push_back({width, height, fullScreen, refreshRate});
        return true;
    }
    void SetLockCursor(bool lock) override { lockCalls.push_back(lock); }
    // Writes the state directly, without a request and without an entry in calls.
    void SetFullScreenState(bool fullScreen) { m_FullScreen = fullScreen; }

    struct Call
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
        // Lets whole call lists be compared at once, which checks order and number as well as
        // arguments.
        bool operator==(const Call& o) const { return width == o.width && height == o.height && fullScreen == o.fullScreen && refreshRate == o.refreshRate; }
    };
    std::vector<Call> calls;
    std::vector<bool> lockCalls;
};
}

TEST_F(ScreenManagerIPhoneTest, ResolutionFollowsTheOrientation)
{
    // Portrait orders the size tall; landscape wide; 0 and 5 keep what is given.
    struct Case { int orientation; int width, height; int expectedWidth, expectedHeight; };
    // In portrait, 960 x 640 comes out as 640 x 960. With kAutoRotation or 0 the requested 640 x
    // 960 is not used at all: the result is the 100 x 200 set through SetScreenSize.
    const Case cases[] = {
        {ScreenManager::kPortrait, 960, 640, 640, 960},
        {ScreenManager::kPortraitUpsideDown, 960, 640, 640, 960},
        {ScreenManager::kLandscapeLeft, 640, 960, 960, 640},
        {ScreenManager::kLandscapeRight, 640, 960, 960, 640},
        {ScreenManager::kAutoRotation, 640, 960, 100, 200},
        {0, 640, 960, 100, 200},
    };
    for (const Case& c : cases)
    {
        ScreenManagerIPhone screen;
        screen.SetScreenSize(100, 200);
        // The qualified name picks the base class's version, so that the reordering under test
        // happens in SetResolutionImmediate.
        screen.ScreenManager::SetScreenOrientation(c.orientation);
        EXPECT_TRUE(screen.SetResolutionImmediate(c.width, c.height, true, 30));
        EXPECT_EQ(c.expectedWidth, screen.GetWidth()) << c.orientation;
        EXPECT_EQ(c.expectedHeight, screen.GetHeight()) << c.orientation;
        // Full screen was requested with true, yet the manager reports false and stores 0.
        EXPECT_FALSE(screen.IsFullScreen());
        ExpectStoredSize(c.expectedWidth, c.expectedHeight);
    }
}

TEST_F(ScreenManagerIPhoneTest, RotatingReordersTheSizeAndIgnoresUnknownOrUnchangedOrientations)
{
    // Comes out 640 wide because a new manager starts in an orientation that orders the size tall.
    m_Screen.SetResolutionImmediate(960, 640, false, 60);
    EXPECT_EQ(640, m_Screen.GetWidth());
    m_Screen.SetScreenOrientation(ScreenManager::kLandscapeLeft);
    EXPECT_EQ(960, m_Screen.GetWidth());
    EXPECT_EQ(640, m_Screen.GetHeight());
    ExpectStoredSize(960, 640);

    // An empty store makes any later write visible: if orientation 6 or the repeated landscape
    // saved a size, HasKey would find it.
    SetStandardUserDefaultsPath(m_Folder.File("untouched"));
    m_Screen.SetScreenOrientation(6);
    m_Screen.SetScreenOrientation(ScreenManager::kLandscapeLeft);
    EXPECT_EQ(ScreenManager::kLandscapeLeft, m_Screen.GetScreenOrientation());
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    // The refresh rate given with the first resolution outlasts the rotation and the two ignored
    // calls.
    EXPECT_EQ(60, m_Screen.GetCurrentResolution().refreshRate);
}

TEST_F(ScreenManagerIPhoneTest, SleepTimeoutMapsOntoTheIdleTimer)
{
    struct Case { int set; int readBack; bool idleTimerDisabled; };
    // -1 disables the idle timer and reads back as -1. The other settings leave the timer running
    // and read back as 15, whatever number was given: 30 and 0 both become 15.
    const Case cases[] = {{30, 15, false}, {-1, -1, true}, {0, 15, false}, {15, 15, false}};
    for (const Case& c : cases)
    {
        m_Screen.SetScreenTimeout(c.set);
        EXPECT_EQ(c.readBack, m_Screen.GetScreenTimeout()) << c.set;
        EXPECT_EQ(c.idleTimerDisabled, PlatformIsIdleTimerDisabled()) << c.set;
    }
}

TEST(ScreenManagerTest, RequestsWaitForUpdate)
{
    typedef RecordingScreenManager::Call Call;
    RecordingScreenManager screen;
    screen.SetScreenSize(320, 480);

    // A request missing a side never applies and stays pending.
    screen.RequestResolution(-1, 480, false, 60);
    screen.Update();
    // The two halves must not be merged: a height of 480 from the first request and a width of 800
    // from this one do not make a size.
    screen.RequestResolution(800, -1, false, 60);
    screen.Update();
    EXPECT_TRUE(screen.calls.empty());

    // Of two requests in a frame only the last applies, once.
    screen.RequestResolution(800, 600, false, 60);
    screen.RequestResolution(1024, 768, true, 75);
    EXPECT_TRUE(screen.calls.empty());
    screen.Update();
    // The second Update shows that the request was used up; a request still pending would add a
    // second entry.
    screen.Update();
    EXPECT_EQ((std::vector<Call>{{1024, 768, true, 75}}), screen.calls);

    // A full-screen request equal to the state changes nothing and is cleared; a different one resizes in place.
    screen.calls.clear();
    screen.RequestFullScreen(0);
    screen.Update();
    EXPECT_TRUE(screen.calls.empty());
    screen.SetFullScreenState(false);
    screen.RequestFullScreen(1);
    screen.Update();
    // The recorder leaves the state at false, so a request that was not cleared would still differ
    // from it and fire again here.
    screen.Update();
    // 320 x 480 is the size set at the start, and a full-screen request passes 0 as refresh rate.
    EXPECT_EQ((std::vector<Call>{{320, 480, true, 0}}), screen.calls);
}

TEST(ScreenManagerTest, CursorLockAndOrientationMask)
{
    RecordingScreenManager screen;
    // Allowing the lock does not lock the cursor. Disallowing it calls SetLockCursor(false) each
    // time, even when it was already disallowed, hence two entries.
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.lockCalls.empty());
    screen.SetAllowCursorLock(false);
    screen.SetAllowCursorLock(false);
    EXPECT_EQ((std::vector<bool>{false, false}), screen.lockCalls);
    EXPECT_FALSE(screen.GetAllowCursorLock());

    // The flag adds or removes bits and leaves the others alone: 1 | 8 is 9, adding 2 gives 11,
    // and removing 1 leaves 10, which is 2 | 8.
    screen.SetAllowedOrientation(1 | 8, true);
    screen.SetAllowedOrientation(2, true);
    screen.SetAllowedOrientation(1, false);
    EXPECT_EQ(2 | 8, screen.GetAllowedOrientations());
    // Editing the mask turns nothing: the orientation is still portrait even though bit 1 was just
    // removed, and no orientation is requested.
    EXPECT_EQ(ScreenManager::kPortrait, screen.GetScreenOrientation());
    EXPECT_EQ(0, screen.GetRequestedOrientation());
}
