#pragma once
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>

struct Matrix4x4f;

// The particles of one system as one array per attribute, so a pass streams only
// what it reads. Every present array has the particle count as its length.
struct ParticleArrays
{
    ParticleArrays();

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<float> randomValue;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> emitAccumulator;
    bool usesAxisOfRotation;
    bool usesEmitAccumulator;

    size_t array_size() const { return position.size(); }
    void array_resize(size_t count);
    void element_swap(size_t i, size_t j);
    // Particle i becomes a copy of particle source.
    void element_assign(size_t i, size_t source);
    // Existing particles turn about (0, 1, 0).
    void SetUsesAxisOfRotation();
    void SetUsesEmitAccumulator();

    // (start lifetime - remaining) / start lifetime.
    float GetAge(size_t i) const { return (startLifetime[i] - lifetime[i]) / startLifetime[i]; }
};

// Copies every particle of source into dest from index at on (dest holds room for them);
// the axis of rotation when dest has one (about y where source has none), never the
// emission accumulators.
// Returns the index after the last copied.
size_t CopyParticles(const ParticleArrays& source, ParticleArrays& dest, size_t at);

enum ParticleSortMode
{
    kSortNone = 0,
    kSortByDepth = 1,
    kSortYoungestFirst = 2,
    kSortOldestFirst = 3
};

// Orders every attribute by an integer key: depth along the matrix's third row (mode 1)
// or the remaining lifetime (modes 2 and 3). Keys are clamped to the 32-bit range.
void SortParticles(ParticleArrays& particles, const Matrix4x4f* matrix, int mode);
