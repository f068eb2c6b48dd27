#include <gtest/gtest.h>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
const uint64_t kTicksPerSecond = 1000000000ull;

void AdvanceClock(double seconds)
{
    PlatformAdvanceVirtualClock(uint64_t(seconds * kTicksPerSecond));
}

// A long clip whose x is its time.
AnimationClip* MakeRampClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    Vector3Curve track;
    const AnimationCurveVec3::Keyframe keys[] = {
        AnimationCurveVec3::Keyframe(0.0F, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)),
        AnimationCurveVec3::Keyframe(100.0F, Vector3f(100, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)),
    };
    track.curve.SetKeys(keys, 2);
    clip->GetPositionCurves().push_back(track);
    clip->SetName("ramp");
    clip->WakeUp(kWakeUpCreatedByCode);
    return clip;
}

// A game object playing the clip from now, per frame or per fixed step.
Animation& PlayOn(const char* name, AnimationClip& clip, bool animatePhysics)
{
    Corvid::GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "Animation", nullptr);
    Animation& animation = *gameObject->QueryComponent<Animation>();
    animation.SetAnimatePhysics(animatePhysics);
    animation.SetClips({PPtr<AnimationClip>(&clip)});
    animation.Play(*animation.GetStateAt(0), Animation::kStopSameLayer);
    return animation;
}

float XOf(Animation& animation)
{
    return animation.GetGameObject().QueryComponent<Transform>()->GetLocalPosition().x;
}
}

// The player makes the animation manager in code (the level has none) and its loop drives the
// per-frame list once a frame and the fixed-step list in each fixed step, at that step's time.
TEST(AnimationPlayTest, ThePlayerLoopAnimatesPerFrameAndPerFixedStep)
{
    PlatformUseVirtualClock(true);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    PlayerNeighbours neighbours = GetRecordingNeighbours().All();
    neighbours.animation = nullptr;  // the engine's own
    SetPlayerNeighbours(&neighbours);
    TestBundle bundle(true, RequiredManagers());
    StartPlayerOn(bundle);
    ASSERT_NE(GetAnimationManagerPtr(), nullptr);
    TimeManager& time = GetTimeManager();
    time.SetFixedDeltaTime(0.02F);
    for (int frame = 0; frame < 3; ++frame)
    {
        AdvanceClock(0.001);
        PlayerLoop();
    }

    AnimationClip* clip = MakeRampClip();
    Animation& perFrame = PlayOn("PerFrame", *clip, false);
    Animation& physics = PlayOn("Physics", *clip, true);
    const double start = time.GetCurTime();
    const double fixedStart = time.GetFixedTime().m_CurrentTime;

    AdvanceClock(0.061);  // three fixed steps are due
    PlayerLoop();
    const double frameTime = time.GetCurTime();
    EXPECT_NEAR(XOf(perFrame), frameTime - start, 1e-4);
    EXPECT_NEAR(XOf(physics), time.GetFixedTime().m_CurrentTime - start, 1e-4);
    EXPECT_NEAR(time.GetFixedTime().m_CurrentTime - fixedStart, 0.06, 1e-4);
    EXPECT_LT(XOf(physics), XOf(perFrame));  // never moved by the frame's pass

    // Short frames: the physics animation moves only in those with a fixed step, to its time.
    int framesWithoutStep = 0;
    for (int frame = 0; frame < 10; ++frame)
    {
        const float physicsBefore = XOf(physics);
        const double fixedBefore = time.GetFixedTime().m_CurrentTime;
        AdvanceClock(0.004);
        PlayerLoop();
        EXPECT_NEAR(XOf(perFrame), time.GetCurTime() - start, 1e-4) << frame;
        EXPECT_NEAR(XOf(physics), time.GetFixedTime().m_CurrentTime - start, 1e-4) << frame;
        if (time.GetFixedTime().m_CurrentTime == fixedBefore)
        {
            ++framesWithoutStep;
            EXPECT_FLOAT_EQ(XOf(physics), physicsBefore) << frame;
        }
    }
    EXPECT_GT(framesWithoutStep, 0);
}
