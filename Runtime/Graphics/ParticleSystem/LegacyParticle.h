#pragma once
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/MinMaxBox.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

// One particle of an emitter; removal moves the last particle into its place.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};

typedef dynamic_array<Particle> ParticleArray;

inline void KillParticle(ParticleArray& particles, size_t i)
{
    particles[i] = particles.back();
    particles.pop_back();
}

// What an emitter shares with its animator, collider and renderer.
struct ParticleInfo
{
    MinMaxBox aabb;
    float maxParticleSize = 0.0F;
    float maxEmitterParticleSize = 0.0F;
    float maxEnergy = 0.0F;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};
