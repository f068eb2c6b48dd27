/*
 * Turns positions, angles, distances and velocities into the plain factors a mixer multiplies
 * gains and playback steps by. The functions keep no state and work from their arguments alone,
 * with small vector helpers doing the geometry.
 */
#include "Kits/Audio/AudioLaws.h"

#include <algorithm>
#include <cmath>

namespace Audio
{
namespace
{
    Vector Subtract(const Vector& a, const Vector& b) { return Vector{ a.x - b.x, a.y - b.y, a.z - b.z }; }
    float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    float Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
    Vector Cross(const Vector& a, const Vector& b)
    {
        return Vector{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    }
    // The unit vector, or zero for a vector too short to have a direction.
    Vector Normalize(const Vector& a)
    {
        const float length = Length(a);
        if (length <= 1e-12f)
            return Vector{};
        return Vector{ a.x / length, a.y / length, a.z / length };
    }
}

void MonoPanGains(float pan, float& left, float& right)
{
    // Pan -1 gives angle 0 (left 1, right 0) and pan 0 gives pi / 4 (about 0.707 each), so the
    // squares of the two gains add up to 1.
    const double angle = (double(pan) + 1.0) * M_PI / 4.0;
    left = float(std::cos(angle));
    right = float(std::sin(angle));
}

float ListenerPan(const Vector& source, const Vector& listener, const Vector& forward, const Vector& up)
{
    return Dot(Normalize(Subtract(source, listener)), Normalize(Cross(up, forward)));
}

float SpreadPan(float pan3D, float spreadDegrees)
{
    return pan3D * (1.0f - spreadDegrees / 360.0f);
}

float DistanceGain(float distance, float minDistance, float rolloffScale)
{
    // With minimum 1, scale 1 and distance 4 this is 4, a gain of 0.25. The floor below prevents 0
    // / 0 when minimum and distance are both 0.
    const float attenuated = minDistance + rolloffScale * std::max(distance - minDistance, 0.0f);
    return std::min(1.0f, minDistance / std::max(attenuated, 1e-6f));
}

float ConeGain(const Vector& orientation, const Vector& source, const Vector& listener,
               float insideDegrees, float outsideDegrees, float outsideVolume)
{
    const Vector axis = Normalize(orientation);
    const Vector toListener = Normalize(Subtract(listener, source));
    // Normalize returns an exact zero vector when there is no direction, so comparing with 0 is
    // enough.
    if (Dot(axis, axis) == 0.0f || Dot(toListener, toListener) == 0.0f)
        return 1.0f;
    // Rounding can carry the dot product of two unit vectors just past 1, where acos gives NaN.
    const float cosine = std::clamp(Dot(axis, toListener), -1.0f, 1.0f);
    const float theta = float(std::acos(double(cosine)) * 180.0 / M_PI);
    const float inside = insideDegrees * 0.5f;
    const float outside = outsideDegrees * 0.5f;
    if (theta <= inside)
        return 1.0f;
    if (theta >= outside)
        return outsideVolume;
    // Here inside < theta < outside, so the divisor is positive. Angles 60 and 120 with outside
    // volume 0 and theta 45 give 1 - 15 / 30 = 0.5.
    return 1.0f + (outsideVolume - 1.0f) * (theta - inside) / (outside - inside);
}

float DopplerFactor(const Vector& source, const Vector& sourceVelocity,
                    const Vector& listener, const Vector& listenerVelocity, float scale)
{
    const Vector w = Normalize(Subtract(listener, source));
    // Staying under the speed of sound keeps both sides of the ratio positive. A source
    // approaching a still listener at 34 gives 340 / 306, about 1.11.
    const float limit = 0.99f * kSpeedOfSound;
    const float listenerSpeed = std::clamp(scale * Dot(listenerVelocity, w), -limit, limit);
    const float sourceSpeed = std::clamp(scale * Dot(sourceVelocity, w), -limit, limit);
    return (kSpeedOfSound - listenerSpeed) / (kSpeedOfSound - sourceSpeed);
}

int GetSpeakerModeChannels(int speakerMode)
{
    static const int kChannels[] = { 2, 1, 2, 4, 5, 6, 8, 2 };
    if (speakerMode < 0 || speakerMode > kSpeakerMatrixStereo)
        return 0;
    return kChannels[speakerMode];
}
}
