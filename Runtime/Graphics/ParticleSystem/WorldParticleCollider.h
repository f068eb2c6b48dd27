#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticle.h"

// Bounces the particles of the emitter on its game object off the physics world.
class WorldParticleCollider : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(WorldParticleCollider, Corvid::Component, kClassIDWorldParticleCollider)
    CORVID_DECLARE_TRANSFER()

    WorldParticleCollider(MemoryLabel label, CreationMode mode);
    void ResetToDefaults() override;

    void UpdateParticleCollider(ParticleArray& particles, ParticleInfo& info, float dt);

    void SetBounceFactor(float bounce) { m_BounceFactor = bounce; }
    void SetCollisionEnergyLoss(float loss) { m_CollisionEnergyLoss = loss; }
    void SetMinKillVelocity(float speed) { m_MinKillVelocity = speed; }
    void SetSendCollisionMessage(bool send) { m_SendCollisionMessage = send; }
    void SetCollidesWith(uint32_t layers) { m_CollidesWith = layers; }

private:
    enum HitResult
    {
        kNoHit,
        kHitAlive,
        kHitDead
    };
    // The step that ended at position, in world space; a hit reflects and reports.
    HitResult Collide(Particle& particle, Vector3f& position, Vector3f& velocity, float dt);

    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    uint32_t m_CollidesWith;
    bool m_SendCollisionMessage;
    float m_MinKillVelocity;
};
