#pragma once
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"

#include <cstdint>
#include <string>

// The tracks of an animation clip, each addressed by a transform path. The binding
// hash (0 until the binder first resolves the track) is not stored.

// The clip reports keys it had to repair, naming itself and the path, so a track reads
// its curve's fields alone.
template<class TransferFunction, class Curve>
void TransferTrackCurve(TransferFunction& transfer, Curve& curve)
{
    if constexpr (TransferFunction::IsReading())
        curve.TransferFields(transfer);
    else
        transfer.Transfer(curve, "curve");
}

// Rotation (Quaternionf) and position or scale (Vector3f) tracks of one transform.
template<class T>
struct TransformCurve
{
    std::string path;
    AnimationCurveTpl<T> curve;
    uint32_t hash = 0;

    static const char* GetTypeString();
    static constexpr bool kSerializedWithoutReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferTrackCurve(transfer, curve);
        transfer.Transfer(path, "path");
    }
};
typedef TransformCurve<Quaternionf> QuaternionCurve;
typedef TransformCurve<Vector3f> Vector3Curve;
template<>
inline const char* QuaternionCurve::GetTypeString() { return "QuaternionCurve"; }
template<>
inline const char* Vector3Curve::GetTypeString() { return "Vector3Curve"; }

struct FloatCurve
{
    std::string path;
    std::string attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    AnimationCurve curve;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferTrackCurve(transfer, curve);
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};
