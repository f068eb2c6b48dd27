/*
 * Tests each particle's last step against the physics world and bounces, damps or kills those that
 * hit. UpdateParticleCollider takes a particle into world space, lets Collide change the
 * world-space copies, and writes them back only for a survivor of a hit. It has to run after the
 * particles were moved, with the same dt, because Collide rebuilds the step from the end position
 * and velocity.
 */
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/ParticleSystem/ParticleModules.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(WorldParticleCollider)
CORVID_IMPLEMENT_TRANSFER(WorldParticleCollider)

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool is narrower than the float after it, so the stream is aligned in between.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

WorldParticleCollider::WorldParticleCollider(MemoryLabel label, CreationMode mode) : Component(label, mode)
{
    ResetToDefaults();
}

void WorldParticleCollider::ResetToDefaults()
{
    m_BounceFactor = 0.5F;
    m_CollisionEnergyLoss = 0.0F;
    m_CollidesWith = 0xFFFFFFFFU;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0F;
}

WorldParticleCollider::HitResult WorldParticleCollider::Collide(Particle& particle, Vector3f& position, Vector3f& velocity, float dt)
{
    const Vector3f step = velocity * dt;
    // The position is already the end of the step, so the start is found by going back along the
    // velocity.
    const Vector3f start = position - step;
    const float length = Magnitude(step);
    // Too short a step gives no usable direction for the division below; such particles pass
    // untested.
    if (length < 0.00001F)
        return kNoHit;
    ParticleRaycastHit hit;
    // The ray reaches half a size further so that the particle's edge hits, not its centre: a step
    // of 1 with size 0.2 casts 1.1.
    if (!GetParticlePhysicsQueries().RaycastClosest(start, step / length, length + particle.size * 0.5F, m_CollidesWith, hit))
        return kNoHit;
    const Vector3f bounced = velocity * m_BounceFactor;
    // Mirrors the damped velocity about the surface, for a normal of unit length. Velocity (2, -4,
    // 0) with factor 0.5 is (1, -2, 0), and on a floor with normal (0, 1, 0) it becomes (1, 2, 0).
    velocity = bounced - hit.normal * (2.0F * Dot(bounced, hit.normal));
    // Slightly over half the size, which leaves a small gap so that the next step does not start
    // in contact.
    position = hit.point + hit.normal * (particle.size * 0.51F);
    if (m_SendCollisionMessage && hit.gameObject != nullptr)
    {
        // Each object is told of the other. This comes before the death test, so a hit that kills
        // the particle is reported too.
        MessageData toOwn = MessageData::Pointer(kClassIDGameObject, hit.gameObject);
        SendMessageToGameObject(kOnParticleCollision, toOwn);
        MessageData toHit = MessageData::Pointer(kClassIDGameObject, GetGameObjectPtr());
        hit.gameObject->SendMessageToComponents(kOnParticleCollision, toHit);
    }
    particle.energy -= m_CollisionEnergyLoss;
    // The negated test also catches a NaN energy. Speeds are compared squared to spare a root;
    // with a limit of 0 no speed is low enough to kill.
    if (!(particle.energy > 0.0F) || SqrMagnitude(velocity) < m_MinKillVelocity * m_MinKillVelocity)
        return kHitDead;
    return kHitAlive;
}

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, ParticleInfo& info, float dt)
{
    // Local particles collide in world space through the transform without scale.
    Matrix4x4f toWorld = Matrix4x4f::identity;
    if (!info.useWorldSpace)
    {
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    }
    const Vector3f translation = toWorld.GetPosition();
    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        Vector3f position = toWorld.MultiplyPoint3(p.position);
        Vector3f velocity = toWorld.MultiplyVector3(p.velocity);
        const HitResult result = Collide(p, position, velocity, dt);
        if (result == kHitDead)
        {
            // The index stays where it is, so that whatever particle now stands at i is tested
            // too.
            KillParticle(particles, i);
            continue;
        }
        // Without a hit the particle is left untouched, which spares it the rounding of a trip to
        // world space and back.
        if (result == kHitAlive)
        {
            if (info.useWorldSpace)
            {
                p.position = position;
                p.velocity = velocity;
            }
            else
            {
                // The transpose of the rotation, after taking the translation off.
                p.position = InverseRotate(toWorld, position - translation);
                p.velocity = InverseRotate(toWorld, velocity);
            }
            // The bounce moved the particle, so the bounds grow to hold its new place, in the
            // particles' own space.
            info.aabb.Expand(p.position);
        }
        ++i;
    }
}
