/*
 * Turns a channel's distance from the listener into a gain. The callback finds the source behind
 * the channel and hands it to ComputeAudioRolloff, which applies that source's mode and, for the
 * logarithmic one, the manager's rolloff scale. The small helpers serve motion and direction
 * maths, with fallbacks for near-zero lengths and steps.
 */
#include "Runtime/Audio/AudioRolloff.h"
#include <algorithm>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001F ? v / length : Vector3f::zero;
}

float GetAudioInverseDeltaTime()
{
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerByIndex(kManagerTimeManager));
    return time != nullptr && time->GetDeltaTime() > 0.00001F ? time->GetInvDeltaTime() : 1.0F;
}

float ComputeAudioRolloff(const AudioSource& source, float distance)
{
    const float minimum = source.GetMinDistance();
    const float maximum = source.GetMaxDistance();
    const AudioManager* manager = GetAudioManagerInstance();
    const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0F;
    float gain = 1.0F;
    switch (source.GetRolloffMode())
    {
    // With minimum 1, scale 2 and distance 3, the scaled distance is 1 + 2 * 2 = 5 and the gain
    // 0.2.
    case AudioSource::kRolloffLogarithmic:
        // No cut-off at the maximum distance: the gain keeps falling as min / d.
        if (distance > minimum && scale != 1.0F)
            distance = minimum + scale * (distance - minimum);
        gain = minimum / std::max(distance, 0.000001F);
        break;
    case AudioSource::kRolloffLinear:
        // Equal distances would divide by zero below.
        if (maximum - minimum <= 0.0F)
            return 1.0F;
        // Minimum 1 and maximum 5 give 3 / 4 = 0.75 at distance 2.
        gain = (maximum - distance) / (maximum - minimum);
        break;
    case AudioSource::kRolloffCustom:
        if (maximum <= 0.0F)
            return 1.0F;
        // Unlike the pan-level and spread curves, the curve's own wrap modes apply outside its keys.
        gain = source.GetCustomRolloffCurve().Evaluate(distance / maximum);
        break;
    default:
        break;
    }
    return std::clamp(gain, 0.0F, 1.0F);
}

float AudioRolloffCallback(Audio::Channel* channel, float distance)
{
    const AudioSource* source = channel != nullptr ? GetAudioSourceFromChannel(*channel) : nullptr;
    return source != nullptr ? ComputeAudioRolloff(*source, distance) : 0.0F;
}
