#pragma once
#include "Kits/Audio/AudioHandles.h"
#include "Runtime/Math/Vector3f.h"

class AudioSource;

// The vector over its length, or zero for one shorter than 0.00001.
Vector3f NormalizeOrZero(const Vector3f& v);
// 1 / the running step's delta time (fixed or frame), 1 for a step of 0.00001 or less.
float GetAudioInverseDeltaTime();
// The source's gain at a distance from the listener, 0 to 1, by its rolloff mode.
float ComputeAudioRolloff(const AudioSource& source, float distance);
// The kit's 3D rolloff callback: 0 for a channel that leads to no source.
float AudioRolloffCallback(Audio::Channel* channel, float distance);
