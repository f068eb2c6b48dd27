/*
 * Checks that animation curves write directly into fields of managed script instances, and that
 * those instances stay in place for as long as they are bound. Binding takes a key made of a
 * script and an attribute, finds the matching component, works out an address inside its managed
 * instance and pins the instance, so later samples can write through that address. The tests
 * either bind keys themselves or play a clip on an Animation and sample it, then compare field
 * values, binding counts and pin counts. The fixture owns a notification manager, through which an
 * animation learns that a bound component is gone.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/NotificationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Corvid::GameObject;

namespace
{
// Managed addresses are only ever read inside these helpers and kept scrambled, so that the
// collector's conservative stack scan does not take a stale word for a reference and pin the
// instance these tests need to be movable.
__attribute__((noinline)) uintptr_t ScrambledInstance(MonoBehaviour& behaviour)
{
    // Inverting every bit keeps distinct addresses distinct, so two results are equal exactly when
    // the instance has not moved, and they can be compared without being turned back.
    return reinterpret_cast<uintptr_t>(behaviour.GetInstance()) ^ ~uintptr_t(0);
}

__attribute__((noinline)) intptr_t FieldAddress(MonoBehaviour& behaviour, const char* name)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    // The runtime's field offset for a class counts from the start of the object, header included,
    // so it is added to the instance pointer as it is. The sum holds only while the instance
    // cannot move.
    return reinterpret_cast<intptr_t>(instance) + mono_field_get_offset(field);
}

__attribute__((noinline)) float FloatField(MonoBehaviour& behaviour, const char* name)
{
    float value = 0.0F;
    MonoObject* instance = behaviour.GetInstance();
    // Reads through the runtime from a freshly fetched instance, not through the bound address, so
    // a write that landed at a stale address shows up as an unchanged field. The field must be a
    // float, as its full size is copied into the local.
    mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), name), &value);
    return value;
}

__attribute__((noinline)) void CollectEverything()
{
    int32_t objects = 20000;
    void* arguments[] = { &objects };
    InvokeTestStatic("HeapFiller", "Churn", arguments);
    // A collection of the youngest generation comes first, then one of the oldest, so an unpinned
    // instance gets its chance to move before the caller looks again.
    mono_gc_collect(0);
    mono_gc_collect(mono_gc_max_generation());
}

bool HeapIntact()
{
    MonoObject* result = InvokeTestStatic("HeapFiller", "Intact", nullptr);
    // A missing result counts as damage, not as success.
    return result != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

FloatCurve ScriptTrack(const char* attribute, MonoScript* script, float from, float to)
{
    FloatCurve track;
    track.attribute = attribute;
    track.classID = kClassIDMonoBehaviour;
    track.script = PPtr<MonoScript>(script);
    // Both tangents equal the slope over the one-second span, which makes the curve a straight
    // line. From 0 to 10 the slope is 10, so time 0.25 gives 2.5.
    const AnimationCurve::Keyframe keys[] = { AnimationCurve::Keyframe(0, from, to - from, to - from), AnimationCurve::Keyframe(1, to, to - from, to - from) };
    track.curve.SetKeys(keys, 2);
    return track;
}
}

// Script components on game objects, with the notifications that tell an animation of a
// destroyed component.
class AnimationScriptFields : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        m_Frame = std::make_unique<TestFrameManagers>();
        m_Notifications = std::make_unique<NotificationManager>(kMemBaseObject, kCreationModeNormal);
        // The manager table gets a bare pointer while the fixture keeps ownership, so TearDown
        // clears the slot before it frees the object.
        SetManagerByIndex(kManagerNotificationManager, m_Notifications.get());
        InstallGameObjectUtilityServices();
    }

    void TearDown() override
    {
        // Game objects are destroyed while the notification manager is still installed, so their
        // components can still report their end, and before the scripts and clips they use.
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID object : m_Objects)
            DestroyObjectNow(LookupInstanceMap(object));
        SetManagerByIndex(kManagerNotificationManager, nullptr);
        m_Notifications.reset();
        m_Frame.reset();
        SetGameObjectServices(nullptr);
    }

    MonoScript& Script(const char* className)
    {
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, className);
        m_Objects.push_back(script->GetInstanceID());
        return *script;
    }

    GameObject& MakeGameObject(const char* name)
    {
        GameObject* gameObject = NewTestGameObject(name);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    Animation& AddAnimation(GameObject& gameObject)
    {
        // Not recorded in m_Objects: once attached, the component is left to the destruction of
        // its game object.
        Animation* animation = static_cast<Animation*>(CreateObjectOfClass(kClassIDAnimation, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject.AttachComponent(*animation);
        animation->WakeUp(kWakeUpCreatedByCode);
        return *animation;
    }

    AnimationClip& Clip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        // The clip is handed out before its WakeUp so that the test can add curves first; Play
        // wakes it.
        m_Objects.push_back(clip->GetInstanceID());
        return *clip;
    }

    AnimationState& Play(Animation& animation, AnimationClip& clip)
    {
        clip.WakeUp(kWakeUpCreatedByCode);
        // Clamping holds the end value at the end of the curve instead of wrapping to the start,
        // which matters for the sample taken at exactly 1.0.
        AnimationState& state = animation.AddState("fields", &clip, 0.0, AnimationState::kWrapClampForever);
        state.SetEnabled(true);
        // Full weight on the only state, so a field receives the curve's value undiluted.
        state.SetWeight(1.0F);
        return state;
    }

    TestManagerPtr m_Manager;
    std::unique_ptr<TestFrameManagers> m_Frame;
    std::unique_ptr<NotificationManager> m_Notifications;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_Objects;
};

TEST_F(AnimationScriptFields, FloatAndBoolFieldsBindInsideTheInstanceAndOthersDoNot)
{
    MonoScript& base = Script("AnimatedFieldProbe");
    MonoScript& derived = Script("FasterFieldProbe");
    GameObject& runner = MakeGameObject("Runner");
    // The component carries the derived script only, so a key naming the base script binds only if
    // the lookup accepts derived classes.
    MonoBehaviour& behaviour = *ScriptFixture::AddScript(runner, derived);
    struct Case
    {
        const char* attribute;
        MonoScript* script;
        int expectedKind;  // kBindNone: not bound
        const char* field;  // the managed field at whose address (plus the extra bytes) it binds
        intptr_t extra;
    };
    // For "offset.y" the expected address is one float past the start of the "offset" field, since
    // y follows x.
    const Case cases[] = {
        { "speed", &base, kBindFloat, "speed", 0 },  // found through the base script
        { "boost", &derived, kBindFloat, "boost", 0 },
        { "lit", &base, kBindBool, "lit", 0 },
        { "offset.y", &base, kBindFloat, "offset", intptr_t(sizeof(float)) },
        { "count", &base, kBindNone, nullptr, 0 },  // an int is not animated
        { "missing", &base, kBindNone, nullptr, 0 },
        { "speed", nullptr, kBindNone, nullptr, 0 },  // a key without its script finds no component
        { "m_Enabled", &base, kBindBool, nullptr, 0 },  // the component's own flag, by byte offset
    };
    // Lives through the whole loop, so an instance pinned by the first binding cannot move between
    // a bind and the address comparison after it.
    PinnedScriptInstances pins;
    for (const Case& c : cases)
    {
        const CurveKey key{ "", kClassIDMonoBehaviour, c.attribute, c.script != nullptr ? c.script->GetInstanceID() : kInstanceIDNone, 2 };
        Animation::BoundCurve binding{ 0, kBindNone, 0, nullptr };
        const bool bound = BindCurveKey(GetAnimationBinder(), key, *runner.QueryComponent<Transform>(), pins, binding);
        EXPECT_EQ(bound, c.expectedKind != kBindNone) << c.attribute;
        if (!bound)
            continue;
        EXPECT_EQ(BindingKindCode(binding.kind), c.expectedKind) << c.attribute;
        EXPECT_EQ(binding.targetObject, &behaviour) << c.attribute;
        // The row for the component's own flag has no managed field, so its target is not compared
        // with a managed address.
        if (c.field != nullptr)
        {
            EXPECT_EQ(binding.target, FieldAddress(behaviour, c.field) + c.extra) << c.attribute;
        }
    }
    EXPECT_EQ(pins.GetCount(), 1u);  // one handle per instance, however many fields
}

// The behaviour's instance is new, so the first collection would move it out of the nursery
// and hand its old place to the filler: a kept address that was not pinned then writes into
// the filler and the field keeps its old value.
TEST_F(AnimationScriptFields, ABoundFieldIsWrittenAcrossCollectionsAndTheHeapStaysIntact)
{
    MonoScript& script = Script("AnimatedFieldProbe");
    GameObject& runner = MakeGameObject("Runner");
    MonoBehaviour& behaviour = *ScriptFixture::AddScript(runner, script);
    Animation& animation = AddAnimation(runner);
    AnimationClip& clip = Clip();
    clip.GetFloatCurves().push_back(ScriptTrack("speed", &script, 0.0F, 10.0F));
    AnimationState& state = Play(animation, clip);
    state.SetTime(0.25);
    animation.Sample();
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetPinnedInstanceCount(), 1u);
    EXPECT_FLOAT_EQ(FloatField(behaviour, "speed"), 2.5F);

    // Taken after the first sample, because that is what binds the field and pins the instance.
    const uintptr_t before = ScrambledInstance(behaviour);
    for (int round = 1; round <= 3; ++round)
    {
        CollectEverything();
        int32_t arrays = 4000;
        void* arguments[] = { &arrays };
        // Allocates arrays right after the collections, to occupy whatever memory they freed.
        // HeapIntact then tells whether a sample wrote into one of them.
        InvokeTestStatic("HeapFiller", "Fill", arguments);
        // The rounds sample at 0.5, 0.75 and 1.0 and expect 5, 7.5 and 10. The value differs every
        // time, so a write that missed the field cannot pass.
        state.SetTime(0.25 * (round + 1));
        animation.Sample();
        EXPECT_FLOAT_EQ(FloatField(behaviour, "speed"), 2.5F * float(round + 1)) << "round " << round;
        EXPECT_TRUE(HeapIntact()) << "round " << round;
    }
    // The same address after all the rounds means the pin held through each collection.
    EXPECT_EQ(ScrambledInstance(behaviour), before);

    animation.ClearBindings();
    EXPECT_EQ(animation.GetPinnedInstanceCount(), 0u);
    animation.Sample();  // binds again, with a new pin
    EXPECT_EQ(animation.GetPinnedInstanceCount(), 1u);
}

TEST_F(AnimationScriptFields, DestroyingTheBoundScriptDropsTheBindingsAndTheirPin)
{
    MonoScript& script = Script("AnimatedFieldProbe");
    GameObject& runner = MakeGameObject("Runner");
    MonoBehaviour* behaviour = ScriptFixture::AddScript(runner, script);
    Animation& animation = AddAnimation(runner);
    AnimationClip& clip = Clip();
    clip.GetFloatCurves().push_back(ScriptTrack("speed", &script, 0.0F, 10.0F));
    // With equal ends the slope is 0, so this track is constantly 1. Both tracks target the same
    // instance, giving two bindings.
    clip.GetFloatCurves().push_back(ScriptTrack("lit", &script, 1.0F, 1.0F));
    Play(animation, clip);
    animation.Sample();
    ASSERT_EQ(animation.GetBoundCurves().size(), 2u);

    // Detached from its game object first, so that destroying the game object in TearDown does not
    // come across a component that no longer exists.
    for (int i = 0; i < runner.CountComponents(); ++i)
        if (runner.GetComponentAtIndex(i) == behaviour)
            runner.RemoveComponentAtIndex(i);
    DestroyObjectNow(behaviour);
    // Checked before the next sample: the bindings go as part of the destruction itself, not when
    // sampling next finds the component missing.
    EXPECT_TRUE(animation.GetBoundCurves().empty());
    EXPECT_EQ(animation.GetPinnedInstanceCount(), 0u);
    animation.Sample();  // nothing left to bind
    EXPECT_TRUE(animation.GetBoundCurves().empty());
    EXPECT_EQ(animation.GetPinnedInstanceCount(), 0u);
}
