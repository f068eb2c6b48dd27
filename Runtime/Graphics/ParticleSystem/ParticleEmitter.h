#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticle.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/XorshiftRandom.h"
#include "Runtime/Utilities/LinkedList.h"

// Spawns particles into its own array each frame; the animator, collider and renderer
// on the same game object age, bounce and draw them. Concrete emitters choose the shape.
class ParticleEmitter : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(ParticleEmitter, Corvid::Component, kClassIDParticleEmitter)
    CORVID_DECLARE_TRANSFER()

    ParticleEmitter(MemoryLabel label, CreationMode mode);
    ~ParticleEmitter() override;

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;

    // Every registered emitter for the time manager's frame time, in list order.
    static void UpdateAllEmitters();
    static void UpdateAllEmitters(float dt);
    static List<ParticleEmitter>& GetEmitterList();

    void Update(float dt);
    void TimedEmit(float dt);
    void EmitParticles(int count, float invDt);
    // The budget of the particle array for the current settings.
    int ComputeBudget() const;

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleInfo& GetParticleInfo() const { return m_ParticleInfo; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEmit(bool emit) { m_Emit = emit; }
    void SetOneShot(bool oneShot) { m_OneShot = oneShot; }
    void SetUseWorldSpace(bool world) { m_UseWorldSpace = world; }
    void SetEmission(float minimum, float maximum)
    {
        m_MinEmission = minimum;
        m_MaxEmission = maximum;
    }
    void SetEnergy(float minimum, float maximum)
    {
        m_MinEnergy = minimum;
        m_MaxEnergy = maximum;
    }
    void SetSize(float minimum, float maximum)
    {
        m_MinSize = minimum;
        m_MaxSize = maximum;
    }
    void SetWorldVelocity(const Vector3f& v) { m_WorldVelocity = v; }
    void SetLocalVelocity(const Vector3f& v) { m_LocalVelocity = v; }
    void SetRandomVelocity(const Vector3f& v) { m_RndVelocity = v; }
    void SetEmitterVelocityScale(float scale) { m_EmitterVelocityScale = scale; }

    // Seeds the generator every emitter starts with.
    static void ResetRandom();

protected:
    // Fills particles [first, size) with the shape's start values.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first) = 0;
    static XorshiftRandomState& GetRandom();

    float m_MinSize;
    float m_MaxSize;
    float m_MinEnergy;
    float m_MaxEnergy;
    Vector3f m_RndVelocity;
    float m_AngularVelocity;
    float m_RndAngularVelocity;
    bool m_RndRotation;

private:
    void JoinList();

    Vector3f m_CurrentPosition;
    Vector3f m_PreviousPosition;
    ParticleArray m_Particles;
    ParticleInfo m_ParticleInfo;
    float m_EmissionAccumulator;
    float m_MinEmission;
    float m_MaxEmission;
    float m_EmitterVelocityScale;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    bool m_UseWorldSpace;
    bool m_Enabled;
    bool m_Emit;
    bool m_OneShot;
    bool m_FirstFrame;
    ListNode<ParticleEmitter> m_EmitterNode;
};
