#pragma once
#include <xmmintrin.h>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

// A 4x4 matrix as its four columns in registers, for code that builds a matrix and uses
// it at once: stored and applied from the same registers, nothing is read back from the
// stores just made (a load spanning several of them waits for all to retire).
struct MatrixColumns
{
    __m128 column[4];
};

// T x R, and T x R x S when scaled; the same products as the plain formula.
template<bool kScaled>
inline MatrixColumns TRSColumns(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale)
{
    const RotationColumns r = QuaternionRotationColumns(rotation);
    const auto column = [](const Vector3f& v, float s) {
        return kScaled ? _mm_setr_ps(v.x * s, v.y * s, v.z * s, 0.0F) : _mm_setr_ps(v.x, v.y, v.z, 0.0F);
    };
    return MatrixColumns{{column(r.x, scale.x), column(r.y, scale.y), column(r.z, scale.z),
        _mm_setr_ps(translation.x, translation.y, translation.z, 1.0F)}};
}

// A column per store.
inline void StoreColumns(const MatrixColumns& m, Matrix4x4f& out)
{
    _mm_storeu_ps(out.m_Data, m.column[0]);
    _mm_storeu_ps(out.m_Data + 4, m.column[1]);
    _mm_storeu_ps(out.m_Data + 8, m.column[2]);
    _mm_storeu_ps(out.m_Data + 12, m.column[3]);
}

// The first three floats of a column, a float per load; the fourth lane is not used.
inline __m128 LoadColumn3(const float* column)
{
    return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(column), _mm_load_ss(column + 1)), _mm_load_ss(column + 2));
}

// Written out rather than looped: a loop left the columns on the stack.
inline MatrixColumns LoadColumns3(const Matrix4x4f& matrix)
{
    const float* m = matrix.m_Data;
    return MatrixColumns{{LoadColumn3(m), LoadColumn3(m + 4), LoadColumn3(m + 8), LoadColumn3(m + 12)}};
}

// The box through the upper 3x3 and translation, the products and sums in the plain
// formula's order; written as 16 and 8 bytes, the pieces its callers copy.
inline AABB TransformBoundingBox(const AABB& box, const MatrixColumns& m)
{
    const __m128 x = m.column[0], y = m.column[1], z = m.column[2];
    const __m128 center = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(box.m_Center.x)), _mm_mul_ps(y, _mm_set1_ps(box.m_Center.y))),
            _mm_mul_ps(z, _mm_set1_ps(box.m_Center.z))),
        m.column[3]);
    const __m128 signBits = _mm_set1_ps(-0.0F);
    const auto absolute = [signBits](__m128 v) { return _mm_andnot_ps(signBits, v); };
    const __m128 extent = _mm_add_ps(_mm_add_ps(absolute(_mm_mul_ps(x, _mm_set1_ps(box.m_Extent.x))), absolute(_mm_mul_ps(y, _mm_set1_ps(box.m_Extent.y)))),
        absolute(_mm_mul_ps(z, _mm_set1_ps(box.m_Extent.z))));
    static_assert(sizeof(AABB) == 6 * sizeof(float), "a box is its six floats");
    AABB result;
    float* out = reinterpret_cast<float*>(&result);
    // (center x, y, z, extent x), then (extent y, z).
    const __m128 centerZExtentX = _mm_shuffle_ps(center, extent, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(out, _mm_shuffle_ps(center, centerZExtentX, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), _mm_shuffle_ps(extent, extent, _MM_SHUFFLE(3, 3, 2, 1)));
    return result;
}
