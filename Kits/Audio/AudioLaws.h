#pragma once
#include "Kits/Audio/AudioTypes.h"

// The laws the mixer follows; tests compute their expected samples from these.
//
// Resampling: linear interpolation between the two stored frames around the read
// position; the position advances by frequency x Doppler factor / output rate per
// output frame, backwards when that is negative. The frame after the last is 0, or the
// first when the channel loops; a channel that is not looping ends once its position
// leaves the sound.
//
// Gain of a channel: volume x the volumes of its group and every group above it up to
// the master x (3D only) distance gain x cone gain, times the pan gains below; 0 when
// muted. A new target gain is reached linearly over one block: frame n of a block of N
// (n from 0) is mixed with previous + (target - previous) x (n + 1) / N. A channel's
// first block takes its gains at once.
//
// Pan (2D): a mono sound at pan p gets MonoPanGains(p) on the front pair. A sound of
// several channels sends channel i to output i, its front pair scaled by min(1, 1 - p)
// and min(1, 1 + p). Mono output takes the unpanned sound (several channels averaged).
//
// 3D (mode 0x10): a sound of several channels is averaged to mono first. With pan level
// l the front pair gets (1 - l) x MonoPanGains(pan) + l x MonoPanGains(SpreadPan(p3, s)),
// p3 = ListenerPan(...). Distance, cone and Doppler act on 3D channels only.
namespace Audio
{
// cos((p + 1) pi / 4) and sin((p + 1) pi / 4).
void MonoPanGains(float pan, float& left, float& right);

// dot(normalize(S - L), normalize(up x forward)); 0 when S = L or the axes are parallel.
float ListenerPan(const Vector& source, const Vector& listener, const Vector& forward, const Vector& up);

// A spread of s degrees narrows the 3D pan: p3 x (1 - s / 360).
float SpreadPan(float pan3D, float spreadDegrees);

// Without the custom-rolloff bit: min(1, min / max(min + scale x max(d - min, 0), 1e-6)).
float DistanceGain(float distance, float minDistance, float rolloffScale);

// With theta the angle in degrees between the cone orientation and L - S: 1 up to
// inside / 2, outsideVolume from outside / 2, linear between. A zero orientation or
// S = L gives 1.
float ConeGain(const Vector& orientation, const Vector& source, const Vector& listener,
               float insideDegrees, float outsideDegrees, float outsideVolume);

// With c = 340 units/s, D = the system's Doppler scale x the channel's level and
// w = normalize(L - S): (c - D V_L.w) / (c - D V_S.w), each product clamped to +-0.99c.
float DopplerFactor(const Vector& source, const Vector& sourceVelocity,
                    const Vector& listener, const Vector& listenerVelocity, float scale);

const float kSpeedOfSound = 340.0f;
}
