#pragma once
#include "Runtime/Graphics/ParticleSystem/RangeCurve.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

#include <cstdint>

struct SubEmissionRecord;

// How often and when a system emits.
struct ParticleEmissionData
{
    enum Type
    {
        kEmitByTime = 0,
        kEmitByDistance = 1
    };
    enum { kMaxBursts = 4 };

    ParticleEmissionData();

    int32_t type;
    RangeCurve rate;
    float burstTimes[kMaxBursts];
    uint16_t burstCounts[kMaxBursts];
    uint8_t burstCount;

    static const char* GetTypeString() { return "EmissionData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The stored settings the simulation reads.
struct ParticleSystemSettings
{
    float duration = 5.0F;
    float startDelay = 0.0F;
    float speed = 1.0F;
    bool looping = true;
    bool useLocalSpace = false;
};

// The fraction of a particle between births and the one carried to the next span.
struct ParticleEmissionPair
{
    float interval = 0.0F;
    float accumulator = 0.0F;
};

enum SubEmitterSlot
{
    kSubEmitterBirth = 0,
    kSubEmitterDeath = 1,
    kSubEmitterCollision = 2,
    kSubEmitterSlotCount = 3
};

// What a system carries from frame to frame and within a frame.
struct ParticleSystemRunState
{
    float accumulatedDt = 0.0F;
    float delayT = 0.0F;
    bool playing = false;
    // A system that never played counts as stopped, so a parent can start it.
    bool stopped = true;
    bool stopEmitting = false;
    bool emitByDistance = false;
    int32_t emitCounter = 0;
    Matrix4x4f emitterMatrix = Matrix4x4f::identity;
    Vector3f emitterVelocity = Vector3f::zero;
    Vector3f minBounds = Vector3f::zero;
    Vector3f maxBounds = Vector3f::zero;
    float t = 0.0F;
    Vector3f oldPosition = Vector3f::zero;
    int32_t numLoops = 0;
    float maxSize = 0.0F;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t sortMode = 0;

    SubEmissionRecord* subEmissions = nullptr;
    int32_t subEmissionCount = 0;
    int32_t subEmissionCapacity = 0;
    ParticleEmissionData subEmitterEmission[kSubEmitterSlotCount];
    float birthStartDelay = 0.0F;
    float birthDuration = 0.0F;
    float birthStartLifetime = 0.0F;
    bool slotPresent[kSubEmitterSlotCount] = {false, false, false};

    ParticleEmissionPair emission;

    bool HasSubEmissionRoom() const { return subEmissionCount < subEmissionCapacity; }
};

// A request, made inside a job, to emit into a sub-emitter system after the jobs.
struct SubEmissionRecord
{
    ParticleEmissionPair pair;
    Vector3f position;
    Vector3f velocity;
    int32_t slot;
    int32_t count;
    int32_t rateCount;
    float spanLength;
    float spanStart;
    float timeSinceRequest;
};

template<class TransferFunction>
void ParticleEmissionData::Transfer(TransferFunction& transfer)
{
    static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    transfer.Transfer(type, "m_Type");
    transfer.Transfer(rate, "rate");
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstTimes[i], kTimeNames[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(burstCounts[i], kCountNames[i]);
    transfer.Transfer(burstCount, "m_BurstCount");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (burstCount > kMaxBursts)
            burstCount = kMaxBursts;
    }
}
