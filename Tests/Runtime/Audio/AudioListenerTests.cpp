/*
 * Checks what the listener hands to the audio kit: position, velocity and orientation, and which
 * update step delivers them. The tests move a game object, set the clock by hand, run the manager
 * and read the attributes back from the kit, so they see what really arrived there. The last test
 * uses sources instead and covers playing on awake.
 */
#include "AudioTestSupport.h"
#include <cmath>
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/WorldPlaying.h"

namespace
{
struct ListenerAttributes
{
    Audio::Vector position, velocity, forward, up;
};

// Reads listener 0 from the kit's system rather than from the component, so a change not yet
// handed over does not show.
ListenerAttributes ReadListener(AudioManager& manager)
{
    ListenerAttributes a;
    manager.GetSystem()->Get3DListenerAttributes(0, &a.position, &a.velocity, &a.forward, &a.up);
    return a;
}

Rigidbody& AddBody(Corvid::GameObject& gameObject)
{
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    body->ResetToDefaults();
    gameObject.AttachComponent(*body);
    return *body;
}

TEST_F(AudioTest, ListenerVelocityComesFromItsMoveOverTheStepAndStartsAtZero)
{
    AudioManager& manager = StartManager();
    m_Time->SetTime(1.0);
    Corvid::GameObject& ear = MakeObject("Ear", Vector3f(2.0F, 0.0F, 0.0F));
    AddListener(ear);
    manager.Update();
    // The ear starts at x = 2, but there is no earlier position to measure from, so this must not
    // count as a jump from the origin.
    EXPECT_EQ(ReadListener(manager).velocity.x, 0.0F);
    m_Time->SetTime(1.02);
    ear.QueryComponent<Transform>()->SetPosition(Vector3f(3.0F, 0.0F, 0.0F));
    manager.Update();
    const ListenerAttributes a = ReadListener(manager);
    // One unit in 0.02 seconds is 50 units a second; the tolerance allows for rounding in the time
    // difference.
    EXPECT_NEAR(a.velocity.x, 50.0F, 1e-3);
    EXPECT_EQ(a.position.x, 3.0F);
}

TEST_F(AudioTest, ListenerUnderABodyUpdatesInTheFixedStepWithItsVelocityFromPosition)
{
    AudioManager& manager = StartManager();
    m_Time->SetTime(1.0);
    Corvid::GameObject& sled = MakeObject("Sled");
    AddBody(sled);
    // The body sits two levels above the ear, so the search for it has to go past the direct
    // parent.
    Corvid::GameObject& ear = MakeObject("Ear", Vector3f::zero, &MakeObject("Seat", Vector3f::zero, &sled));
    AudioListener& listener = AddListener(ear);
    m_Time->SetTime(1.5);
    ear.QueryComponent<Transform>()->SetPosition(Vector3f(0.0F, 0.0F, 1.0F));
    manager.Update();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), 1);
    // The ear has already moved to z = 1, but the ordinary update leaves it to the fixed step, so
    // the kit still holds the old position.
    EXPECT_EQ(ReadListener(manager).position.z, 0.0F);
    manager.FixedUpdate();
    // One unit over the half second since the listener was added gives 2.
    EXPECT_NEAR(ReadListener(manager).velocity.z, 2.0F, 1e-5);
}

TEST_F(AudioTest, ListenerHandsTheKitItsForwardAndUpInTheKitsOrder)
{
    AudioManager& manager = StartManager();
    Corvid::GameObject& ear = MakeObject("Ear");
    // A quarter turn about y: forward becomes +x, up stays +y.
    ear.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0F, 1.0F, 0.0F), float(M_PI / 2)));
    AddListener(ear);
    manager.Update();
    const ListenerAttributes a = ReadListener(manager);
    EXPECT_NEAR(a.forward.x, 1.0F, 1e-6);
    EXPECT_NEAR(a.forward.z, 0.0F, 1e-6);
    EXPECT_NEAR(a.up.y, 1.0F, 1e-6);
    // A source ahead of the turned ear, at +x, sounds in the middle.
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100), Audio::kSoundTypeWAV, 0, true);
    AudioSource& source = AddSource(MakeObject("Speaker", Vector3f(1.0F, 0.0F, 0.0F)), &clip);
    source.Play(0);
    manager.Update();
    const std::vector<float> out = Render(2);
    // The last two samples are the left and right side of the final frame; equal values mean the
    // sound is centred.
    EXPECT_NEAR(out[out.size() - 2], out.back(), 1e-6);
    EXPECT_GT(out.back(), 0.0F);
}

TEST_F(AudioTest, PlayOnAwakeHappensOnlyInPlayMode)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    SetWorldPlaying(false);
    // The flag is set in the callback and the play mode before the call, since both must be known
    // when the source awakes. Entering play mode afterwards does not start this source.
    AudioSource& outside = AddSource(MakeObject("Outside"), &clip, [](AudioSource& s) { s.SetPlayOnAwake(true); });
    SetWorldPlaying(true);
    AudioSource& inside = AddSource(MakeObject("Inside"), &clip, [](AudioSource& s) { s.SetPlayOnAwake(true); });
    manager.Update();
    EXPECT_FALSE(outside.IsPlaying());
    EXPECT_TRUE(inside.IsPlaying());
}
}
