/*
 * Builds perpendicular and unit vectors while steering around divisions by near-zero lengths.
 */
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/MathUtilities.h"

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // For a unit n, the branch keeps the divisor's squared length at about one half or more:
    // either z alone supplies it, or x and y together do.
    if (Abs(n.z) > 0.70710677F)
    {
        float k = InvSqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0F, -n.z * k, n.y * k);
    }
    float k = InvSqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0F);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    float normalLength = Magnitude(*normal);
    if (normalLength > Vector3f::epsilon)
        *normal /= normalLength;
    else
        *normal = Vector3f::xAxis;

    *tangent -= *normal * Dot(*normal, *tangent);
    // Next to nothing is left when tangent was parallel to normal or zero, so a perpendicular is
    // made up instead.
    float tangentLength = Magnitude(*tangent);
    if (tangentLength < Vector3f::epsilon)
        *tangent = OrthoNormalVectorFast(*normal);
    else
        *tangent /= tangentLength;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    // Scaling by the largest component first keeps the squares away from underflow and overflow.
    float absolute[3];
    for (int i = 0; i < 3; ++i)
    {
        // Components below epsilon count as zero, so a vector made up of such components takes the
        // zero path below.
        absolute[i] = Abs(v[i]);
        if (absolute[i] < Vector3f::epsilon)
            absolute[i] = 0.0F;
    }

    int largest = 0;
    if (absolute[1] > absolute[largest])
        largest = 1;
    if (absolute[2] > absolute[largest])
        largest = 2;

    float m = absolute[largest];
    if (m == 0.0F)
    {
        invLength = 0.0F;
        return Vector3f::yAxis;
    }

    // The two axes other than largest. For (3, 0, 4), m is 4, a is 0.75, b is 0 and k is 0.8,
    // giving (0.6, 0, 0.8) and invLength 0.2.
    const int first = largest == 0 ? 1 : 0;
    const int second = largest == 2 ? 1 : 2;
    float a = absolute[first] == 0.0F ? 0.0F : v[first] / m;
    float b = absolute[second] == 0.0F ? 0.0F : v[second] / m;
    float k = InvSqrt(a * a + b * b + 1.0F);

    Vector3f result;
    result[first] = a * k;
    result[second] = b * k;
    // The largest component divided by m is 1 or -1, so only its sign has to be restored.
    result[largest] = v[largest] < 0.0F ? -k : k;
    invLength = k / m;
    return result;
}
