/*
 * Checks the order and the conditions of the steps in one player frame. The fixture starts a
 * recording player and runs three frames, so the tests see settled frames; the test of the very
 * first frame sets its player up by hand instead. Time moves on a virtual clock, which lets a test
 * decide exactly how much is due. Most checks compare the shared trace, either whole or filtered
 * by prefix, after one call of the loop.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/ScriptMessageQueue.h"
#include "Support/LogCapture.h"

namespace
{
const uint64_t kTicksPerSecond = 1000000000ull;

// Each test starts its own player: ctest runs every test in a process of its own,
// and the managed runtime starts once per process.
class PlayerLoopTest : public ::testing::Test
{
protected:
    // The first frame draws twice, so the warm-up keeps that special case out of the traces.
    void SetUp() override { StartRecordingPlayer(m_Bundle, 3); }

    // The product is truncated to whole ticks: 0.001 seconds gives 1000000.
    static void AdvanceClock(double seconds) { PlatformAdvanceVirtualClock(uint64_t(seconds * kTicksPerSecond)); }

    TestBundle m_Bundle{true, RequiredManagers()};
};

// Prefixes for TraceOf; the order found comes from the trace and not from these lists.
const std::vector<std::string> kDeviceSteps = {"BeginFrame", "EndFrame", "PresentFrame"};
const std::vector<std::string> kFixedSteps = {"Physics.ResetInterpolatedPoses", "Audio.FixedUpdate", "Behaviour.FixedUpdate", "Physics.FixedUpdate"};
}

TEST(PlayerFirstFrameTest, IsPresentedAtOnceAndDrawnAgain)
{
    PlatformUseVirtualClock(true);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    TestBundle bundle(true, RequiredManagers());
    StartPlayerOn(bundle);
    // Drops what start-up recorded, leaving the frames alone to be compared.
    PlayerTrace().clear();

    PlayerLoop();
    // The first loop call draws, presents at once and draws again. That second drawing is what the
    // next call presents, so from then on each call begins with PresentFrame.
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame", "BeginFrame", "EndFrame"}), TraceOf(kDeviceSteps));
    PlayerTrace().clear();
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"PresentFrame", "BeginFrame", "EndFrame"}), TraceOf(kDeviceSteps));
    EXPECT_EQ(2, GetPlayerFrameCount());
}

TEST_F(PlayerLoopTest, StepsRunInTheirOrder)
{
    PlayerLoop();
    // PresentFrame leads because it shows what the previous frame drew. No fixed step is listed,
    // as the clock has not been moved far enough for one to be due.
    const std::vector<std::string> expected = {
        "PresentFrame", "BeginFrame", "WebStreams.UpdateAllWebStreams", "Scene.UpdateRendererRecords",
        "Graphics.UpdateRenderBuffers", "GUI.EvictUnusedTextMeshGenerators", "Physics.InterpolateRigidbodies",
        "GUI.ProcessQueuedEvents", "Navigation.UpdateNavMeshCrowd", "Behaviour.Update", "Animation.UpdateAnimations",
        "Physics.UpdateCharacterControllers", "Network.NetworkUpdate", "MasterServer.NetworkUpdate",
        "Renderers.UpdateParticleSystems", "Behaviour.LateUpdate", "Audio.Update", "Renderers.UpdateParticleEmitters",
        "Physics.LateUpdateCloth", "Renderers.UpdateAllPendingRenderers", "Renderers.SkinAllForFrame",
        "Graphics.UpdateVideoTextures", "GUI.Repaint", "Scene.ReleaseFrameRecords", "EndFrame",
        "Social.DeliverQueuedSocialCallback",
    };
    EXPECT_EQ(expected, PlayerTrace());
}

TEST_F(PlayerLoopTest, FixedStepsRunOnlyWhenDueWithOnePoseResetBeforeTheFirst)
{
    // With the default fixed step of 0.02 seconds, 0.1 seconds is worth five steps. The test asks
    // for two or more, enough to show that the pose reset is not repeated for each step.
    AdvanceClock(0.1);
    PlayerLoop();
    const std::vector<std::string> fixed = TraceOf(kFixedSteps);
    ASSERT_GE(CountInTrace("Behaviour.FixedUpdate"), 2);
    EXPECT_EQ(1, CountInTrace("Physics.ResetInterpolatedPoses"));
    // TraceOf keeps the recorded order, so the front entry is the first fixed step to have run.
    EXPECT_EQ("Physics.ResetInterpolatedPoses", fixed.front());
    EXPECT_EQ(CountInTrace("Behaviour.FixedUpdate"), CountInTrace("Physics.FixedUpdate"));

    // The next frame is a millisecond later: no step is due, not even the pose reset.
    PlayerTrace().clear();
    PlayerLoop();
    EXPECT_TRUE(TraceOf(kFixedSteps).empty());
    EXPECT_EQ(1, CountInTrace("Behaviour.Update"));
}

TEST_F(PlayerLoopTest, TimeScaleZeroSimulatesZeroTimeAndRunsNoFixedStep)
{
    GetTimeManager().SetTimeScale(0.0F);
    for (int frame = 0; frame < 3; ++frame)
    {
        // Real time still moves on; with a scale of zero none of it may count towards a fixed
        // step.
        AdvanceClock(0.1);
        PlayerLoop();
    }
    // One call for each of the three frames.
    EXPECT_EQ(3, CountInTrace("Physics.SimulateZeroTime"));
    EXPECT_TRUE(TraceOf(kFixedSteps).empty());
}

TEST_F(PlayerLoopTest, LostDeviceSkipsDrawingButDeliversQueuedMessages)
{
    LogCapture log;
    GetRecordingDevice()->valid = false;
    // Queued from another thread as a plug-in would do it; the join makes sure the message is in
    // the queue before it is counted.
    std::thread([] { QueueScriptMessage("Nobody", "Hello", "from a plug-in thread"); }).join();
    ASSERT_EQ(1u, GetScriptMessageQueue().GetCount());

    PlayerLoop();
    // The queue is emptied although nobody is named to receive the message and nothing is drawn.
    EXPECT_EQ(0u, GetScriptMessageQueue().GetCount());
    EXPECT_EQ(1, log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    EXPECT_EQ(1, CountInTrace("HandleInvalidState"));
    for (const char* skipped : {"GUI.Repaint", "Renderers.SkinAllForFrame", "Physics.LateUpdateCloth", "Graphics.UpdateVideoTextures", "Scene.ReleaseFrameRecords"})
        EXPECT_EQ(0, CountInTrace(skipped)) << skipped;
    // The pending renderer update and EndFrame are still part of a frame that is not drawn.
    EXPECT_EQ(1, CountInTrace("Renderers.UpdateAllPendingRenderers"));
    EXPECT_EQ(1, CountInTrace("EndFrame"));
}

TEST_F(PlayerLoopTest, RecursionIsRefusedAndTheOuterFrameCompletes)
{
    LogCapture log;
    // The inner call returns true without running a frame; if it ran one, the update would call
    // the loop again and again.
    PlayerTests::RecordingBehaviour::onUpdate = [] { EXPECT_TRUE(PlayerLoop()); };
    PlayerLoop();
    PlayerTests::RecordingBehaviour::onUpdate = nullptr;
    EXPECT_EQ(1, log.Count("PlayerLoop called recursively!"));
    EXPECT_EQ(1, CountInTrace("Behaviour.Update"));
    EXPECT_EQ(1, CountInTrace("Behaviour.LateUpdate"));
    EXPECT_EQ(1, CountInTrace("EndFrame"));
    EXPECT_EQ(1, CountInTrace("Social.DeliverQueuedSocialCallback"));
    PlayerTrace().clear();
    // A second frame shows that the refusal does not stay in force after the outer frame.
    PlayerLoop();
    EXPECT_EQ(1, CountInTrace("Behaviour.Update"));
}

TEST_F(PlayerLoopTest, InputAxesResetOnlyInTheFrameATextFieldTakesFocus)
{
    // A const int with a constant value can be used in the lambda without a capture, which keeps
    // the hook simple.
    const int keyA = 97;
    // The key is pressed anew in every update, so a frame's result does not depend on a reset in
    // the frame before.
    PlayerTests::RecordingBehaviour::onUpdate = [] { GetInputManager().SetKeyState(keyA, true); };
    // Focus: none, taken this frame, already held.
    struct Frame { bool focused; bool keyStillHeld; };
    // The rows run in sequence and build on each other. The second goes from unfocused to focused
    // and loses the key; the third is focused too, but keeps it because the focus is not new.
    const Frame frames[] = {{false, true}, {true, false}, {true, true}, {false, true}};
    for (const Frame& frame : frames)
    {
        // The recorder passes this on to the input manager both when it processes events and when
        // it repaints.
        GetRecordingNeighbours().textFieldFocused = frame.focused;
        PlayerLoop();
        EXPECT_EQ(frame.keyStillHeld, GetInputManager().GetKeyHeldOrDown(keyA)) << "focused " << frame.focused;
    }
    PlayerTests::RecordingBehaviour::onUpdate = nullptr;
    GetRecordingNeighbours().textFieldFocused = false;
}

TEST_F(PlayerLoopTest, FrameRateLimitWaitsOnTheEngineClock)
{
    // The target rate reaches the shell's frame timer; the limiter's waits move the
    // virtual clock, so a limited rate is reached without sleeping. Each frame's
    // work takes a millisecond; the limiter waits out the rest of the frame time.
    // The quality level's vertical sync, when on, divides the screen's 60 Hz instead.
    struct Case { int vSyncCount; int targetFrameRate; int rate; };
    // A sync count of 2 gives 60 / 2 = 30 frames a second. A count of 1 gives 60 and overrides the
    // target of 20, which applies only in the first case.
    const Case cases[] = {{0, 20, 20}, {2, -1, 30}, {1, 20, 60}};
    QualitySettings& quality = GetQualitySettings();
    for (const Case& c : cases)
    {
        quality.GetLevels()[size_t(quality.GetCurrentIndex())].vSyncCount = c.vSyncCount;
        SetTargetFrameRate(c.targetFrameRate);
        EXPECT_EQ("SetDisplayLinkFrameInterval " + std::to_string(c.targetFrameRate), TraceOf({"SetDisplayLinkFrameInterval"}).back());
        // One frame runs under the new settings before timing starts, so a wait belonging to the
        // previous case is not measured.
        AdvanceClock(0.001);
        PlayerLoop();
        const double start = GetTimeSinceStartup();
        const int frames = 10;
        for (int frame = 0; frame < frames; ++frame)
        {
            AdvanceClock(0.001);
            PlayerLoop();
        }
        // Each frame is expected 0.0001 seconds short of its nominal time: at 20 a second, ten
        // frames take 10 * (0.05 - 0.0001) = 0.499 seconds.
        EXPECT_NEAR(frames * (1.0 / c.rate - 0.0001), GetTimeSinceStartup() - start, 1e-6) << c.rate;
    }
}
