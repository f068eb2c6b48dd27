/*
 * Sets up default emission data: by time, rate scalar 10, zero bursts counted.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

ParticleEmissionData::ParticleEmissionData() : type(kEmitByTime), burstTimes{0.0F, 0.0F, 0.0F, 0.0F}, burstCounts{0, 0, 0, 0}, burstCount(0)
{
    rate.SetScalar(10.0F);
}
