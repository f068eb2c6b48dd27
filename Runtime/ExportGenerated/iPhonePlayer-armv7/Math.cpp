/*
 * Implements the script-side bounds, matrix and quaternion operations on top of the native math
 * library. Arguments arrive by reference to the managed values, and apart from the containment
 * test, which returns a bool, results are written to the last parameter. No state is kept between
 * calls. The Register functions at the end bind each operation to its script name, and the string
 * and function address there must stay paired.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Math.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

// The managed value types share the native layouts; results go through the caller's out slot.
namespace
{
    const char* const kSourceFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/Math";

    bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB& bounds, const Vector3f& point)
    {
        return bounds.Contains(point);
    }

    void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f& m, Matrix4x4f& value)
    {
        // m and value may be the same matrix in the caller, so the inverse reads from a copy while
        // it writes value.
        const Matrix4x4f copy = m;
        InvertMatrix4x4Full(copy, value);
    }

    void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f& m, Matrix4x4f& value)
    {
        Matrix4x4f copy = m;
        // The transpose works in place, so it runs on the copy and leaves the caller's source
        // untouched.
        Matrix4x4Transpose(copy);
        value = copy;
    }

    void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale, Matrix4x4f& value)
    {
        Matrix4x4SetTRS(value, translation, rotation, scale);
    }

    void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf& rotation, Quaternionf& value)
    {
        // The conjugate equals the inverse only for a unit quaternion, so callers must pass a
        // normalised rotation.
        value = Conjugate(rotation);
    }

    void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf& from, const Quaternionf& to, float t, Quaternionf& value)
    {
        // Values outside 0 to 1 stop at the ends: a t of 1.5 acts as 1 and gives the rotation to.
        value = Slerp(from, to, std::clamp(t, 0.0F, 1.0F));
    }

    void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f& from, const Vector3f& to, Quaternionf& value)
    {
        value = FromToQuaternion(from, to);
    }

    void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler, Quaternionf& value)
    {
        value = EulerToQuaternion(euler);
    }

    void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& rotation, Vector3f& value)
    {
        // The angles are taken from a unit quaternion; one that cannot be normalised counts as no
        // rotation.
        value = QuaternionToEuler(NormalizeQuaternionOrIdentity(rotation));
    }

    void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f& axis, Quaternionf& value)
    {
        // The angle comes in degrees: 90 / 360 * 2 * pi is about 1.571 radians.
        const float radians = angle / 360.0F * 2.0F * 3.1415927F;
        const float length = Magnitude(axis);
        // Written as a negated comparison so that a NaN length also ends in the identity, along
        // with axes too short to divide by.
        if (!(length > 1e-6F))
        {
            value = Quaternionf::identity;
            return;
        }
        const float half = radians * 0.5F;
        // Dividing by the length here normalises the axis in the same step. For 90 degrees about
        // (0, 2, 0), s is 0.7071 / 2 = 0.3536, which gives y = 2 * 0.3536 = 0.7071 and w = 0.7071.
        const float s = std::sin(half) / length;
        value = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    }

    void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& value)
    {
        // Starts as the identity, so value gets a defined rotation even if the call below fails
        // without writing one. A failure is logged, not raised.
        Quaternionf result = Quaternionf::identity;
        if (!LookRotationOrFromTo(forward, up, result))
            CORVID_LOG_AT(kSourceFile, __LINE__, "Look rotation viewing vector is zero");
        value = result;
    }
}

void RegisterBoundsBindings()
{
    RegisterInternalCall("CorvidEngine.Bounds::INTERNAL_CALL_Internal_Contains", (const void*)&Bounds_INTERNAL_CALL_Internal_Contains);
}

void RegisterMatrix4x4Bindings()
{
    RegisterInternalCall("CorvidEngine.Matrix4x4::INTERNAL_CALL_Inverse", (const void*)&Matrix4x4_INTERNAL_CALL_Inverse);
    RegisterInternalCall("CorvidEngine.Matrix4x4::INTERNAL_CALL_Transpose", (const void*)&Matrix4x4_INTERNAL_CALL_Transpose);
    RegisterInternalCall("CorvidEngine.Matrix4x4::INTERNAL_CALL_TRS", (const void*)&Matrix4x4_INTERNAL_CALL_TRS);
}

void RegisterQuaternionBindings()
{
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_AngleAxis", (const void*)&Quaternion_INTERNAL_CALL_AngleAxis);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_FromToRotation", (const void*)&Quaternion_INTERNAL_CALL_FromToRotation);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", (const void*)&Quaternion_INTERNAL_CALL_Internal_FromEulerRad);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", (const void*)&Quaternion_INTERNAL_CALL_Internal_ToEulerRad);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_Inverse", (const void*)&Quaternion_INTERNAL_CALL_Inverse);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_LookRotation", (const void*)&Quaternion_INTERNAL_CALL_LookRotation);
    RegisterInternalCall("CorvidEngine.Quaternion::INTERNAL_CALL_Slerp", (const void*)&Quaternion_INTERNAL_CALL_Slerp);
}
