/*
 * Runs animation components in a small world under a clock that the tests set by hand. The fixture
 * installs the managers and callbacks and builds a runner with a child body; a test then makes
 * clips that move the body's x by one unit per second, attaches an animation and steps it with
 * Frame. The body's x therefore tells which time was sampled and whether a pose was written at
 * all. States are made from the clip list on demand, and having some is a condition for being in a
 * manager's update list.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Support/LogCapture.h"
#include "Tests/Support/RendererWorld.h"

#include <gmock/gmock.h>

#include <functional>

using testing::HasSubstr;

namespace
{
typedef AnimationCurveVec3::Keyframe VecKey;

// x goes from 0 to the clip's length over it.
Vector3Curve Ramp(const char* path, float length)
{
    // Both slopes are 1, matching the rise over the run, so the curve is a straight line and x
    // equals the clip time.
    return VectorTrack(path, {VecKey(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)), VecKey(length, Vector3f(length, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0))});
}

// Records each firing; a test may act as the handler.
std::function<void(AnimationEvent&, AnimationState&)> s_Handler;
// Runs in the middle of the update pass, so a handler can change components while the manager is
// still walking its list.
bool CallHandler(AnimationEvent& event, AnimationState& state, Corvid::Component*)
{
    if (s_Handler)
        s_Handler(event, state);
    return true;
}

// A game object "runner" with a child "body", an animation on the runner, and the time,
// notification and animation managers in their slots.
class AnimationComponent : public testing::Test
{
protected:
    AnimationComponent()
        : time(kMemBaseObject, kCreationModeNormal), notifications(kMemBaseObject, kCreationModeNormal), manager(kMemBaseObject, kCreationModeNormal)
    {
        SetManagerByIndex(kManagerTimeManager, &time);
        SetManagerByIndex(kManagerNotificationManager, &notifications);
        SetManagerByIndex(kManagerAnimationManager, &manager);
        // Lets a clip that wakes or goes tell the states using it.
        AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
        SetAnimationEventFiring(&CallHandler);
        time.SetTime(0.0);
        runner = world.MakeGameObject("runner").QueryComponent<Transform>();
        body = world.MakeGameObject("body").QueryComponent<Transform>();
        body->SetParent(runner);
    }
    ~AnimationComponent() override
    {
        // A handler may hold references to a test's local variables, which are gone by now.
        s_Handler = nullptr;
        SetAnimationEventFiring(nullptr);
        AnimationClip::SetClipChangedCallback(nullptr);
        // This body runs before the members are destroyed, so the slots are emptied while the
        // managers they name still exist.
        SetManagerByIndex(kManagerAnimationManager, nullptr);
        SetManagerByIndex(kManagerNotificationManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
    }

    // A clip moving the body's x from 0 to its length, woken as loading wakes it.
    AnimationClip& Clip(const char* name, float length, int wrapMode = 0)
    {
        // The list owns the clips through handles, so the returned reference stays good when the
        // list grows.
        clips.push_back(MakeClip(name));
        AnimationClip& clip = *clips.back();
        clip.GetPositionCurves().push_back(Ramp("body", length));
        clip.SetWrapMode(wrapMode);
        // Comes last because waking works out the range from the keys. A test that adds to the
        // clip afterwards has to wake it again.
        clip.WakeUp(kWakeUpCreatedByCode);
        return clip;
    }

    // An animation on the runner with the clips, not playing anything by itself.
    Animation& Animate(std::vector<AnimationClip*> list, AnimationClip* defaultClip = nullptr, bool playAutomatically = false)
    {
        // The component is fully configured before it is attached and woken, since waking may
        // already start the default clip. It stays with the runner afterwards, and several calls
        // put several animations on the same object.
        Animation* animation = static_cast<Animation*>(CreateObjectOfClass(kClassIDAnimation, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        std::vector<PPtr<AnimationClip>> references;
        for (AnimationClip* clip : list)
            references.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(references);
        animation->SetClip(defaultClip);
        animation->SetPlayAutomatically(playAutomatically);
        runner->GetGameObject().AttachComponent(*animation);
        animation->WakeUp(kWakeUpCreatedByCode);
        return *animation;
    }

    // Moves the clock on and runs the per-frame pass.
    void Frame(double at)
    {
        // The clock is set first because the pass reads it. Times are absolute seconds, not steps.
        time.SetTime(at);
        manager.UpdateAnimations();
    }

    float BodyX() const { return body->GetLocalPosition().x; }

    // Members are destroyed in reverse order: the world first, then the clips, then the managers.
    TimeManager time;
    NotificationManager notifications;
    AnimationManager manager;
    std::vector<ClipHandle> clips;  // outlive the world, whose states name them
    RendererWorld world;
    Transform* runner;
    Transform* body;
};
}

TEST_F(AnimationComponent, StatesAreMadeOncePerLiveClipWithTheComponentsWrapModeAsFallback)
{
    AnimationClip& walk = Clip("walk", 1.0F);
    AnimationClip& run = Clip("run", 1.0F, AnimationState::kWrapPingPong);
    ClipHandle gone = MakeClip("gone");
    AnimationClip* missing = gone.get();
    Animation& animation = Animate({&walk, missing, &run});
    gone.reset();  // the reference resolves to nothing now
    animation.SetWrapMode(AnimationState::kWrapLoop);
    // The dead reference in the middle leaves no gap, so run is state 1.
    ASSERT_EQ(animation.GetStateCount(), 2);
    EXPECT_EQ(animation.GetStateAt(0)->GetName(), "walk");
    // walk was made with wrap mode 0 and takes the component's loop, while run keeps its own
    // ping-pong.
    EXPECT_EQ(animation.GetStateAt(0)->GetWrapMode(), AnimationState::kWrapLoop);
    EXPECT_EQ(animation.GetStateAt(1)->GetWrapMode(), AnimationState::kWrapPingPong);
    EXPECT_EQ(animation.FindStateByClip(&run), animation.GetStateAt(1));
    // An index past the end gives null rather than failing.
    EXPECT_EQ(animation.GetStateAt(2), nullptr);
    EXPECT_TRUE(animation.IsInUpdateList());  // states made: it has something to animate
}

TEST_F(AnimationComponent, PlayAndCrossFadeStopOrFadeTheOtherStatesOfTheLayer)
{
    AnimationClip& a = Clip("a", 4.0F);
    AnimationClip& b = Clip("b", 4.0F);
    AnimationClip& c = Clip("c", 4.0F);
    Animation& animation = Animate({&a, &b, &c});
    AnimationState& sa = *animation.FindStateByClip(&a);
    AnimationState& sb = *animation.FindStateByClip(&b);
    AnimationState& sc = *animation.FindStateByClip(&c);
    // On its own layer, c must be untouched by plays that stop the same layer.
    sc.SetLayer(1);

    animation.Play(sb, Animation::kStopSameLayer);
    animation.Play(sc, Animation::kStopSameLayer);
    animation.Play(sa, Animation::kStopSameLayer);  // fade 0: b stops at once
    EXPECT_TRUE(sa.IsEnabled());
    EXPECT_FLOAT_EQ(sa.GetWeight(), 1.0F);
    EXPECT_FALSE(sb.IsEnabled());
    EXPECT_FLOAT_EQ(sb.GetWeight(), 0.0F);
    EXPECT_TRUE(sc.IsEnabled());  // another layer

    animation.CrossFade(sb, 0.5F, Animation::kStopSameLayer, true);
    Frame(0.25);
    // Half of the 0.5 second fade has passed, so the rising and the falling weight meet at 0.5.
    EXPECT_NEAR(sb.GetWeight(), 0.5F, 1e-4F);
    EXPECT_NEAR(sa.GetWeight(), 0.5F, 1e-4F);
    Frame(0.6);
    EXPECT_FLOAT_EQ(sb.GetWeight(), 1.0F);
    EXPECT_FALSE(sa.IsEnabled());  // faded out and stopped

    // Unlike the calls above, this one reaches across layers, so c stops as well.
    animation.Play(sa, Animation::kStopAll);
    EXPECT_FALSE(sb.IsEnabled());
    EXPECT_FALSE(sc.IsEnabled());
}

TEST_F(AnimationComponent, AStateOfAnotherComponentIsReportedAfterTheFades)
{
    AnimationClip& a = Clip("a", 1.0F);
    Animation& animation = Animate({&a});
    AnimationState& own = *animation.GetStateAt(0);
    animation.Play(own, Animation::kStopSameLayer);
    // Built from the same clip, so its state has the same name; what makes it foreign is the
    // component it belongs to.
    Animation& other = Animate({&a});
    AnimationState& foreign = *other.GetStateAt(0);

    LogCapture log;
    animation.CrossFade(foreign, 0.5F, Animation::kStopSameLayer, true);
    EXPECT_TRUE(own.IsFading());  // the layer fades out all the same
    // Nothing is queued, so there is no clone to return; the failed call adds the second log
    // entry.
    EXPECT_EQ(animation.QueueCrossFade(foreign, 0.0F, false, Animation::kStopSameLayer), nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message,
              "The animation state a could not be played because it is not attached to the animation component!\n"
              "You have to provide an animation state that is attached to the same animation component.");
    EXPECT_EQ(log.Entries()[0].instanceID, animation.GetInstanceID());
}

TEST_F(AnimationComponent, AQueuedCloneStartsAtTheEndWritesItsLastPoseAndGoesTheUpdateAfter)
{
    AnimationClip& once = Clip("once", 1.0F, AnimationState::kWrapOnce);
    AnimationClip& next = Clip("next", 2.0F, AnimationState::kWrapOnce);
    Animation& animation = Animate({&once, &next});
    animation.Play(*animation.FindStateByClip(&once), Animation::kStopSameLayer);
    // A queued play leaves the original state alone and adds a clone of it, which brings the count
    // from two to three.
    animation.Play(*animation.FindStateByClip(&next), Animation::kQueuedPlay);
    ASSERT_EQ(animation.GetStateCount(), 3);
    AnimationState* clone = animation.GetStates().back();
    EXPECT_EQ(clone->GetName(), "next - Queued Clone");
    EXPECT_EQ(clone->GetParentName(), "next");
    EXPECT_FALSE(clone->IsEnabled());

    Frame(0.5);
    EXPECT_NEAR(BodyX(), 0.5F, 1e-4F);
    EXPECT_FALSE(clone->IsEnabled());
    Frame(1.0);  // the first clip reaches its end: the clone starts
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_EQ(animation.GetQueuedCount(), 0u);
    // The clone started at 1.0, so this is one second into it and x is 1 again.
    Frame(2.0);
    EXPECT_NEAR(BodyX(), 1.0F, 1e-4F);
    Frame(3.5);  // the clone stops past its end: its last pose is written once more
    // 3.5 - 1.0 = 2.5 lies past the clip's length of 2, so the pose is taken at the end and x is
    // 2, not 2.5.
    EXPECT_NEAR(BodyX(), 2.0F, 1e-4F);
    EXPECT_EQ(animation.GetStateCount(), 3);
    // A value no clip here produces: if the update that deletes the clone wrote a pose, the 9
    // would be lost.
    body->SetLocalPosition(Vector3f(9, 0, 0));
    Frame(3.6);
    EXPECT_EQ(animation.GetStateCount(), 2);  // gone one update later, with nothing written
    EXPECT_FLOAT_EQ(BodyX(), 9.0F);
}

TEST_F(AnimationComponent, AQueuedCloneBehindALoopWaitsAndACrossFadeClearsIt)
{
    AnimationClip& loop = Clip("loop", 1.0F, AnimationState::kWrapLoop);
    AnimationClip& next = Clip("next", 1.0F);
    Animation& animation = Animate({&loop, &next});
    animation.Play(*animation.FindStateByClip(&loop), Animation::kStopSameLayer);
    // The clone waits for the playing state to end, which a looping state does not do.
    AnimationState* clone = animation.QueueCrossFade(*animation.FindStateByClip(&next), 0.2F, false, Animation::kStopSameLayer);
    ASSERT_NE(clone, nullptr);
    // Nine updates, from 0.5 to 4.5, carry the one-second loop past its end several times.
    for (double t = 0.5; t < 5.0; t += 0.5)
        Frame(t);
    EXPECT_FALSE(clone->IsEnabled());
    EXPECT_EQ(animation.GetQueuedCount(), 1u);

    animation.CrossFade(*animation.FindStateByClip(&next), 0.0F, Animation::kStopSameLayer, true);
    // The queue is emptied at once, but the clone itself goes in the next update.
    EXPECT_EQ(animation.GetQueuedCount(), 0u);
    Frame(5.5);
    EXPECT_EQ(animation.GetStateCount(), 2);  // the unplayed clone was deleted
}

TEST_F(AnimationComponent, AClipReachingItsEndAloneStillWritesItsEndPose)
{
    AnimationClip& once = Clip("once", 1.0F, AnimationState::kWrapOnce);
    Animation& animation = Animate({&once});
    animation.Play(*animation.GetStateAt(0), Animation::kStopSameLayer);
    Frame(0.5);
    // Jumps from 0.5 straight past the end at 1.0. The state stops in this same update, and
    // without a last write the body would stay at 0.5.
    Frame(1.5);
    EXPECT_FALSE(animation.GetStateAt(0)->IsEnabled());
    EXPECT_NEAR(BodyX(), 1.0F, 1e-4F);
}

TEST_F(AnimationComponent, TheDefaultClipPlaysOnCreationActivationAndLoadingButNotOnAPlainWakeUp)
{
    AnimationClip& idle = Clip("idle", 1.0F);
    AnimationClip& spare = Clip("spare", 1.0F);
    struct Case
    {
        int wakeUpMode;
        bool plays;
    };
    const Case cases[] = {
        {kWakeUpInactiveGameObject, false},
        {kWakeUpLoadedOnMainThread, true},
        {kWakeUpCreatedByCode, true},
        {kWakeUpActivated, true},
    };
    for (const Case& c : cases)
    {
        // Built with automatic play off, so that the wake-up inside Animate starts nothing and the
        // mode under test is the sole cause of what follows.
        Animation& animation = Animate({&idle}, &idle, false);
        animation.SetPlayAutomatically(true);
        animation.WakeUp(c.wakeUpMode);
        EXPECT_EQ(animation.GetStateAt(0)->IsEnabled(), c.plays) << c.wakeUpMode;
    }

    LogCapture log;
    // Having no default clip is an ordinary setup, so it returns false without a log entry.
    EXPECT_FALSE(Animate({&idle}).PlayDefault(Animation::kStopSameLayer));  // no default clip: silent
    EXPECT_TRUE(log.Entries().empty());
    // Here a default clip is set but is not in the component's list, which is reported.
    EXPECT_FALSE(Animate({&idle}, &spare).PlayDefault(Animation::kStopSameLayer));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Default clip could not be found in attached animations list.");

    Animation& queued = Animate({&idle}, &idle);
    EXPECT_TRUE(queued.PlayDefault(Animation::kQueuedPlay));
    // The clone is made even though nothing is playing for it to wait on.
    EXPECT_EQ(queued.GetStateCount(), 2);  // a clone queued
}

TEST_F(AnimationComponent, OnlyComponentsWithSomethingToAnimateAreInTheirManagersList)
{
    AnimationClip& walk = Clip("walk", 1.0F);
    Animation& empty = Animate({});
    EXPECT_FALSE(empty.IsInUpdateList());
    Animation& animation = Animate({&walk});
    // Asking for the count makes the states, and with them the component joins the list.
    animation.GetStateCount();
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_EQ(manager.GetFrameList().First()->GetOwner(), &animation);
    animation.SetEnabled(false);
    EXPECT_FALSE(animation.IsInUpdateList());
    // Changed while the component is in no list; enabling it then picks the fixed-step list.
    animation.SetAnimatePhysics(true);
    animation.SetEnabled(true);
    EXPECT_EQ(manager.GetFixedStepList().First()->GetOwner(), &animation);
    animation.SetCullingType(Animation::kCullingByRenderers);
    // Membership is decided anew here. No renderer under the runner has been seen, so the
    // component is taken out.
    animation.JoinUpdateManager();
    EXPECT_FALSE(animation.IsInUpdateList());  // culling and not seen
}

TEST_F(AnimationComponent, AComponentThatDisablesItselfFromAnEventLeavesAndThePassGoesOn)
{
    AnimationClip& first = Clip("first", 1.0F);
    AnimationEvent event;
    // Lies between the start and the first frame at 0.5, so the event fires within that update.
    event.time = 0.25F;
    event.functionName = "Stop";
    first.GetEvents().push_back(event);
    // The event was added after the clip had been woken, so it is woken again to take it in.
    first.WakeUp(kWakeUpCreatedByCode);
    AnimationClip& second = Clip("second", 1.0F);
    Animation& disabling = Animate({&first});
    Corvid::GameObject& other = world.MakeGameObject("other");
    // Also called body, but under another object: a track's path is resolved below its own
    // component, so the two clips move different transforms.
    Transform* otherBody = world.MakeGameObject("body").QueryComponent<Transform>();
    otherBody->SetParent(other.QueryComponent<Transform>());
    Animation& later = world.AddComponent<Animation>(other);
    later.SetClips({PPtr<AnimationClip>(&second)});
    later.SetPlayAutomatically(false);
    disabling.Play(*disabling.GetStateAt(0), Animation::kStopSameLayer);
    later.Play(*later.GetStateAt(0), Animation::kStopSameLayer);
    // The component leaves the list the manager is walking at that very moment, so the walk must
    // not depend on the current node staying linked.
    s_Handler = [&](AnimationEvent&, AnimationState&) { disabling.SetEnabled(false); };

    Frame(0.5);
    EXPECT_FALSE(disabling.IsInUpdateList());
    EXPECT_NEAR(otherBody->GetLocalPosition().x, 0.5F, 1e-4F);  // the pass went on to it
    Frame(0.75);
    EXPECT_NEAR(otherBody->GetLocalPosition().x, 0.75F, 1e-4F);
}

TEST_F(AnimationComponent, StoredFieldsFollowTheirOrderByteForByte)
{
    Animation& animation = Animate({});
    animation.SetWrapMode(2);
    animation.SetAnimatePhysics(true);
    animation.SetCullingType(3);
    animation.SetUserAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    // Detached, so that the game object reference is stored as eight zero bytes. From here on the
    // test owns the component and destroys it itself.
    animation.GetGameObject().RemoveComponentAtIndex(animation.GetGameObject().IndexOfComponent(&animation));
    // The two flags are automatic play, off, and animate physics, on. Two padding bytes follow
    // them so that the culling type starts on a multiple of four.
    const Bytes expected = Concat({
        Bytes(8, 0), {1, 0, 0, 0},                             // game object, m_Enabled
        Bytes(8, 0), LittleEndian(int32_t(0)),                 // m_Animation, m_Animations
        LittleEndian(int32_t(2)), {0, 1, 0, 0},                // m_WrapMode, the two flags, alignment
        LittleEndian(int32_t(3)),                              // m_CullingType
        LittleEndian(1.0F), LittleEndian(2.0F), LittleEndian(3.0F), LittleEndian(4.0F), LittleEndian(5.0F), LittleEndian(6.0F),
    });
    EXPECT_EQ(WriteObjectFields(animation), expected);
    DestroyObjectNow(&animation);
}

TEST_F(AnimationComponent, RendererCullingHoldsTheAnimationUntilARendererIsSeenThenCatchesUp)
{
    MeshRenderer& renderer = world.MakeMeshRenderer("skin", nullptr);
    // Culling gathers renderers from the hierarchy below the animation, so the skin has to hang
    // under the runner before the wake-up.
    TransformOf(renderer).SetParent(body);
    AnimationClip& walk = Clip("walk", 10.0F);
    Animation& animation = Animate({&walk});
    animation.SetCullingType(Animation::kCullingByRenderers);
    // Woken again because the culling type changed after Animate had woken it.
    animation.WakeUp(kWakeUpCreatedByCode);
    animation.Play(*animation.GetStateAt(0), Animation::kStopSameLayer);
    ASSERT_EQ(animation.GetCullingRenderers().size(), 1u);
    EXPECT_EQ(renderer.GetCullingAnimation(), &animation);

    Frame(1.0);
    EXPECT_FALSE(animation.IsInUpdateList());
    // The clock has moved to 1.0 but no pose was written.
    EXPECT_FLOAT_EQ(BodyX(), 0.0F);  // held while nothing shows it
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animation.IsInUpdateList());
    // Becoming visible samples at the current time without waiting for the next update, so the
    // object is not shown in its old pose.
    EXPECT_NEAR(BodyX(), 1.0F, 1e-4F);  // caught up at once
    Frame(2.0);
    EXPECT_NEAR(BodyX(), 2.0F, 1e-4F);
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(animation.IsInUpdateList());

    // A second culling animation over the same renderer always animates instead.
    Corvid::GameObject& rider = world.MakeGameObject("rider");
    // With the runner below the rider, the outer animation finds a renderer that the inner one
    // already holds.
    runner->SetParent(rider.QueryComponent<Transform>());
    Animation& outer = world.AddComponent<Animation>(rider);
    outer.SetClips({PPtr<AnimationClip>(&walk)});
    outer.SetCullingType(Animation::kCullingByRenderers);
    LogCapture log;
    // Making the states is also what sets up culling here, so the conflict is found and logged by
    // this call.
    outer.GetStateCount();
    EXPECT_EQ(outer.GetCullingType(), Animation::kCullingAlwaysAnimate);
    EXPECT_TRUE(outer.IsInUpdateList());
    EXPECT_EQ(log.Count("Multiple visibility culling animations in the same hierarchy, animation culling for animation component in rider will be turned off."), 1);
    // The first animation keeps the renderer; the newcomer gives way.
    EXPECT_EQ(renderer.GetCullingAnimation(), &animation);
    runner->SetParent(nullptr);

    // A destroyed renderer is forgotten.
    Corvid::GameObject& skin = renderer.GetGameObject();
    TransformOf(renderer).SetParent(nullptr);
    skin.RemoveComponentAtIndex(skin.IndexOfComponent(&renderer));
    DestroyObjectNow(&renderer);
    // The animation held a pointer to the renderer, which would dangle if destruction did not
    // remove it.
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
}

TEST_F(AnimationComponent, BoundsCullingTestsTheBoxWhereTheObjectIsAndCatchesUpWhenSeen)
{
    AnimationClip& walk = Clip("walk", 10.0F);
    walk.SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    runner->SetLocalPosition(Vector3f(5, 0, 0));
    Animation& byClips = Animate({&walk});
    byClips.SetCullingType(Animation::kCullingByClipBounds);
    byClips.WakeUp(kWakeUpCreatedByCode);
    // The clip's box is centred on (0, 1, 0) and the runner stands at x = 5, so the world box is
    // centred on (5, 1, 0) with its extent unchanged.
    const AABB world = byClips.GetWorldCullingBounds();
    EXPECT_FLOAT_EQ(world.m_Center.x, 5.0F);
    EXPECT_FLOAT_EQ(world.m_Center.y, 1.0F);
    EXPECT_FLOAT_EQ(world.m_Extent.x, 1.0F);
    byClips.Play(*byClips.GetStateAt(0), Animation::kStopSameLayer);
    Frame(1.0);
    EXPECT_FALSE(byClips.IsInUpdateList());
    // Reported by hand in place of a camera: the held animation catches up to time 1.0
    // immediately.
    byClips.OnBoundsVisibilityChanged(true);
    EXPECT_NEAR(BodyX(), 1.0F, 1e-4F);
    byClips.OnBoundsVisibilityChanged(false);
    EXPECT_FALSE(byClips.IsInUpdateList());

    Animation& byNothing = Animate({});
    byNothing.SetCullingType(Animation::kCullingByClipBounds);
    byNothing.WakeUp(kWakeUpCreatedByCode);
    // Without clips there is no box to merge, so the bounds shrink to a point at the runner's
    // position.
    const AABB zero = byNothing.GetWorldCullingBounds();
    EXPECT_FLOAT_EQ(zero.m_Center.x, 5.0F);
    EXPECT_FLOAT_EQ(zero.m_Extent.x, 0.0F);
}

TEST_F(AnimationComponent, AnUnknownStoredCullingTypeAlwaysAnimatesWithOneWarning)
{
    AnimationClip& walk = Clip("walk", 1.0F);
    Animation& animation = Animate({&walk});
    // The setter takes any number, as loading would; it is the wake-up that replaces one it does
    // not know.
    animation.SetCullingType(7);
    LogCapture log;
    animation.WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(animation.GetCullingType(), Animation::kCullingAlwaysAnimate);
    ASSERT_EQ(log.Entries().size(), 1u);
    // The warning names the game object, so the component can be found.
    EXPECT_THAT(log.Entries()[0].message, HasSubstr("runner"));
    animation.GetStateCount();
    EXPECT_TRUE(animation.IsInUpdateList());
}
