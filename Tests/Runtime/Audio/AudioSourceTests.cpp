/*
 * Plays clips through audio sources on the kit's memory output and checks channel state, the
 * manager's playing list, log messages and rendered samples. Each test calls StartManager before
 * it makes objects, and where sound is measured the order is play, then manager Update, then
 * Render. Rendered samples are interleaved stereo, so the last float is the right side of the last
 * frame and the one before it the left. Tables of cases cover the checks on stored settings and
 * the rolloff curves.
 */
#include "AudioTestSupport.h"
#include <cmath>
#include <limits>
#include "Kits/Audio/AudioLaws.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Support/StoredFields.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Asks the kit's own pan law for the gain at pan 0. The left value is also used to check
// right-hand samples, so the callers count on a centred sound being equally loud on both sides.
float CenterGain()
{
    float left = 0.0F;
    float right = 0.0F;
    Audio::MonoPanGains(0.0F, left, right);
    return left;
}

TEST_F(AudioTest, PlayOnAPausedSourceResumesInPlaceAndOnAPlayingOneRestarts)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    EXPECT_TRUE(source.IsPlaying());
    manager.Update();
    Render(2);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    uint32_t position = 0;
    source.GetMainChannel().GetPosition(&position, Audio::kTimeUnitPCM);
    // The position is in PCM frames and one clip frame is used per output frame, so two rendered
    // blocks leave it at exactly two block lengths.
    EXPECT_EQ(position, 2 * BlockLength());
    source.Play(0);
    EXPECT_TRUE(source.IsPlaying());
    source.GetMainChannel().GetPosition(&position, Audio::kTimeUnitPCM);
    EXPECT_EQ(position, 2 * BlockLength());
    // The source is playing by now, so the same call that resumed it a moment ago takes it back to
    // frame 0. No Update or Render is needed for the new position to show.
    source.Play(0);
    source.GetMainChannel().GetPosition(&position, Audio::kTimeUnitPCM);
    EXPECT_EQ(position, 0u);
}

TEST_F(AudioTest, OneShotsScaleWithTheSourceVolumeAndKeepPlayingWhenItPauses)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(1.0F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip, [](AudioSource& s) { s.SetVolume(0.5F); });
    source.PlayOneShot(clip, 0.5F);
    manager.Update();
    std::vector<float> out = Render(2);
    // Sample 1.0 times source volume 0.5 times one-shot scale 0.5 makes 0.25, then the centre gain
    // applies.
    EXPECT_NEAR(out.back(), 0.25F * CenterGain(), 1e-5);
    source.SetVolume(1.0F);
    source.Pause();
    out = Render(2);
    // The one-shot started at volume 0.5 now sounds at 1.0 x 1.0 x 0.5 = 0.5. SetVolume therefore
    // reaches one-shots already under way, without a manager Update, and Pause does not silence
    // them.
    EXPECT_NEAR(out.back(), 0.5F * CenterGain(), 1e-5);
}

TEST_F(AudioTest, StoredSettingsAreCheckedWithNonFiniteValuesTakingTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        // In the first row pitch -5 is clamped to -3, doppler 7 to 5, minimum distance -1 to 0,
        // priority 300 to 255 and spread 3 to 1. In the second the maximum distance 0 lies below
        // the minimum 2 and is lifted just above it, to 2.000001. In the third an infinite doppler
        // gives the default 1, not the upper limit 5.
        float volume, pitch, doppler, minDistance, maxDistance, pan;
        int priority;
        float spread;
        // Same order as the got array below: volume, pitch, doppler, minimum distance, maximum
        // distance, pan.
        float expected[6];
        int expectedPriority;
        float expectedSpread;
    } cases[] = {
        {0.5F, -5.0F, 7.0F, -1.0F, 500.0F, 0.0F, 300, 3.0F, {0.5F, -3.0F, 5.0F, 0.0F, 500.0F, 0.0F}, 255, 1.0F},
        {1.0F, 1.0F, 1.0F, 2.0F, 0.0F, 3.0F, -4, 0.0F, {1.0F, 1.0F, 1.0F, 2.0F, 2.000001F, 1.0F}, 0, 0.0F},
        {nan, nan, infinity, nan, -infinity, nan, 128, nan, {1.0F, 1.0F, 1.0F, 1.0F, 500.0F, 0.0F}, 128, 0.0F},
    };
    StartManager();
    for (const auto& c : cases)
    {
        AudioSource& source = AddSource(MakeObject("Speaker"));
        std::vector<uint8_t> bytes = WriteStoredFields(source);
        // Behaviour part (game object reference, enabled, padding), the clip reference,
        // play on awake and padding come first.
        const size_t volume = 8 + 4 + 8 + 4;
        // Overwrites four raw bytes in the stored image, so bad values reach the source by way of
        // loading and not through its setters. Volume sits at offset 24; the four bytes at volume
        // + 8 are left as they were written.
        auto put = [&](size_t at, const void* value) { memcpy(bytes.data() + at, value, 4); };
        put(volume, &c.volume);
        put(volume + 4, &c.pitch);
        put(volume + 12, &c.priority);
        put(volume + 16, &c.doppler);
        put(volume + 20, &c.minDistance);
        put(volume + 24, &c.maxDistance);
        put(volume + 28, &c.pan);
        source.GetSpreadCurve().SetKeys(nullptr, 0);
        ReadStoredFields(source, bytes);
        const Keyframe spread(0.0F, c.spread);
        // The spread is no plain field but a curve, so it is given as a single key once the read
        // is over. CheckConsistency must come after both, as it has to see the stored fields and
        // this key together.
        source.GetSpreadCurve().SetKeys(&spread, 1);
        source.CheckConsistency();
        const float got[] = {source.GetVolume(), source.GetPitch(), source.GetDopplerLevel(), source.GetMinDistance(), source.GetMaxDistance(), source.GetPan2D()};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
        EXPECT_EQ(source.GetPriority(), c.expectedPriority);
        EXPECT_EQ(source.GetSpreadCurve().GetKey(0).value, c.expectedSpread);
        // The test never sets a custom rolloff curve, yet two keys are there after the check.
        EXPECT_EQ(source.GetCustomRolloffCurve().GetKeyCount(), 2);
    }
}

