/*
 * Holds the settings and running state for changing a particle array that the emitter owns. The
 * setters just store values; UpdateAnimator is handed the array, the shared ParticleInfo and the
 * time step on each emitter update. The emitter also asks ShouldAutoDestruct before it lets an
 * empty one-shot system burst again.
 */
#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticle.h"

// Ages, moves, colours and grows the particles of the emitter on its game object.
class ParticleAnimator : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(ParticleAnimator, Corvid::Component, kClassIDParticleAnimator)
    CORVID_DECLARE_TRANSFER()

    enum { kColorKeys = 5 };
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSeenParticles = 2
    };

    ParticleAnimator(MemoryLabel label, CreationMode mode);
    void ResetToDefaults() override;

    void UpdateAnimator(ParticleArray& particles, ParticleInfo& info, float dt);
    bool ShouldAutoDestruct(const ParticleInfo& info) const;

    void SetAnimatesColor(bool animate) { m_DoesAnimateColor = animate; }
    // key indexes the array directly, so it must lie in 0 to kColorKeys - 1, that is 0 to 4.
    void SetColor(int key, const ColorRGBA32& color) { m_ColorAnimation[key] = color; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    void SetRandomForce(const Vector3f& force) { m_RndForce = force; }
    void SetDamping(float damping) { m_Damping = damping; }
    void SetSizeGrow(float grow) { m_SizeGrow = grow; }
    void SetRotationAxes(const Vector3f& world, const Vector3f& local)
    {
        m_WorldRotationAxis = world;
        m_LocalRotationAxis = local;
    }
    // Arming writes kAutodestructArmed whatever the state was, so a call made in
    // kAutodestructSeenParticles drops back to the earlier state.
    void SetAutodestruct(bool armed) { m_Autodestruct = armed ? kAutodestructArmed : kAutodestructOff; }
    void SetStopSimulation(bool stopped) { m_StopSimulation = stopped; }

    static void ResetRandom();

private:
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_Damping;
    float m_SizeGrow;
    ColorRGBA32 m_ColorAnimation[kColorKeys];
    int32_t m_Autodestruct;
    bool m_DoesAnimateColor;
    bool m_StopSimulation;
    int32_t m_EmptyFrames;
};
