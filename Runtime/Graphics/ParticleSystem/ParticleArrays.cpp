/*
 * Keeps the attribute arrays of a particle set in step: resizing, swapping, overwriting and
 * copying act on the same indices in the attributes they cover, and the two optional arrays take
 * part while their flags are set. The SetUses methods raise a flag and size its array at once, so
 * later calls find it at the particle count. Sorting works on a temporary list of integer keys and
 * then reorders the particles in place through element_swap.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Math/Matrix4x4f.h"

#include <algorithm>
#include <cstdint>
#include <utility>

ParticleArrays::ParticleArrays()
    : position(kMemParticles), velocity(kMemParticles), animatedVelocity(kMemParticles), axisOfRotation(kMemParticles),
      rotation(kMemParticles), rotationalSpeed(kMemParticles), size(kMemParticles), color(kMemParticles),
      randomValue(kMemParticles), lifetime(kMemParticles), startLifetime(kMemParticles), emitAccumulator(kMemParticles),
      usesAxisOfRotation(false), usesEmitAccumulator(false)
{
}

// Elements gained by growing hold no defined values, so the caller must write them before anything
// reads them. An optional array whose flag is off is left at its old length.
void ParticleArrays::array_resize(size_t count)
{
    position.resize_uninitialized(count);
    velocity.resize_uninitialized(count);
    animatedVelocity.resize_uninitialized(count);
    rotation.resize_uninitialized(count);
    rotationalSpeed.resize_uninitialized(count);
    size.resize_uninitialized(count);
    color.resize_uninitialized(count);
    randomValue.resize_uninitialized(count);
    lifetime.resize_uninitialized(count);
    startLifetime.resize_uninitialized(count);
    if (usesAxisOfRotation)
        axisOfRotation.resize_uninitialized(count);
    if (usesEmitAccumulator)
        emitAccumulator.resize_uninitialized(count);
}

// An attribute added to the struct must be added here too, or sorting would leave its values with
// the wrong particles.
void ParticleArrays::element_swap(size_t i, size_t j)
{
    std::swap(position[i], position[j]);
    std::swap(velocity[i], velocity[j]);
    std::swap(animatedVelocity[i], animatedVelocity[j]);
    std::swap(rotation[i], rotation[j]);
    std::swap(rotationalSpeed[i], rotationalSpeed[j]);
    std::swap(size[i], size[j]);
    std::swap(color[i], color[j]);
    std::swap(randomValue[i], randomValue[j]);
    std::swap(lifetime[i], lifetime[j]);
    std::swap(startLifetime[i], startLifetime[j]);
    if (usesAxisOfRotation)
        std::swap(axisOfRotation[i], axisOfRotation[j]);
    if (usesEmitAccumulator)
        std::swap(emitAccumulator[i], emitAccumulator[j]);
}

void ParticleArrays::element_assign(size_t i, size_t source)
{
    position[i] = position[source];
    velocity[i] = velocity[source];
    animatedVelocity[i] = animatedVelocity[source];
    rotation[i] = rotation[source];
    rotationalSpeed[i] = rotationalSpeed[source];
    size[i] = size[source];
    color[i] = color[source];
    randomValue[i] = randomValue[source];
    lifetime[i] = lifetime[source];
    startLifetime[i] = startLifetime[source];
    if (usesAxisOfRotation)
        axisOfRotation[i] = axisOfRotation[source];
    if (usesEmitAccumulator)
        emitAccumulator[i] = emitAccumulator[source];
}

namespace
{
// Grows nothing: dest must already have at + source.size() elements.
template<class T>
void CopyAttribute(const dynamic_array<T>& source, dynamic_array<T>& dest, size_t at)
{
    std::copy(source.begin(), source.end(), dest.begin() + at);
}
}

size_t CopyParticles(const ParticleArrays& source, ParticleArrays& dest, size_t at)
{
    CopyAttribute(source.position, dest.position, at);
    CopyAttribute(source.velocity, dest.velocity, at);
    CopyAttribute(source.animatedVelocity, dest.animatedVelocity, at);
    CopyAttribute(source.rotation, dest.rotation, at);
    CopyAttribute(source.rotationalSpeed, dest.rotationalSpeed, at);
    CopyAttribute(source.size, dest.size, at);
    CopyAttribute(source.color, dest.color, at);
    CopyAttribute(source.randomValue, dest.randomValue, at);
    CopyAttribute(source.lifetime, dest.lifetime, at);
    CopyAttribute(source.startLifetime, dest.startLifetime, at);
    // Where the source has no axes the range is filled with y, since array_resize leaves grown
    // elements undefined.
    if (dest.usesAxisOfRotation && source.usesAxisOfRotation)
        CopyAttribute(source.axisOfRotation, dest.axisOfRotation, at);
    else if (dest.usesAxisOfRotation)
        std::fill(dest.axisOfRotation.begin() + at, dest.axisOfRotation.begin() + at + source.array_size(), Vector3f::yAxis);
    return at + source.array_size();
}

void ParticleArrays::SetUsesAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    usesAxisOfRotation = true;
    // array_size reads the position array, so particles that already exist get an axis as well.
    axisOfRotation.resize_initialized(array_size(), Vector3f::yAxis);
}

void ParticleArrays::SetUsesEmitAccumulator()
{
    if (usesEmitAccumulator)
        return;
    usesEmitAccumulator = true;
    emitAccumulator.resize_initialized(array_size(), 0.0F);
}

namespace
{
struct SortKey
{
    int32_t index;
    int32_t key;
};

// Far depths and long lives saturate instead of leaving the integer range.
int32_t ClampedKey(float value)
{
    // The scale keeps steps of 1/40000: 1.5 becomes 60000. Values beyond about 53687 either way
    // saturate.
    const float scaled = value * 40000.0F;
    // Written as a negated comparison so that not-a-number lands here too and gets key 0. The
    // bound 2147483520 is the largest float below 2^31, which keeps the final cast within range.
    if (!(scaled > -2147483520.0F))
        return scaled != scaled ? 0 : INT32_MIN;
    if (scaled >= 2147483520.0F)
        return INT32_MAX;
    return int32_t(scaled);
}
}

// Depth mode dereferences matrix, so it must not be null there; the lifetime modes ignore it.
void SortParticles(ParticleArrays& particles, const Matrix4x4f* matrix, int mode)
{
    const size_t count = particles.array_size();
    if (mode == kSortNone || count < 2)
        return;
    dynamic_array<SortKey> keys(kMemGeometryTemp);
    keys.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        float value = 0.0F;
        if (mode == kSortByDepth)
        {
            const Matrix4x4f& m = *matrix;
            const Vector3f& p = particles.position[i];
            // The translation element is left out: it would add the same amount to each depth and
            // not change their order.
            value = m[2] * p.x + m[6] * p.y + m[10] * p.z;
        }
        else if (mode == kSortYoungestFirst)
            value = -particles.lifetime[i];
        else
            value = particles.lifetime[i];
        keys[i].index = int32_t(i);
        keys[i].key = ClampedKey(value);
    }
    // Keys ascend, so negated lifetimes put the particle with the most time left first: 5 gives
    // -200000 and comes before 2 with -80000. Particles with equal keys end up in no guaranteed
    // order.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.key < b.key; });

    // The key field now holds where each particle goes; swap along the permutation's cycles.
    for (size_t i = 0; i < count; ++i)
        keys[size_t(keys[i].index)].key = int32_t(i);
    // Each swap puts one particle in its final slot. For A B C with sorted indices 2, 0, 1 the
    // destinations are 1, 2, 0: swapping 0 with 1 gives B A C, then 0 with 2 gives C A B, and slot
    // 0 is settled.
    for (size_t i = 0; i < count; ++i)
    {
        while (size_t(keys[i].key) != i)
        {
            const size_t destination = size_t(keys[i].key);
            particles.element_swap(i, destination);
            // The destination travels with its particle; without this the loop would send the
            // newcomer in slot i to the wrong place.
            std::swap(keys[i].key, keys[destination].key);
        }
    }
}
