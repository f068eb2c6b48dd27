/*
 * Gives the animation tests a probe component, a one-time class registration and short builders
 * for clips, curve tracks and keys. The global environment registers the classes before the first
 * test runs, which MakeClip relies on because it goes through the class factory. Clips come back
 * in a handle that destroys them through the engine, while the track and key builders return plain
 * values.
 */
#pragma once
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/RendererWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// A component with animatable fields that counts its wake-ups and keeps the masks of the
// transform changes its game object was told of.
class AnimatedProbe : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(AnimatedProbe, Corvid::Component, 220)
    CORVID_DECLARE_TRANSFER()
public:
    AnimatedProbe(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    static void PostInitialize();
    // Counts the call and does not pass it on to the base class.
    void WakeUp(int mode) override { ++wakeUps; }

    float m_Speed = 0.0F;
    float m_Glow = 0.0F;
    bool m_Lit = false;
    int wakeUps = 0;
    // Filled by the message callback that PostInitialize adds, in the order the messages arrive.
    std::vector<int> transformChanges;
};

// The classes these tests make, registered once per program.
class AnimationTestEnvironment : public testing::Environment
{
public:
    // The order matters: classes are registered first, then the registry and the message
    // identifiers are set up. The handler tables are built last, so that callbacks added while the
    // classes initialise, such as the probe's, are already there to be entered.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        AnimationClip::RegisterClass();
        RegisterRendererClasses();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDNotificationManager, &NotificationManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDAnimationManager, &AnimationManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(AnimatedProbe::kClassID, &AnimatedProbe::RegisterClass, &AnimatedProbe::PostInitialize, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};
// Being inline, the variable is one object however many test sources include this header, so the
// environment is added once. The test framework takes ownership of the pointer.
inline testing::Environment* const g_AnimationTestEnvironment = testing::AddGlobalTestEnvironment(new AnimationTestEnvironment);

// Engine objects end through DestroyObjectNow rather than a plain delete, so a handle needs this
// deleter.
struct ObjectDeleter
{
    void operator()(Object* object) const { DestroyObjectNow(object); }
};
typedef std::unique_ptr<AnimationClip, ObjectDeleter> ClipHandle;

// A clip made as the class factory makes it (which enters it in the instance map), not yet woken.
inline ClipHandle MakeClip(const char* name = "clip")
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->SetName(name);
    return ClipHandle(clip);
}

// Copying the bytes avoids a misaligned read at odd offsets. There is no bounds check: offset + 4
// must not pass the end of the bytes.
inline int32_t Int32At(const Bytes& bytes, size_t offset)
{
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

inline QuaternionCurve RotationTrack(const char* path, std::vector<AnimationCurveQuat::Keyframe> keys)
{
    QuaternionCurve track;
    track.path = path;
    track.curve.SetKeys(keys.data(), keys.size());
    return track;
}

inline Vector3Curve VectorTrack(const char* path, std::vector<AnimationCurveVec3::Keyframe> keys)
{
    Vector3Curve track;
    track.path = path;
    track.curve.SetKeys(keys.data(), keys.size());
    return track;
}

// The one slope serves as both in-slope and out-slope; a test that needs them to differ has to
// change the key afterwards. The default of zero gives a flat key.
inline AnimationCurveQuat::Keyframe RotationKey(float time, const Quaternionf& value, const Quaternionf& slope = Quaternionf(0, 0, 0, 0))
{
    return AnimationCurveQuat::Keyframe(time, value, slope, slope);
}
