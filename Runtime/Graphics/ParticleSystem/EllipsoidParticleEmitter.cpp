#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cmath>

CORVID_IMPLEMENT_CLASS(EllipsoidParticleEmitter)
CORVID_IMPLEMENT_TRANSFER(EllipsoidParticleEmitter)

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label, CreationMode mode)
    : ParticleEmitter(label, mode), m_Ellipsoid(1.0F, 1.0F, 1.0F), m_MinEmitterRange(0.0F)
{
}

void EllipsoidParticleEmitter::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Ellipsoid = Vector3f(1.0F, 1.0F, 1.0F);
    m_MinEmitterRange = 0.0F;
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first)
{
    XorshiftRandomState& random = GetRandom();
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const bool world = GetParticleInfo().useWorldSpace;
    const Matrix4x4f toWorld = world && transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const Vector3f halfExtents = m_Ellipsoid * 0.5F;
    for (size_t i = first; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        // A direction on the unit sphere at a distance between the minimum range and the rim.
        const float z = XorshiftRandomRange(random, -1.0F, 1.0F);
        const float theta = XorshiftRandomRange(random, 0.0F, kTwoPI);
        const float r = std::sqrt(std::max(1.0F - z * z, 0.0F));
        const float distance = XorshiftRandomRange(random, m_MinEmitterRange, 1.0F);
        const Vector3f unit(r * std::cos(theta), r * std::sin(theta), z);
        p.position = toWorld.MultiplyPoint3(Scale(unit * distance, halfExtents));
        p.velocity = velocity + RandomPointInBox(random, m_RndVelocity);
        p.size = XorshiftRandomRange(random, m_MinSize, m_MaxSize);
        p.energy = XorshiftRandomRange(random, m_MinEnergy, m_MaxEnergy);
        p.startEnergy = p.energy;
        p.rotation = m_RndRotation ? XorshiftRandomRange(random, 0.0F, 360.0F) : 0.0F;
        p.angularVelocity = m_AngularVelocity + XorshiftRandomRange(random, -m_RndAngularVelocity, m_RndAngularVelocity);
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
}
