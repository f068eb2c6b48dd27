#pragma once
// 4-float vector helpers shared by the matrix, skinning and strided-transform kernels. They use
// only the 128-bit instructions every x86-64 processor has, load and store unaligned, and keep
// every product rounded before it is added (the build turns contraction off), so a kernel gives
// the same bits as the scalar loop that sums in the same order.
#include <emmintrin.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include "Runtime/Math/Matrix4x4f.h"

// The kernels' loops must be one body: a blend left behind a call spills its four columns.
#define CORVID_LANES_INLINE inline __attribute__((always_inline))

namespace VectorLanes
{
namespace Detail
{
inline std::atomic<bool>& WideLanesSwitch()
{
    static std::atomic<bool> enabled([] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }());
    return enabled;
}
}

// Whether kernels may take 256-bit lanes (x86-64 promises only 128). Such a kernel gives the same
// bits as its portable form; tests switch the lanes off to check that form on any processor.
inline bool HasWideLanes()
{
    return Detail::WideLanesSwitch().load(std::memory_order_relaxed);
}

inline void AllowWideLanes(bool allowed)
{
    __builtin_cpu_init();
    Detail::WideLanesSwitch().store(allowed && __builtin_cpu_supports("avx2") != 0, std::memory_order_relaxed);
}

// The four columns of a column-major matrix, one vector each.
struct Columns
{
    __m128 c0, c1, c2, c3;
};

CORVID_LANES_INLINE Columns LoadColumns(const Matrix4x4f& m)
{
    return Columns{_mm_loadu_ps(m.m_Data), _mm_loadu_ps(m.m_Data + 4), _mm_loadu_ps(m.m_Data + 8),
                   _mm_loadu_ps(m.m_Data + 12)};
}

CORVID_LANES_INLINE void StoreColumns(float* out, const Columns& m)
{
    _mm_storeu_ps(out, m.c0);
    _mm_storeu_ps(out + 4, m.c1);
    _mm_storeu_ps(out + 8, m.c2);
    _mm_storeu_ps(out + 12, m.c3);
}

template<int Lane>
CORVID_LANES_INLINE __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// Sixteen bytes at p; the caller knows they lie inside the buffer.
CORVID_LANES_INLINE __m128 Load4(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
CORVID_LANES_INLINE void Store4(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }

// Exactly twelve bytes, for a value that may end its buffer. Lane 3 of a load is 0.
CORVID_LANES_INLINE __m128 Load3(const void* p)
{
    const float* f = static_cast<const float*>(p);
    return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f))), _mm_load_ss(f + 2));
}

CORVID_LANES_INLINE void Store3(void* p, __m128 v)
{
    float* f = static_cast<float*>(p);
    _mm_store_sd(reinterpret_cast<double*>(f), _mm_castps_pd(v));
    _mm_store_ss(f + 2, _mm_movehl_ps(v, v));
}

// Lanes 0-2 of xyz, lane 3 of w.
CORVID_LANES_INLINE __m128 WithLane3(__m128 xyz, __m128 w)
{
    return _mm_shuffle_ps(xyz, _mm_shuffle_ps(xyz, w, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
}

// ((c0 x + c1 y) + c2 z) + c3 for the point p = (x, y, z).
CORVID_LANES_INLINE __m128 TransformPoint(const Columns& m, __m128 p)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(m.c0, Splat<0>(p)), _mm_mul_ps(m.c1, Splat<1>(p)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c2, Splat<2>(p)));
    return _mm_add_ps(r, m.c3);
}

// (c0 x + c1 y) + c2 z: the direction v = (x, y, z) without translation.
CORVID_LANES_INLINE __m128 TransformDirection(const Columns& m, __m128 v)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(m.c0, Splat<0>(v)), _mm_mul_ps(m.c1, Splat<1>(v)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Splat<2>(v)));
}

// The matrix product lhs x rhs, column j being ((L0 r0j + L1 r1j) + L2 r2j) + L3 r3j.
CORVID_LANES_INLINE Columns Multiply(const Columns& lhs, const Columns& rhs)
{
    auto column = [&lhs](__m128 r) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(lhs.c0, Splat<0>(r)), _mm_mul_ps(lhs.c1, Splat<1>(r)));
        sum = _mm_add_ps(sum, _mm_mul_ps(lhs.c2, Splat<2>(r)));
        return _mm_add_ps(sum, _mm_mul_ps(lhs.c3, Splat<3>(r)));
    };
    return Columns{column(rhs.c0), column(rhs.c1), column(rhs.c2), column(rhs.c3)};
}

// A cache hint only: it never faults, so the address may lie past the end of an array.
CORVID_LANES_INLINE void Prefetch(const void* p, size_t ahead)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + ahead), _MM_HINT_T0);
}

// Hints for [p, p + bytes) in 32-byte steps.
CORVID_LANES_INLINE void PrefetchRange(const void* p, size_t bytes)
{
    for (size_t offset = 0; offset < bytes; offset += 32)
        Prefetch(p, offset);
}
} // namespace VectorLanes