TEST_F(AudioTest, BypassMovesLiveChannelsBetweenTheDryAndWetGroups)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    // Gives the source two live channels, the main one and a one-shot, so that both can be seen to
    // move.
    source.PlayOneShot(clip, 1.0F);
    manager.Update();
    Audio::ChannelGroup group;
    source.GetMainChannel().GetChannelGroup(&group);
    EXPECT_TRUE(group == source.GetWetGroup());
    // The move happens inside this call: the groups are read straight afterwards with no Update
    // between.
    source.SetBypassEffects(true);
    source.GetMainChannel().GetChannelGroup(&group);
    EXPECT_TRUE(group == source.GetDryGroup());
    source.GetOneShots()[0]->channel.GetChannelGroup(&group);
    EXPECT_TRUE(group == source.GetDryGroup());
    Audio::ChannelGroup parent;
    source.GetDryGroup().GetParentGroup(&parent);
    // Bypassed sound still passes through the master group, because the dry group is its child.
    EXPECT_TRUE(parent == manager.GetMasterGroup());
}

TEST_F(AudioTest, SettingTheSameClipKeepsPlayingAndAnotherStops)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioClip& other = MakeClip("Buzz", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    manager.Update();
    source.SetAudioClip(&clip);
    EXPECT_TRUE(source.IsPlaying());
    source.SetAudioClip(&other);
    EXPECT_FALSE(source.IsPlaying());
    // Changing the clip also takes the source out of the manager's list at once, without waiting
    // for an Update.
    EXPECT_EQ(manager.GetPlayingSources().Count(), 0);
    // No clip and no filter: nothing plays and nothing is logged.
    source.SetAudioClip(nullptr);
    LogCapture log;
    source.Play(0);
    manager.Update();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AudioTest, PlayOnADisabledSourceWarnsAndPlays)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.SetEnabled(false);
    LogCapture log;
    // The warning does not stop the call. Exactly one message is logged, tied to this source by
    // its instance ID, and the source still plays.
    source.Play(0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Can not play a disabled audio source");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeWarning);
    EXPECT_EQ(log.Entries()[0].instanceID, source.GetInstanceID());
    manager.Update();
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioTest, AnEndedChannelStaysInThePlayingListUntilStop)
{
    AudioManager& manager = StartManager();
    // Sixteen frames are few enough for the two rendered blocks to run past the end.
    AudioClip& clip = MakeClip("Tick", EncodeConstantWav(0.5F, 16));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    manager.Update();
    Render(2);
    manager.Update();
    EXPECT_TRUE(source.GetMainChannel().IsNull());
    // The channel handle is already null here, so a place in the playing list does not mean there
    // is a channel to use. Stop is what empties the list.
    EXPECT_EQ(manager.GetPlayingSources().Count(), 1);
    source.Stop();
    EXPECT_EQ(manager.GetPlayingSources().Count(), 0);
}

TEST_F(AudioTest, ASourceSetInactiveStopsAndReleasesItsGroups)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    Corvid::GameObject& speaker = MakeObject("Speaker");
    AudioSource& source = AddSource(speaker, &clip);
    source.Play(0);
    manager.Update();
    // A level load's kept objects are deactivated in mode 1 and play on.
    source.OnDeactivate(1);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FALSE(source.GetWetGroup().IsNull());
    // Unlike the mode 1 call above, switching the game object off stops the source and leaves both
    // group handles null.
    speaker.SetActiveRecursively(false);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.GetWetGroup().IsNull());
    EXPECT_TRUE(source.GetDryGroup().IsNull());
}

