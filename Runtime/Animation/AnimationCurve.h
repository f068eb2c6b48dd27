#pragma once
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <limits>

struct Keyframe
{
    float time;
    float value;
    float inSlope;
    float outSlope;

    DECLARE_SERIALIZED_PLAIN_RECORD(Keyframe)
};

template<class TransferFunction>
void Keyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
    transfer.Transfer(inSlope, "inSlope");
    transfer.Transfer(outSlope, "outSlope");
}

// A keyed float function of time. The two caches hold the cubic of the last
// segment used; every edit of the keys or wrap codes empties them.
class AnimationCurve
{
public:
    // Stored wrap codes for times outside the keys.
    enum WrapCode
    {
        kWrapPingPong = 0,
        kWrapRepeat = 1,
        kWrapClamp = 2
    };

    struct Cache
    {
        int32_t index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0F;
        float coeff[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    };

    AnimationCurve();

    // Copies the keys, sorted by time.
    void SetKeys(const Keyframe* keys, size_t count);
    const dynamic_array<Keyframe>& GetKeys() const { return m_Curve; }
    int32_t GetPreInfinityCode() const { return m_PreInfinity; }
    int32_t GetPostInfinityCode() const { return m_PostInfinity; }
    void ResetEvaluationCaches();
    // The Hermite cubic between the keys around time; outside the keys the end values hold.
    float Evaluate(float time) const;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    Cache m_EvaluationCache;
    Cache m_ClampCache;
    dynamic_array<Keyframe> m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

template<class TransferFunction>
void AnimationCurve::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", 1);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", 1);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", 1);
    if constexpr (TransferFunction::IsReading())
        ResetEvaluationCaches();
}
