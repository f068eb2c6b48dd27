/*
 * Converts rotations between quaternions, matrices and Euler angles, and builds them from
 * directions. Matrices are the common middle step: Euler extraction, from-to and look rotations
 * each form a 3x3 matrix first, and the latter two turn it back through
 * RotationMatrixToQuaternion. Slerp works on the quaternions directly.
 */
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    const RotationColumns columns = QuaternionRotationColumns(q);
    const Vector3f* source[3] = {&columns.x, &columns.y, &columns.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = (*source[column])[row];
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m)
{
    Matrix4x4SetTR(m, Vector3f(0.0F, 0.0F, 0.0F), q);
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

// Half angles, because q v q* applies the quaternion twice. The rightmost factor acts first, which
// gives the order z, x, y.
Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    const float hx = euler.x * 0.5F, hy = euler.y * 0.5F, hz = euler.z * 0.5F;
    Quaternionf qx(std::sin(hx), 0.0F, 0.0F, std::cos(hx));
    Quaternionf qy(0.0F, std::sin(hy), 0.0F, std::cos(hy));
    Quaternionf qz(0.0F, 0.0F, std::sin(hz), std::cos(hz));
    return (qy * qx) * qz;
}

Quaternionf RotationMatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation the trace is 4w^2 - 1, so s below is 2w. The identity has trace 3, giving s =
    // 2 and w = 1.
    if (trace > 0.0F)
    {
        float s = std::sqrt(trace + 1.0F);
        q.w = s * 0.5F;
        s = 0.5F / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Start from the largest diagonal entry so that s stays well away from zero.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, which keeps the sign of the difference used for w right. A
        // half turn about x has diagonal 1, -1, -1: i = 0, s = 2, x = 1 and w = 0.
        int j = kNext[i];
        int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0F);
        q[i] = s * 0.5F;
        s = 0.5F / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return NormalizeQuaternion(q);
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity;
    Matrix3x3f m;
    // The matrix builder expects unit vectors, hence the divisions, which the length test above
    // keeps away from zero.
    Matrix3x3SetFromToRotation(m, from / fromLength, to / toLength);
    return RotationMatrixToQuaternion(m);
}

bool QuaternionFromLookRotation(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    out = RotationMatrixToQuaternion(m);
    return true;
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t)
{
    Quaternionf target = q2;
    float d = Dot(q1, q2);
    // q and -q are the same rotation, so flipping one end selects the shorter arc.
    if (d < 0.0F)
    {
        target = -target;
        d = -d;
    }

    // Close rotations: sin(a) is too small to divide by, and the straight line is accurate.
    if (!(d < 0.95F))
        return NormalizeQuaternion(q1 + (target - q1) * t);

    float angle = std::acos(d);
    float s1 = std::sin((1.0F - t) * angle);
    float s2 = std::sin(t * angle);
    return (q1 * s1 + target * s2) / std::sin(angle);
}

// Relies on the first attempt leaving out alone when it fails.
bool LookRotationOrFromTo(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    if (QuaternionFromLookRotation(view, up, out))
        return true;
    const float length = Magnitude(view);
    // Written as a negation so that a NaN length is refused as well.
    if (!(length > 1e-5F))
        return false;
    Matrix3x3f rotation;
    Matrix3x3SetFromToRotation(rotation, Vector3f(0.0F, 0.0F, 1.0F), view / length);
    out = RotationMatrixToQuaternion(rotation);
    return true;
}
