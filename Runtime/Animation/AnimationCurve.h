#pragma once
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

class BinaryReadTransfer;

// The value types a curve can key, seen as runs of floats.
template<class T>
struct CurveValueTraits;
template<>
struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr float Zero() { return 0.0F; }
};
template<>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr Vector3f Zero() { return Vector3f(0.0F, 0.0F, 0.0F); }
};
template<>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr Quaternionf Zero() { return Quaternionf(0.0F, 0.0F, 0.0F, 0.0F); }
};

template<class T>
inline float* CurveComponents(T& value) { return reinterpret_cast<float*>(&value); }
template<class T>
inline const float* CurveComponents(const T& value) { return reinterpret_cast<const float*>(&value); }

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero()) {}
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}

    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kSerializedPlainRecord = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(KeyframeTpl<float>) == 16 && sizeof(KeyframeTpl<Vector3f>) == 40 && sizeof(KeyframeTpl<Quaternionf>) == 52,
              "keys are streamed as their memory");
static_assert(std::is_trivially_copyable_v<Keyframe>, "key arrays move bytewise");

// Repeat(t, L) = t - L floor(t / L), and ping-pong over [0, L]; a zero length maps every time to 0.
float WrapRepeat(float t, float length);
float WrapPingPong(float t, float length);

// Stored wrap codes for times outside the keys.
enum CurveWrapCode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2
};
// Between the scripts' wrap modes (2 loop, 4 ping-pong, 8 clamp forever, ...) and the codes.
int32_t WrapCodeFromScriptWrapMode(int32_t mode);
int32_t ScriptWrapModeFromWrapCode(int32_t code);

// A keyed function of time: cubic Hermite segments between keys sorted by time.
// The two caches hold the power-form cubic of the last segment used, so nearby
// evaluations cost one polynomial; every edit of the keys or wrap codes empties them.
// Evaluations fill the caches: one curve is evaluated by one thread at a time.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    enum WrapCode
    {
        kWrapPingPong = ::kWrapPingPong,
        kWrapRepeat = ::kWrapRepeat,
        kWrapClamp = ::kWrapClamp
    };

    // value(t) = ((c0 u + c1) u + c2) u + c3 with u = t - time, for time <= t < timeEnd.
    struct Cache
    {
        int32_t index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0F;
        T coeff[4] = {CurveValueTraits<T>::Zero(), CurveValueTraits<T>::Zero(), CurveValueTraits<T>::Zero(), CurveValueTraits<T>::Zero()};

        T Evaluate(float t) const
        {
            const float u = t - time;
            return ((coeff[0] * u + coeff[1]) * u + coeff[2]) * u + coeff[3];
        }
    };

    AnimationCurveTpl();

    // Wrap-aware, through the evaluation cache.
    T Evaluate(float time) const
    {
        if (m_EvaluationCache.time <= time && time < m_EvaluationCache.timeEnd)
            return m_EvaluationCache.Evaluate(time);
        return EvaluateMissed(time);
    }
    // Wrap-aware without touching either cache.
    T EvaluateUncached(float time) const;
    // The clamped evaluation of clip sampling (inline: the cache hit is the frame's common case).
    T EvaluateClamped(float time) const
    {
        if (m_ClampCache.time <= time && time < m_ClampCache.timeEnd)
            return m_ClampCache.Evaluate(time);
        return EvaluateClampedMissed(time);
    }

    // (first key time, last key time); (+infinity, -infinity) when empty.
    std::pair<float, float> GetKeyTimeSpan() const;

    // The new key's index, or -1 when a key has that exact time or the time is not finite.
    int AddKey(const Keyframe& key);
    int AddKeySmoothTangents(float time, const T& value);
    // Erases keys [first, last).
    void RemoveKeys(int first, int last);
    // The segment holding time strictly inside the keys, else -1.
    int FindIndex(float time) const;
    // The key's new index; a time too near another key's, or not finite, keeps the old time.
    int MoveKey(int index, const Keyframe& key);
    // Copies the keys sorted by time (stable); keys without a finite time are dropped with one error.
    void SetKeys(const Keyframe* keys, size_t count);

    const KeyframeContainer& GetKeys() const { return m_Curve; }
    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }

    // Script wrap modes.
    void SetPreInfinity(int32_t scriptWrapMode) { SetPreInfinityCode(WrapCodeFromScriptWrapMode(scriptWrapMode)); }
    void SetPostInfinity(int32_t scriptWrapMode) { SetPostInfinityCode(WrapCodeFromScriptWrapMode(scriptWrapMode)); }
    int32_t GetPreInfinity() const { return ScriptWrapModeFromWrapCode(m_PreInfinity); }
    int32_t GetPostInfinity() const { return ScriptWrapModeFromWrapCode(m_PostInfinity); }
    // Stored codes, as files hold them.
    void SetPreInfinityCode(int32_t code);
    void SetPostInfinityCode(int32_t code);
    int32_t GetPreInfinityCode() const { return m_PreInfinity; }
    int32_t GetPostInfinityCode() const { return m_PostInfinity; }

    void ResetEvaluationCaches();

    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kSerializedWithoutReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The fields alone: an owner that reports bad keys with its own names calls
    // RepairKeysReadFromFile after it.
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer);
    // Non-finite key times break the order every search relies on: such keys are
    // dropped and the rest sorted stably (keys in a resource image are copied first).
    // True when anything changed.
    bool RepairKeysReadFromFile();

private:
    template<class U>
    friend void SmoothCurveTangents(AnimationCurveTpl<U>& curve, int index, float bias);

    std::pair<int, int> FindSegment(float time, int hint) const;
    void FillSegmentCache(Cache& cache, int lhs, int rhs, float offset) const;
    static void FillConstantCache(Cache& cache, float start, float end, const T& value);
    T EvaluateMissed(float time) const;
    T EvaluateClampedMissed(float time) const;
    void ReadKeys(BinaryReadTransfer& transfer);

    mutable Cache m_EvaluationCache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Clamped and cached; clip sampling's evaluation. An empty curve answers zero.
template<class T>
inline T EvaluateCurveCached(const AnimationCurveTpl<T>& curve, float time)
{
    return curve.EvaluateClamped(time);
}

// Both slopes of the key from its neighbours' secants; bias weighs the left one (1) against the right (-1).
template<class T>
void SmoothCurveTangents(AnimationCurveTpl<T>& curve, int index, float bias);

// One error for keys of a curve read from a file that had to be dropped or sorted.
void ReportRepairedCurveKeys();

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::TransferFields(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        ReadKeys(transfer);
    else
        transfer.Transfer(m_Curve, "m_Curve", 1);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", 1);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", 1);
    if constexpr (TransferFunction::IsReading())
        ResetEvaluationCaches();
}

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    TransferFields(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        if (RepairKeysReadFromFile())
            ReportRepairedCurveKeys();
    }
}

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
