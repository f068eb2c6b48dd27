#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Graphics/ParticleSystem/ParticleModules.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Utilities/LinkedList.h"

class JobScheduler;

// A particle system: settings, modules and particles, simulated once per frame as a
// job on the scheduler's workers while it is in the list of playing systems.
class ParticleSystem : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(ParticleSystem, Corvid::Component, kClassIDParticleSystem)
    CORVID_DECLARE_TRANSFER()

    ParticleSystem(MemoryLabel label, CreationMode mode);
    ~ParticleSystem() override;

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Every playing system for the time manager's frame time.
    static void UpdateAll();
    // Every playing system for dt, on the global scheduler; nothing below 0.0001 s.
    static void UpdateAll(float dt);
    // The same on the given scheduler; null runs every job on the calling thread.
    static void UpdateAll(float dt, JobScheduler* scheduler);
    static List<ParticleSystem>& GetPlayingList();

    // Joins the playing list with a fresh cycle.
    void Play();
    bool IsPlaying() const { return m_State.playing; }

    bool PrepareFrame(float dt);
    int ReserveSubEmissions(float dt);
    void Simulate(float dt);
    void CarryOutSubEmissions();
    void FinishFrame();

    size_t AddParticles(int n);
    void EmitSpan(float t0, float t1, float dt, bool emit);
    void StartNewParticles(ParticleEmissionPair& pair, const Vector3f& velocity, const Matrix4x4f& matrix, size_t first, float dt, float t, int rateCount);
    void UpdateParticles(size_t first, float h);
    // Moves the last of count particles into i and lowers count; the arrays keep their length.
    void KillParticle(size_t i, size_t& count);
    void RequestSubEmission(ParticleEmissionPair& pair, int slot, size_t i, float t0, float dt, float duration);
    // Mesh drawing needs an axis per particle, here and in the sub-emitters drawn with this system.
    void CreateAxisOfRotationArrays();

    static float StepSize(float dt);

    ParticleArrays& GetParticles() { return m_Particles; }
    const ParticleArrays& GetParticles() const { return m_Particles; }
    ParticleSystemSettings& GetSettings() { return m_Settings; }
    ParticleSystemRunState& GetState() { return m_State; }
    const ParticleSystemRunState& GetState() const { return m_State; }

    StartValuesModule& GetStartValues() { return m_StartValues; }
    EmitterShapeModule& GetShape() { return m_Shape; }
    EmissionModule& GetEmission() { return m_Emission; }
    LifetimeSizeModule& GetLifetimeSize() { return m_LifetimeSize; }
    LifetimeRotationModule& GetLifetimeRotation() { return m_LifetimeRotation; }
    LifetimeColorModule& GetLifetimeColor() { return m_LifetimeColor; }
    TextureTilesModule& GetTextureTiles() { return m_TextureTiles; }
    LifetimeVelocityModule& GetLifetimeVelocity() { return m_LifetimeVelocity; }
    LifetimeForceModule& GetLifetimeForce() { return m_LifetimeForce; }
    VelocityLimitModule& GetVelocityLimit() { return m_VelocityLimit; }
    SpeedSizeModule& GetSpeedSize() { return m_SpeedSize; }
    SpeedRotationModule& GetSpeedRotation() { return m_SpeedRotation; }
    SpeedColorModule& GetSpeedColor() { return m_SpeedColor; }
    CollisionPlanesModule& GetCollision() { return m_Collision; }
    SubEmitterModule& GetSubEmitters() { return m_SubEmitters; }
    const LifetimeSizeModule& GetLifetimeSize() const { return m_LifetimeSize; }
    const LifetimeColorModule& GetLifetimeColor() const { return m_LifetimeColor; }
    const TextureTilesModule& GetTextureTiles() const { return m_TextureTiles; }
    const SpeedSizeModule& GetSpeedSize() const { return m_SpeedSize; }
    const SpeedColorModule& GetSpeedColor() const { return m_SpeedColor; }

    // The slot systems as resolved for this frame (main thread, before the jobs).
    ParticleSystem* GetSubEmitterSystem(int slot) const { return m_SlotSystems[slot]; }
    // Family walks: the sub-emitter systems drawn with this one (no renderer of their
    // own), each once, depth first in slot order, a system in two slots at the later.
    // A chain of systems naming each other is cut at kMaxFamilyDepth.
    template<class Visit>
    void VisitDrawnSubEmitters(Visit&& visit, int depth = 0);
    enum { kMaxFamilyDepth = 8 };

    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }

private:
    void StepLoop(float h);
    void UpdateModulesPreMove(size_t first, size_t end, float h);
    void UpdateModulesPostMove(size_t first, size_t& end, float h);
    void RefreshRenderExtents();
    void ComputeBounds();
    void ResolveSlotSystems();
    static void* SimulateJob(void* system);
    void CollideWithPlanes(size_t first, size_t& end, float h);
    void RequestBirthEmissions(size_t first, size_t end, float h);

    ParticleArrays m_Particles;
    ParticleSystemSettings m_Settings;
    ParticleSystemRunState m_State;
    StartValuesModule m_StartValues;
    EmitterShapeModule m_Shape;
    EmissionModule m_Emission;
    LifetimeSizeModule m_LifetimeSize;
    LifetimeRotationModule m_LifetimeRotation;
    LifetimeColorModule m_LifetimeColor;
    TextureTilesModule m_TextureTiles;
    LifetimeVelocityModule m_LifetimeVelocity;
    LifetimeForceModule m_LifetimeForce;
    VelocityLimitModule m_VelocityLimit;
    SpeedSizeModule m_SpeedSize;
    SpeedRotationModule m_SpeedRotation;
    SpeedColorModule m_SpeedColor;
    CollisionPlanesModule m_Collision;
    SubEmitterModule m_SubEmitters;
    float m_JobDeltaTime;
    ListNode<ParticleSystem> m_PlayingNode;

    bool m_PlayOnAwake;
    // Seeds the module generators at wake-up, so a loaded system replays alike.
    uint32_t m_RandomSeed;
    Vector3f m_Gravity;
    ParticleSystem* m_SlotSystems[kSubEmitterSlotCount];
};

// Particles from the rate and bursts over [t0, t1] of a cycle; rateCount gets the rate's share.
int ComputeEmissionCount(ParticleEmissionPair& pair, const ParticleEmissionData& emission, const Vector3f& velocity, float t0, float t1, float dt, float duration, int& rateCount);

class ParticleSystemRenderer;
// The renderer on the system's game object, if any.
ParticleSystemRenderer* FindParticleSystemRenderer(ParticleSystem& system);
bool HasOwnParticleSystemRenderer(ParticleSystem& system);

template<class Visit>
void ParticleSystem::VisitDrawnSubEmitters(Visit&& visit, int depth)
{
    if (!m_SubEmitters.enabled || depth >= kMaxFamilyDepth)
        return;
    ParticleSystem* systems[kSubEmitterSlotCount];
    m_SubEmitters.GetSlotSystems(systems);
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
    {
        ParticleSystem* s = systems[slot];
        if (s == nullptr || s == this || HasOwnParticleSystemRenderer(*s))
            continue;
        bool laterSlotHasIt = false;
        for (int later = slot + 1; later < kSubEmitterSlotCount; ++later)
            laterSlotHasIt = laterSlotHasIt || systems[later] == s;
        if (laterSlotHasIt)
            continue;
        visit(*s);
        s->VisitDrawnSubEmitters(visit, depth + 1);
    }
}