TEST_F(AudioTest, RolloffTable)
{
    AudioManager& manager = StartManager();
    AudioSource& source = AddSource(MakeObject("Speaker"));
    const struct
    {
        // Mode 0 falls off inversely and is not cut at the maximum. Mode 1 is a straight line from
        // minimum to maximum. Mode 2 follows the source's custom curve over distance divided by
        // maximum. An unknown mode such as 7 gives full gain.
        int mode;
        // Mode 0 with scale 2 at distance 2 gives 1 / (1 + 2 x (2 - 1)) = 1/3, and full gain
        // inside the minimum. Mode 1 from 1 to 11 at 6 gives (11 - 6) / 10 = 0.5. Empty ranges, 3
        // to 3 in mode 1 and maximum 0 in mode 2, give 1 at whatever distance the row asks for, so
        // nothing is divided by zero.
        float minimum, maximum, scale, distance, gain;
    } cases[] = {
        {0, 1, 500, 1, 0.5F, 1}, {0, 1, 500, 1, 1, 1}, {0, 1, 500, 1, 10, 0.1F}, {0, 1, 500, 1, 500, 0.002F}, {0, 1, 500, 1, 1000, 0.001F},
        {0, 1, 500, 2, 2, 1.0F / 3}, {0, 1, 500, 2, 0.5F, 1},
        {1, 1, 11, 1, 0.5F, 1}, {1, 1, 11, 1, 6, 0.5F}, {1, 1, 11, 1, 20, 0}, {1, 3, 3, 1, 100, 1},
        {2, 1, 500, 1, 250, 0.5F}, {2, 1, 500, 1, 700, 0}, {2, 0, 0, 1, 700, 1},
        {7, 1, 500, 1, 1000, 1},
    };
    for (const auto& c : cases)
    {
        // One source and one manager serve all rows, so each row has to set all four inputs again.
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minimum);
        source.SetMaxDistance(c.maximum);
        manager.SetRolloffScale(c.scale);
        EXPECT_NEAR(ComputeAudioRolloff(source, c.distance), c.gain, 1e-6) << c.mode << " at " << c.distance;
    }
    // A channel with no source behind it gets gain 0, which is silence, and not full volume.
    Audio::Channel unowned;
    EXPECT_EQ(AudioRolloffCallback(&unowned, 1.0F), 0.0F);
}

TEST_F(AudioTest, ASource10UnitsToTheRightIsHeardOnTheRightAtItsRolloff)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100), Audio::kSoundTypeWAV, 0, true);
    AddListener(MakeObject("Ear"));
    AudioSource& source = AddSource(MakeObject("Speaker", Vector3f(10.0F, 0.0F, 0.0F)), &clip);
    source.Play(0);
    manager.Update();
    manager.Update();
    const std::vector<float> out = Render(3);
    EXPECT_NEAR(out[out.size() - 2], 0.0F, 1e-6);
    // Sample 0.5 times a rolloff of 0.1, which is 1/10 at ten units, makes 0.05. The sound is
    // fully to the right, so the centre gain plays no part.
    EXPECT_NEAR(out.back(), 0.05F, 1e-6);
}

TEST_F(AudioTest, TheLaterListenerIsTheReferenceUntilItIsDisabled)
{
    AudioManager& manager = StartManager();
    AudioListener& first = AddListener(MakeObject("First", Vector3f(1.0F, 0.0F, 0.0F)));
    AudioListener& second = AddListener(MakeObject("Second", Vector3f(2.0F, 0.0F, 0.0F)));
    EXPECT_EQ(manager.GetActiveListener(), &second);
    second.SetEnabled(false);
    EXPECT_EQ(manager.GetActiveListener(), &first);
    // The listener that takes over reports its own place as the previous position, not that of the
    // second, so the switch itself does not look like movement.
    EXPECT_EQ(first.GetPreviousPosition(), Vector3f(1.0F, 0.0F, 0.0F));
}

TEST_F(AudioTest, UpdateStepIsFixedUnderAnAncestorsBodyAndNeverRecomputed)
{
    StartManager();
    Corvid::GameObject& grandparent = MakeObject("Sled");
    Corvid::GameObject& parent = MakeObject("Seat", Vector3f::zero, &grandparent);
    Corvid::GameObject& child = MakeObject("Rider", Vector3f::zero, &parent);
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    body->ResetToDefaults();
    // The body sits two levels above the child, so the search has to go past the direct parent.
    grandparent.AttachComponent(*body);
    EXPECT_EQ(ChooseAudioUpdateStep(child), 1);
    AudioListener& listener = AddListener(MakeObject("Ear"));
    listener.Update();
    // With no body on the object, the first Update settles the mode at 2.
    EXPECT_EQ(listener.GetVelocityUpdateMode(), 2);
    Rigidbody* later = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    later->ResetToDefaults();
    listener.GetGameObject().AttachComponent(*later);
    // A body is now on the listener's own object, but the mode chosen earlier stays.
    listener.FixedUpdate();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), 2);
}
}
