/*
 * Evaluates the falloff curve; at t = 0.82 the fade is 0.5, halving 1 / 21.5.
 */
#include "Runtime/Camera/LightFalloff.h"

namespace
{
const float kFadeStart = 0.64F;
}

float LightFalloff(float t)
{
    if (t > 1.0F)
        return 0.0F;
    const float value = 1.0F / (25.0F * t + 1.0F);
    if (t <= kFadeStart)
        return value;
    const float fade = (t - kFadeStart) / (1.0F - kFadeStart);
    return value * (1.0F - fade);
}
