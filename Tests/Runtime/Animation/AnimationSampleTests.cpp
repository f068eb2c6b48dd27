/*
 * Builds a three-level transform hierarchy with an animation on its root, adds clips as states,
 * samples once and checks what was written into transforms, materials and component fields. The
 * fixture owns the managers, the world and the clips, and its helpers do the setup: Clip makes an
 * empty clip, the test adds tracks to it, and Play wakes it and turns it into an enabled, weighted
 * state. Tracks have to be in the clip before Play, because the clip's range is computed there.
 * Animation::Sample then binds the tracks by path and blends the states, while
 * SampleClipOnGameObject applies one clip without any state.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
typedef AnimationCurveVec3::Keyframe VecKey;

VecKey Key3(float time, const Vector3f& value)
{
    return VecKey(time, value, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// A line from a at 0 to b at 1.
Vector3Curve Line(const char* path, const Vector3f& a, const Vector3f& b)
{
    return VectorTrack(path, {Key3(0, a), Key3(1, b)});
}

// Compares each component against an absolute tolerance of 1e-4, which suits the small coordinates
// used in these tests.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4F && std::fabs(a.y - b.y) < 1e-4F && std::fabs(a.z - b.z) < 1e-4F;
}

// root - arm - hand, an animation on the root, and a notification manager.
class AnimationSample : public testing::Test
{
protected:
    // Both managers are registered before the body makes its first object, so the objects and the
    // animation are created with them in place.
    AnimationSample() : time(kMemBaseObject, kCreationModeNormal), notifications(kMemBaseObject, kCreationModeNormal)
    {
        SetManagerByIndex(kManagerTimeManager, &time);
        SetManagerByIndex(kManagerNotificationManager, &notifications);
        root = world.MakeGameObject("root").QueryComponent<Transform>();
        arm = world.MakeGameObject("arm").QueryComponent<Transform>();
        hand = world.MakeGameObject("hand").QueryComponent<Transform>();
        arm->SetParent(root);
        hand->SetParent(arm);
        animation = &AddAnimation(root->GetGameObject());
    }
    // The clips go first, while the animations in the world still exist and both managers are
    // still registered. The members are destroyed after this body in reverse order of declaration,
    // so the world goes before the two managers.
    ~AnimationSample() override
    {
        clips.clear();
        SetManagerByIndex(kManagerNotificationManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
    }

    Animation& AddAnimation(Corvid::GameObject& gameObject) { return world.AddComponent<Animation>(gameObject); }

    AnimationClip& Clip(const char* name)
    {
        // The handle in the vector owns the clip. The returned reference stays good when the
        // vector grows, because the handles move but the clip does not.
        clips.push_back(MakeClip(name));
        return *clips.back();
    }

    // Adds a new state on each call, even when the clip's name is already in use. The
    // clamp-forever wrap keeps a state at time 1.0 on the last key instead of wrapping it back to
    // the first.
    AnimationState& Play(Animation& on, AnimationClip& clip, float weight, int layer = 0, double time = 0.0)
    {
        clip.WakeUp(kWakeUpCreatedByCode);  // computes the range from the tracks
        AnimationState& state = on.AddState(clip.GetName(), &clip, 0.0, AnimationState::kWrapClampForever);
        state.SetEnabled(true);
        state.SetWeight(weight);
        state.SetLayer(layer);
        state.SetTime(time);
        return state;
    }

    // The managers are declared before the world so that they outlive the objects in it.
    TimeManager time;
    NotificationManager notifications;
    RendererWorld world;
    std::vector<ClipHandle> clips;
    Transform* root;
    Transform* arm;
    Transform* hand;
    Animation* animation;
};
}

// Five tracks go in and three bindings come out: the two arm positions share one entry, and the
// path to the missing object is dropped. Arm and hand are both bound, but only the arm is listed
// as affected, since the hand lies below it.
TEST_F(AnimationSample, BindingSharesEntriesDropsWhatDoesNotResolveAndListsTheTopmostTransforms)
{
    AnimationClip& walk = Clip("walk");
    walk.GetPositionCurves().push_back(Line("arm", Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
    // Both keys hold the identity, so this track is here for its binding and not for a visible
    // turn.
    walk.GetRotationCurves().push_back(RotationTrack("arm/hand", {RotationKey(0, Quaternionf(0, 0, 0, 1)), RotationKey(1, Quaternionf(0, 0, 0, 1))}));
    walk.GetPositionCurves().push_back(Line("arm/missing", Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    AnimationClip& wave = Clip("wave");
    wave.GetPositionCurves().push_back(Line("arm", Vector3f(0, 0, 0), Vector3f(0, 4, 0)));
    wave.GetScaleCurves().push_back(VectorTrack("arm", {Key3(0, Vector3f(3, 3, 3))}));  // one key: bound, never sampled
    Play(*animation, walk, 1.0F, 0, 0.5);
    Play(*animation, wave, 1.0F, 0, 0.5);

    animation->Sample();
    EXPECT_EQ(animation->GetDirtyBits(), 0);
    ASSERT_EQ(animation->GetBoundCurves().size(), 3u);  // arm position (shared), hand rotation, arm scale
    ASSERT_EQ(animation->GetAffectedTransforms().size(), 1u);
    EXPECT_EQ(animation->GetAffectedTransforms()[0], arm);
    // The scale bit is set although the scale track is not sampled, so the mask follows what is
    // bound and not what was written.
    EXPECT_EQ(animation->GetTransformChangeMask(), kPositionChanged | kRotationChanged | kScaleChanged);
    // Halfway, walk gives (1, 0, 0) and wave gives (0, 2, 0). With equal weights in one layer the
    // mean is (0.5, 1, 0).
    EXPECT_TRUE(Near(arm->GetLocalPosition(), Vector3f(0.5F, 1.0F, 0)));  // the two clips half each
    EXPECT_TRUE(Near(arm->GetLocalScale(), Vector3f(1, 1, 1)));
}

// Weights within a layer are normalized, while an upper layer takes its weight first and leaves
// the rest to the layer below. An upper weight of 0.3 gives 10 * 0.3 + 0 * 0.7 = 3, and 1.6 counts
// as 1, so nothing is left for the lower clip.
TEST_F(AnimationSample, LayersAndWeightsBlendPositionsAndOppositeRotationsAgree)
{
    struct Case
    {
        float upperWeight;
        float lowerWeight;
        int upperLayer;
        float expectedX;  // upper clip moves x to 10, lower to 0
    };
    const Case cases[] = {
        {0.5F, 0.0F, 0, 10.0F},  // alone: its full pose
        {1.0F, 1.0F, 0, 5.0F},
        {0.3F, 1.0F, 1, 3.0F},
        {1.6F, 1.0F, 1, 10.0F},  // a full upper layer starves the one below
    };
    for (const Case& c : cases)
    {
        // Each case gets its own object and animation, so no state or pose carries over from the
        // case before.
        Animation& on = AddAnimation(world.MakeGameObject("case"));
        AnimationClip& upper = Clip("upper");
        upper.GetPositionCurves().push_back(Line("", Vector3f(10, 0, 0), Vector3f(10, 0, 0)));
        AnimationClip& lower = Clip("lower");
        lower.GetPositionCurves().push_back(Line("", Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        Play(on, upper, c.upperWeight, c.upperLayer);
        // The row with a lower weight of 0 adds no lower state at all, which makes the upper clip
        // truly alone.
        if (c.lowerWeight > 0.0F)
            Play(on, lower, c.lowerWeight);
        on.Sample();
        EXPECT_NEAR(on.GetGameObject().QueryComponent<Transform>()->GetLocalPosition().x, c.expectedX, 1e-4F) << c.upperWeight << " over " << c.lowerWeight;
    }

    // A quaternion and its negation are the same rotation, but adding them component by component
    // gives zero. The blend has to bring both to one sign first, and the absolute dot product
    // accepts either sign in the result.
    const Quaternionf q = NormalizeQuaternion(Quaternionf(0.2F, 0.3F, 0.1F, 0.9F));
    AnimationClip& plus = Clip("plus");
    plus.GetRotationCurves().push_back(RotationTrack("arm", {RotationKey(0, q), RotationKey(1, q)}));
    AnimationClip& minus = Clip("minus");
    minus.GetRotationCurves().push_back(RotationTrack("arm", {RotationKey(0, -q), RotationKey(1, -q)}));
    Play(*animation, plus, 1.0F);
    Play(*animation, minus, 1.0F);
    animation->Sample();
    EXPECT_NEAR(std::fabs(Dot(arm->GetLocalRotation(), q)), 1.0F, 1e-5F);
}

// One animation gets 33 states and the other 32, one on each side of the active set's limit. The
// means are 32 / 2 = 16 and 31 / 2 = 15.5, so a state lost on either path would shift the result.
TEST_F(AnimationSample, MoreStatesThanTheActiveSetBlendPerCurveToTheSamePose)
{
    // Equal states over x = 0..n-1 average to (n - 1) / 2 on either path.
    Animation& fast = AddAnimation(world.MakeGameObject("fast"));
    for (int i = 0; i < 33; ++i)
    {
        AnimationClip& clip = Clip("s");
        clip.GetPositionCurves().push_back(Line("arm", Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 0)));
        Play(*animation, clip, 1.0F);
        if (i < 32)
        {
            AnimationClip& copy = Clip("s");
            copy.GetPositionCurves().push_back(Line("", Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 0)));
            Play(fast, copy, 1.0F);
        }
    }
    animation->Sample();
    fast.Sample();
    EXPECT_EQ(animation->GetActiveStateCount(), 0);  // more than 32 blend: per curve
    EXPECT_NEAR(arm->GetLocalPosition().x, 16.0F, 1e-3F);
    EXPECT_EQ(fast.GetActiveStateCount(), 32);
    EXPECT_NEAR(fast.GetGameObject().QueryComponent<Transform>()->GetLocalPosition().x, 15.5F, 1e-3F);
}

// An additive state contributes its difference from its own first key, not its absolute pose. At
// time 1 lean is at (7, 5, 5) and started at (5, 5, 5), so it adds (2, 0, 0) to the base's (1, 1,
// 1).
TEST_F(AnimationSample, AdditiveStatesAddTheirChangeFromTheFirstKeyClamped)
{
    AnimationClip& base = Clip("base");
    base.GetPositionCurves().push_back(Line("arm", Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    const Quaternionf turn = NormalizeQuaternion(Quaternionf(0, 0.38268F, 0, 0.92388F));  // 45 degrees about y
    AnimationClip& lean = Clip("lean");
    lean.GetPositionCurves().push_back(Line("arm", Vector3f(5, 5, 5), Vector3f(7, 5, 5)));
    // The second key is the first turned once more by the same angle, so the change between them
    // is again one turn. Applying the absolute key would give two.
    lean.GetRotationCurves().push_back(RotationTrack("arm", {RotationKey(0, turn), RotationKey(1, turn * turn)}));
    Play(*animation, base, 1.0F);
    // The weight of 2 is there to be clamped: without the clamp x would become 1 + 2 * 2 = 5
    // instead of 3.
    AnimationState& additive = Play(*animation, lean, 2.0F, 0, 1.0);
    additive.SetBlendMode(1);
    animation->Sample();
    EXPECT_TRUE(Near(arm->GetLocalPosition(), Vector3f(3, 1, 1)));  // + (7 - 5) at weight 1
    EXPECT_NEAR(std::fabs(Dot(arm->GetLocalRotation(), turn)), 1.0F, 1e-5F);  // the rotation since the first key
}

// Two animations on one object bind the same transform, so its destruction has to reach both of
// them and not just the one that registered last.
TEST_F(AnimationSample, EveryAnimationBoundToADestroyedComponentDropsItsBindings)
{
    Animation& second = AddAnimation(root->GetGameObject());
    AnimationClip& clip = Clip("clip");
    clip.GetPositionCurves().push_back(Line("arm/hand", Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    Play(*animation, clip, 1.0F);
    Play(second, clip, 1.0F);
    animation->Sample();
    second.Sample();
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    ASSERT_EQ(second.GetBoundCurves().size(), 1u);

    // The hand leaves its parent first, as a destroyed hierarchy does, so the rebind below walks
    // no dead child.
    hand->SetParent(nullptr);
    Corvid::GameObject& handObject = hand->GetGameObject();
    // The component is taken off its object before it is destroyed, so the object's list does not
    // keep a pointer to it. The fixture's hand pointer is stale from the destruction on and must
    // not be used again.
    handObject.RemoveComponentAtIndex(0);
    DestroyObjectNow(hand);
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    EXPECT_TRUE(second.GetBoundCurves().empty());
    // The dirty bit is what makes the next Sample look the paths up again.
    EXPECT_NE(animation->GetDirtyBits() & AnimationState::kRebuildBindings, 0);
    EXPECT_NE(second.GetDirtyBits() & AnimationState::kRebuildBindings, 0);
    animation->Sample();  // rebinds without the hand; nothing writes into it
    EXPECT_TRUE(animation->GetBoundCurves().empty());
}

// The clip runs from 0 to 1, so 1.25 under a loop reads the curve at 0.25. The expected position
// is taken from the curve itself, which keeps the check independent of the curve's shape between
// its keys.
TEST_F(AnimationSample, ASampledClipLoopsPastItsEndAndSkipsOneKeyTracks)
{
    AnimationClip& clip = Clip("loop");
    clip.GetPositionCurves().push_back(Line("arm", Vector3f(0, 0, 0), Vector3f(4, 0, 0)));
    clip.GetScaleCurves().push_back(VectorTrack("arm", {Key3(0, Vector3f(3, 3, 3))}));
    // No state is made here, so Play does not wake the clip and the test has to do it for the
    // range.
    clip.WakeUp(kWakeUpCreatedByCode);
    SampleClipOnGameObject(root->GetGameObject(), clip, 1.25F, AnimationState::kWrapLoop);
    EXPECT_TRUE(Near(arm->GetLocalPosition(), EvaluateCurveCached(clip.GetPositionCurves()[0].curve, 0.25F)));
    // Rules out a pass in which the arm was left at the origin and the curve read as zero too.
    EXPECT_GT(arm->GetLocalPosition().x, 0.0F);
    EXPECT_TRUE(Near(arm->GetLocalScale(), Vector3f(1, 1, 1)));
}

namespace
{
// Two equal keys make a constant track that is still sampled; a track with one key would be bound
// and then skipped.
FloatCurve MaterialTrack(const char* path, const char* attribute, float value)
{
    FloatCurve track;
    track.path = path;
    track.attribute = attribute;
    track.classID = kClassIDMaterial;
    const AnimationCurve::Keyframe keys[] = {AnimationCurve::Keyframe(0, value), AnimationCurve::Keyframe(1, value)};
    track.curve.SetKeys(keys, 2);
    return track;
}
}

// The first write gives the renderer its own copy of the material, so the shared one keeps its
// color for its other users. Both tracks get a material reference, but the one for slot 3 writes
// nothing, as the renderer has a single slot.
TEST_F(AnimationSample, MaterialValuesGoToTheRenderersOwnCopyAndSlotsPastItsCountToNothing)
{
    Corvid::Material& shared = world.Keep(static_cast<Corvid::Material*>(CreateObjectOfClass(kClassIDMaterial, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    shared.ResetToDefaults();
    const FastPropertyName color("_Color");
    const ColorRGBAf before = shared.GetColor(color);
    MeshRenderer& renderer = world.MakeMeshRenderer("body", nullptr);
    renderer.SetMaterial(0, &shared);
    renderer.GetGameObject().QueryComponent<Transform>()->SetParent(root);

    AnimationClip& clip = Clip("tint");
    clip.GetFloatCurves().push_back(MaterialTrack("body", "_Color.g", 0.25F));
    clip.GetFloatCurves().push_back(MaterialTrack("body", "[3]._Color.r", 0.75F));
    Play(*animation, clip, 1.0F);
    animation->Sample();
    ASSERT_EQ(animation->GetMaterialReferences().size(), 2u);
    ASSERT_EQ(renderer.GetMaterialCount(), 1);  // the slot past the count was not grown
    Corvid::Material* instance = renderer.GetMaterial(0).Resolve();
    ASSERT_NE(instance, &shared);
    world.Keep(instance);
    EXPECT_FLOAT_EQ(instance->GetColor(color).g, 0.25F);
    EXPECT_FLOAT_EQ(shared.GetColor(color).g, before.g);

    // The single-clip sampling writes the same way.
    renderer.GetMaterialInstance(0)->SetColorComponent(color, 1, 0.0F);
    clip.GetFloatCurves()[0] = MaterialTrack("body", "_Color.g", 0.5F);
    SampleClipOnGameObject(root->GetGameObject(), clip, 0.5F, AnimationState::kWrapOnce);
    EXPECT_FLOAT_EQ(instance->GetColor(color).g, 0.5F);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
}

// A bool field is driven by a float curve, and the size of the value decides: 0.0005 is too small
// and gives false, while 0.002 and -0.002 both give true.
TEST_F(AnimationSample, ABoolFieldTurnsOnlyAboveTheThreshold)
{
    Animation& target = AddAnimation(arm->GetGameObject());  // its "m_Enabled" is a 0x100 byte
    const float values[] = {0.0005F, 0.002F, -0.002F};
    const bool expected[] = {false, true, true};
    for (int i = 0; i < 3; ++i)
    {
        AnimationClip& clip = Clip("toggle");
        FloatCurve track;
        track.path = "arm";
        track.attribute = "m_Enabled";
        // The class id selects which component of the object at the path is written, here the
        // animation added to the arm.
        track.classID = kClassIDAnimation;
        const AnimationCurve::Keyframe keys[] = {AnimationCurve::Keyframe(0, values[i]), AnimationCurve::Keyframe(1, values[i])};
        track.curve.SetKeys(keys, 2);
        clip.GetFloatCurves().push_back(track);
        Animation& on = AddAnimation(world.MakeGameObject("toggler"));
        // The arm moves under the new animation's object on each pass, because the path is
        // resolved from the object that holds the animation.
        arm->SetParent(on.GetGameObject().QueryComponent<Transform>());
        Play(on, clip, 1.0F);
        on.Sample();
        ASSERT_EQ(on.GetBoundCurves().size(), 1u);
        EXPECT_EQ(BindingKindCode(on.GetBoundCurves()[0].kind), kBindBool);
        EXPECT_EQ(target.GetEnabled(), expected[i]) << values[i];
    }
    // Puts the arm back under the fixture's root once the last toggler has been sampled.
    arm->SetParent(root);
}

namespace
{
// Like the material track, this uses two equal keys so that the value is constant and still
// sampled. The probe's class id directs the attribute to the probe on the object at the path.
FloatCurve ProbeTrack(const char* path, const char* attribute, float value)
{
    FloatCurve track;
    track.path = path;
    track.attribute = attribute;
    track.classID = AnimatedProbe::kClassID;
    const AnimationCurve::Keyframe keys[] = {AnimationCurve::Keyframe(0, value), AnimationCurve::Keyframe(1, value)};
    track.curve.SetKeys(keys, 2);
    return track;
}
}

// Waking follows runs of neighboring entries, not distinct objects. The order arm, arm, hand, arm
// has three runs, so the arm is woken twice and the hand once.
TEST_F(AnimationSample, FieldWritesInARowIntoOneObjectWakeItOnce)
{
    AnimatedProbe& armProbe = world.AddComponent<AnimatedProbe>(arm->GetGameObject());
    AnimatedProbe& handProbe = world.AddComponent<AnimatedProbe>(hand->GetGameObject());
    AnimationClip& clip = Clip("fields");
    // Bound in this order: the arm twice, the hand, the arm again.
    clip.GetFloatCurves().push_back(ProbeTrack("arm", "m_Speed", 2.0F));
    clip.GetFloatCurves().push_back(ProbeTrack("arm", "m_Lit", 1.0F));
    clip.GetFloatCurves().push_back(ProbeTrack("arm/hand", "m_Speed", 4.0F));
    clip.GetFloatCurves().push_back(ProbeTrack("arm", "m_Glow", 3.0F));
    Play(*animation, clip, 1.0F);
    // Cleared after the setup, so only wake-ups caused by Sample are counted.
    armProbe.wakeUps = handProbe.wakeUps = 0;
    animation->Sample();
    ASSERT_EQ(animation->GetBoundCurves().size(), 4u);
    EXPECT_FLOAT_EQ(armProbe.m_Speed, 2.0F);
    EXPECT_TRUE(armProbe.m_Lit);
    EXPECT_FLOAT_EQ(armProbe.m_Glow, 3.0F);
    EXPECT_FLOAT_EQ(handProbe.m_Speed, 4.0F);
    EXPECT_EQ(armProbe.wakeUps, 2);  // one per run of its entries
    EXPECT_EQ(handProbe.wakeUps, 1);
}

// The listener sits on the animated object and records the change mask it is sent. Nothing
// advances the state between the passes, so the second one writes the same pose again and still
// has to send one message.
TEST_F(AnimationSample, TransformsAreToldOfPhysicsOnlyWhenTheAnimationMovesIt)
{
    AnimatedProbe& listener = world.AddComponent<AnimatedProbe>(arm->GetGameObject());
    AnimationClip& clip = Clip("move");
    clip.GetPositionCurves().push_back(Line("arm", Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    Play(*animation, clip, 1.0F);
    for (bool animatePhysics : {false, true})
    {
        listener.transformChanges.clear();
        animation->SetAnimatePhysics(animatePhysics);
        animation->Sample();
        const int expected = kPositionChanged | (animatePhysics ? kAnimatePhysics : 0);
        EXPECT_EQ(listener.transformChanges, std::vector<int>{expected}) << animatePhysics;
    }
}

// The component's invalid-object record registered for its destruction before the animation
// did; both must hear of it, or the animation writes into the freed component.
TEST_F(AnimationSample, AComponentWithAnInvalidObjectRecordStillTellsTheAnimationBoundToIt)
{
    // Created on its own instead of through the world, because it must exist without a game object
    // when its consistency is checked.
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(CreateObjectOfClass(AnimatedProbe::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    probe->CheckConsistency();  // no game object yet: recorded as invalid
    Corvid::GameObject& armObject = arm->GetGameObject();
    armObject.AttachComponent(*probe);
    AnimationClip& clip = Clip("speed");
    clip.GetFloatCurves().push_back(ProbeTrack("arm", "m_Speed", 2.0F));
    Play(*animation, clip, 1.0F);
    animation->Sample();
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    // Shows that the binding was live before the destruction, so the empty list afterwards means
    // something.
    EXPECT_FLOAT_EQ(probe->m_Speed, 2.0F);

    // The index is looked up because the arm holds other components as well. As with the hand
    // above, removal comes before destruction.
    armObject.RemoveComponentAtIndex(armObject.IndexOfComponent(probe));
    DestroyObjectNow(probe);
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    animation->Sample();  // rebinds to nothing; no write reaches the freed probe
    EXPECT_TRUE(animation->GetBoundCurves().empty());
}
