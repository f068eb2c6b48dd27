#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/ParticleSystem/ParticleColorOps.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
XorshiftRandomState s_AnimatorRandom = MakeSeededXorshiftRandom(2);
}

CORVID_IMPLEMENT_CLASS(ParticleAnimator)
CORVID_IMPLEMENT_TRANSFER(ParticleAnimator)

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    static const char* const kColorNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]"};
    Super::Transfer(transfer);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_RndForce, "rndForce");
    transfer.Transfer(m_Force, "force");
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    for (int i = 0; i < kColorKeys; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i]);
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Transfer(m_StopSimulation, "stopSimulation");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        m_Autodestruct = autodestruct ? kAutodestructArmed : kAutodestructOff;
}

ParticleAnimator::ParticleAnimator(MemoryLabel label, CreationMode mode) : Component(label, mode)
{
    ResetToDefaults();
    m_EmptyFrames = 0;
}

void ParticleAnimator::ResetToDefaults()
{
    m_WorldRotationAxis = m_LocalRotationAxis = m_RndForce = m_Force = Vector3f::zero;
    m_Damping = 1.0F;
    m_SizeGrow = 0.0F;
    for (ColorRGBA32& color : m_ColorAnimation)
        color = ColorRGBA32(255, 255, 255, 255);
    m_Autodestruct = kAutodestructOff;
    m_DoesAnimateColor = true;
    m_StopSimulation = false;
}

void ParticleAnimator::ResetRandom()
{
    SeedXorshiftRandom(s_AnimatorRandom, 2);
}

bool ParticleAnimator::ShouldAutoDestruct(const ParticleInfo& info) const
{
    if (m_Autodestruct == kAutodestructOff || !IsPlayModeActive())
        return false;
    if (m_Autodestruct == kAutodestructSeenParticles)
        return true;
    return info.hadEverEmitted && !info.isEmitting;
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, ParticleInfo& info, float dt)
{
    if (particles.empty())
    {
        m_EmptyFrames = 0;
        if (ShouldAutoDestruct(info))
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0F);
        return;
    }
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeenParticles;
    if (m_StopSimulation)
        return;

    info.aabb.Init();
    const Vector3f forceDt = m_Force * dt;
    Vector3f axis;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
    if (info.useWorldSpace)
        axis = m_WorldRotationAxis + RotateVectorByQuat(rotation, m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis + RotateVectorByQuat(Conjugate(rotation), m_WorldRotationAxis);
    const Vector3f axisDt = axis * dt;
    const float damp = std::pow(m_Damping, dt);
    const Vector3f rndDt = m_RndForce * dt;
    const float grow = std::pow(m_SizeGrow + 1.0F, dt);
    ColorRGBA32 colors[kColorKeys];
    for (int k = 0; k < kColorKeys; ++k)
        colors[k] = m_ColorAnimation[kColorKeys - 1 - k];

    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (!(p.energy > 0.0F))
        {
            KillParticle(particles, i);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // Clamped below too: a start energy set below zero must not index before the keys.
            const float t = Clamp(p.energy * 4.0F / p.startEnergy, 0.0F, 4.0F - 1e-5F);
            const int k = int(t);
            const int f = int((t - float(k)) * 255.0F + 0.5F);
            p.color = ColorBlend32(colors[k], colors[k + 1], f);
        }
        p.velocity = p.velocity * damp + forceDt;
        p.velocity += RandomPointInBox(s_AnimatorRandom, rndDt);
        p.velocity += Cross(axisDt, p.velocity);
        p.position += p.velocity * dt;
        p.size *= grow;
        info.aabb.Expand(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    info.maxEmitterParticleSize = m_SizeGrow >= 0.0F ? info.maxParticleSize * std::pow(m_SizeGrow + 1.0F, info.maxEnergy) : info.maxParticleSize;
}
