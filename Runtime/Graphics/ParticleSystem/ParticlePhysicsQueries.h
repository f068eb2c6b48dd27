#pragma once
#include "Runtime/Math/Vector3f.h"

#include <cstdint>

namespace Corvid
{
class GameObject;
}

struct ParticleRaycastHit
{
    Vector3f point;
    Vector3f normal;
    Corvid::GameObject* gameObject;
};

// What particles ask of the physics world: its gravity and the closest hit of a ray.
// Without a physics world gravity is zero and nothing is ever hit.
class ParticlePhysicsQueries
{
public:
    virtual ~ParticlePhysicsQueries() = default;
    virtual Vector3f GetGravity() { return Vector3f::zero; }
    // direction is a unit vector; the hit must lie within distance.
    virtual bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask, ParticleRaycastHit& hit)
    {
        return false;
    }
};

ParticlePhysicsQueries& GetParticlePhysicsQueries();
// Null restores the world without physics.
void SetParticlePhysicsQueries(ParticlePhysicsQueries* queries);
