/*
 * Checks how the player pauses, refuses to quit, and shuts down. Each test starts a recording
 * player on a fresh bundle, runs one frame and then compares the shared trace with the calls it
 * expects. The recording behaviour supplies the application messages and can cancel a quit or ask
 * for one, through static hooks that a test has to put back. The shutdown test adds an operation
 * on the loading thread, so that the quit has unfinished work to wait for.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
class PlayerLifeCycleTest : public ::testing::Test
{
protected:
    // One warm-up frame gets the first frame out of the way, and the trace is cleared after it.
    void SetUp() override { StartRecordingPlayer(m_Bundle, 1); }

    TestBundle m_Bundle{true, RequiredManagers()};
};

// Atomic because the loading thread sets them while the test's thread reads them.
std::atomic<bool> s_PreloadStarted{false};
std::atomic<bool> s_PreloadPerformed{false};

// Still working on the loading thread when the quit begins; the quit serves its
// main-thread step, which writes the trace (the trace belongs to the main thread).
class SlowOperation : public PreloadManagerOperation
{
public:
    void Perform() override
    {
        s_PreloadStarted = true;
        // Fifty milliseconds keep the operation busy while the test builds its hierarchy and asks
        // to quit.
        ThreadSleep(0.05);
        s_PreloadPerformed = true;
    }
    // Without this the quit would have no main-thread step to serve, and the trace entry would be
    // missing.
    bool HasIntegrateMainThread() const override { return true; }
    void IntegrateMainThread() override
    {
        PlayerTrace().push_back("preload operation performed");
        m_Done = true;
    }
};
}

TEST_F(PlayerLifeCycleTest, PauseRequests)
{
    // From running: the requested states, then the state and the messages sent.
    struct Case { std::vector<int> requests; int state; std::vector<std::string> messages; };
    // A request for 1 does not lower state 2: {2, 1} ends in 2 with a single message. State 1 is
    // entered silently, yet leaving it for 0 still sends "OnApplicationPause false".
    const Case cases[] = {
        {{2, 2}, 2, {"OnApplicationPause true"}},
        {{2, 1}, 2, {"OnApplicationPause true"}},
        {{1}, 1, {}},
        {{1, 0}, 0, {"OnApplicationPause false"}},
        {{2, 0}, 0, {"OnApplicationPause true", "OnApplicationPause false"}},
        {{0}, 0, {}},
    };
    for (const Case& c : cases)
    {
        // Going back to running can itself send a message, so the trace is cleared after it and
        // not before.
        SetPlayerPause(kPlayerRunning);
        PlayerTrace().clear();
        for (int request : c.requests)
            SetPlayerPause(request);
        EXPECT_EQ(c.state, GetPlayerPause()) << c.requests.size();
        EXPECT_EQ(c.messages, TraceOf({"OnApplicationPause"})) << c.requests.size();
    }
}

TEST_F(PlayerLifeCycleTest, NoFrameRunsWhilePaused)
{
    PlayerPause(true);
    EXPECT_EQ((std::vector<std::string>{"Audio.SetPause true", "OnApplicationPause true"}), PlayerTrace());
    // Cleared so that an empty trace below proves that neither input nor frame did anything.
    PlayerTrace().clear();
    PlayerUpdateInput();
    PlayerRunFrame();
    EXPECT_TRUE(PlayerTrace().empty());
    PlayerPause(false);
    PlayerRunFrame();
    EXPECT_EQ(1, CountInTrace("Behaviour.Update"));
}

TEST_F(PlayerLifeCycleTest, OnlyAnUnforcedQuitCanBeCancelled)
{
    // The behaviour's quit handler answers by setting the should-quit flag back to false.
    PlayerTests::RecordingBehaviour::cancelQuit = true;
    EXPECT_FALSE(PlayerCleanup(true, false));
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
    EXPECT_EQ(1, CountInTrace("OnApplicationQuit"));
    // No network reset means that the quit stopped before the teardown began.
    EXPECT_EQ(0, CountInTrace("Network.ResetNetworkState"));
    PlayerTrace().clear();
    PlayerRunFrame();
    EXPECT_EQ(1, CountInTrace("Behaviour.Update"));

    // The handler still tries to cancel, but the second argument forces the quit through and the
    // behaviour is destroyed.
    EXPECT_TRUE(PlayerCleanup(true, true));
    EXPECT_EQ(kPlayerPausedByApplication, GetPlayerPause());
    EXPECT_EQ(1, CountInTrace("destroy RecordingBehaviour"));
    // The flag is static and would otherwise outlive this test.
    PlayerTests::RecordingBehaviour::cancelQuit = false;
}

TEST_F(PlayerLifeCycleTest, ShutdownJoinsTheLoadingThreadThenDestroysInOrder)
{
    SlowOperation* operation = new SlowOperation();
    GetPreloadManager().AddToQueue(operation);
    // The test gives up its own reference once the operation is queued.
    operation->Release();
    // Quitting before the operation has started would not show that the quit waits for running
    // work.
    while (!s_PreloadStarted)
        ThreadSleep(0.001);
    // A hierarchy goes as a whole.
    Corvid::GameObject* parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    Corvid::GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    ASSERT_TRUE(child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>()));

    EXPECT_TRUE(PlayerQuit());
    // Set at the end of the sleep, so the quit cannot have returned before the work was finished.
    EXPECT_TRUE(s_PreloadPerformed);
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
    // The operation's entry stands before "destroy RecordingBehaviour": loading is finished before
    // objects go. The managers follow, and the GUI and device helpers come last.
    const std::vector<std::string> expected = {
        "OnApplicationQuit", "Graphics.StopVideoTextures", "Network.ResetNetworkState", "MasterServer.ResetNetworkState",
        "preload operation performed", "FinishRendering", "GUI.ClearTextMeshGenerators", "destroy RecordingBehaviour",
        "Renderers.DestroyPlaceholderTransform", "GUI.ClearTextMeshGenerators", "Graphics.ReleaseAllTemporaryTextures",
        "Shaders.ClearGrabTextureCache", "destroy MasterServerInterface", "destroy NetworkManager", "destroy PhysicsManager",
        "Shaders.ReleaseMaterialSharedStates", "Screenshots.JoinScreenshotWriter", "Shaders.DeleteDefaultShader",
        "Graphics.DeleteRenderBufferManager", "GUI.DeleteGUIManager", "GUI.DeleteGUIClipStack",
    };
    // The built-in textures leave the device among the other objects; their count is not the point here.
    std::vector<std::string> trace = PlayerTrace();
    // Works on a copy, leaving the shared trace whole.
    trace.erase(std::remove(trace.begin(), trace.end(), "DeleteTexture"), trace.end());
    EXPECT_EQ(expected, trace);
    EXPECT_EQ(nullptr, GetManagerByIndex(kManagerPlayerSettings));
}

TEST_F(PlayerLifeCycleTest, AQuitAskedForDuringAFrameEndsTheProcessAfterIt)
{
    // This style runs the death test in a freshly executed process, which suits a player that
    // already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlayerTests::RecordingBehaviour::onUpdate = [] {
        GetInputManager().SetShouldQuit(true);
        // EXPECT_EXIT matches text on standard error, so this line proves that the update ran
        // before the process ended.
        fprintf(stderr, "quit requested\n");
    };
    EXPECT_EXIT(PlayerRunFrame(), ::testing::ExitedWithCode(0), "quit requested");
    PlayerTests::RecordingBehaviour::onUpdate = nullptr;
}
