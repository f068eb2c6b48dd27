#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
const int kMaxSubEmissionsPerSystem = 1024;
// Stored maxima above this would let one file make arrays of any size.
const int32_t kMaxParticlesPerSystem = 100000;
const char* const kSourceFile = "Runtime/Graphics/ParticleSystem/ParticleSystem";
const float kMaxEmissionPerSpan = 1.0e7F;
// The longest span one update simulates, in 0.03 s steps: time beyond it is dropped, as the
// time manager drops what a frame cannot run, so no playback speed or delta keeps an update going.
const float kMaxSimulatedSpan = 1000 * 0.03F;

List<ParticleSystem> s_PlayingSystems;

Transform* GetTransform(const Corvid::Component& component)
{
    Corvid::GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

float Rate(const ParticleEmissionData& emission, float e, float w, float duration)
{
    return w * std::max(emission.rate.Evaluate(e / duration, 1.0F), 0.0F);
}

int BurstsIn(const ParticleEmissionData& emission, float start, float end)
{
    int count = 0;
    for (int b = 0; b < emission.burstCount && b < ParticleEmissionData::kMaxBursts; ++b)
        if (emission.burstTimes[b] >= start && emission.burstTimes[b] < end)
            count += emission.burstCounts[b];
    return count;
}
}

int ComputeEmissionCount(ParticleEmissionPair& pair, const ParticleEmissionData& emission, const Vector3f& velocity, float t0, float t1, float dt, float duration, int& rateCount)
{
    float n;
    const bool byTime = emission.type == ParticleEmissionData::kEmitByTime;
    const float s0 = std::max(t0, 0.0F);
    const float s1 = std::max(t1, 0.0F);
    if (!byTime)
        n = Rate(emission, t1, dt, duration) * Magnitude(velocity);
    else if (s0 > s1)
        n = Rate(emission, s1, s1, duration) + Rate(emission, duration, duration - s0, duration);
    else
        n = Rate(emission, s1, s1 - s0, duration);
    // A rate that is not a number (a zero duration) or beyond any particle budget must
    // not reach the integer conversion below.
    n = n >= 0.0F ? std::min(n, kMaxEmissionPerSpan) : 0.0F;

    pair.interval = n >= 0.0001F ? 1.0F / n : 1.0F;
    pair.accumulator += n;
    int count = int(pair.accumulator);
    pair.accumulator -= float(count);
    rateCount = count;

    if (byTime)
    {
        if (s0 > s1)
            count += BurstsIn(emission, 0.0F, s1) + BurstsIn(emission, s0, duration + 0.0001F);
        else
            count += BurstsIn(emission, s0, s1);
    }
    return count;
}

ParticleSystemRenderer* FindParticleSystemRenderer(ParticleSystem& system)
{
    Corvid::GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystemRenderer*>(FindComponentOfClass(*gameObject, kClassIDParticleSystemRenderer)) : nullptr;
}

bool HasOwnParticleSystemRenderer(ParticleSystem& system)
{
    return FindParticleSystemRenderer(system) != nullptr;
}

void SubEmitterModule::GetSlotSystems(ParticleSystem* systems[kSubEmitterSlotCount]) const
{
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
        systems[slot] = slots[slot].Resolve();
}

ParticleSystem::ParticleSystem(MemoryLabel label, CreationMode mode)
    : Component(label, mode), m_JobDeltaTime(0.0F), m_PlayingNode(this), m_PlayOnAwake(true), m_RandomSeed(0), m_Gravity(Vector3f::zero),
      m_SlotSystems{nullptr, nullptr, nullptr}
{
}

ParticleSystem::~ParticleSystem() = default;

List<ParticleSystem>& ParticleSystem::GetPlayingList()
{
    return s_PlayingSystems;
}

void ParticleSystem::ResetToDefaults()
{
    m_Settings = ParticleSystemSettings();
    m_StartValues = StartValuesModule();
    m_Shape = EmitterShapeModule();
    m_Emission = EmissionModule();
    m_PlayOnAwake = true;
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    // A negative maximum would size the arrays below zero.
    m_StartValues.maxNumParticles = std::max(m_StartValues.maxNumParticles, 0);
    if (m_StartValues.maxNumParticles > kMaxParticlesPerSystem)
    {
        ReportLogMessage(FormatString("Particle system '%s' asks for %d particles; the limit is %d", GetName(), m_StartValues.maxNumParticles, kMaxParticlesPerSystem).c_str(),
            0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
        m_StartValues.maxNumParticles = kMaxParticlesPerSystem;
    }
    m_Emission.data.burstCount = std::min<uint8_t>(m_Emission.data.burstCount, ParticleEmissionData::kMaxBursts);
}

void ParticleSystem::WakeUp(int mode)
{
    Super::WakeUp(mode);
    SeedXorshiftRandom(m_StartValues.random, m_RandomSeed);
    SeedXorshiftRandom(m_Shape.random, m_RandomSeed + 1);
    SeedXorshiftRandom(m_LifetimeForce.random, m_RandomSeed + 2);
    m_Shape.BuildTriangleTable();
    if (m_PlayOnAwake && IsGameObjectActive() && !m_State.playing)
        Play();
}

void ParticleSystem::Play()
{
    m_State.playing = true;
    m_State.stopped = false;
    m_State.stopEmitting = false;
    m_State.t = 0.0F;
    m_State.accumulatedDt = 0.0F;
    m_State.delayT = m_Settings.startDelay;
    if (Transform* transform = GetTransform(*this))
        m_State.oldPosition = transform->GetPosition();
    s_PlayingSystems.PushBack(m_PlayingNode);
}

float ParticleSystem::StepSize(float dt)
{
    if (dt <= 0.03F)
        return dt;
    return dt / std::ceil(dt / 0.03F);
}

void ParticleSystem::UpdateAll()
{
    if (!s_PlayingSystems.IsEmpty())
        UpdateAll(GetTimeManager().GetDeltaTime());
}

void* ParticleSystem::SimulateJob(void* system)
{
    ParticleSystem& s = *static_cast<ParticleSystem*>(system);
    s.Simulate(s.m_JobDeltaTime);
    return nullptr;
}

void ParticleSystem::UpdateAll(float dt)
{
    UpdateAll(dt, GetJobScheduler());
}

void ParticleSystem::UpdateAll(float dt, JobScheduler* scheduler)
{
    if (dt < 0.0001F || s_PlayingSystems.IsEmpty())
        return;

    size_t total = 0;
    for (ParticleSystem* system : s_PlayingSystems)
    {
        system->m_State.subEmissionCapacity = std::min(system->ReserveSubEmissions(dt), kMaxSubEmissionsPerSystem);
        total += size_t(system->m_State.subEmissionCapacity);
    }
    SubEmissionRecord* records = nullptr;
    if (total != 0)
    {
        records = static_cast<SubEmissionRecord*>(CORVID_MALLOC_ALIGNED(kMemGeometryTemp, total * sizeof(SubEmissionRecord), 16));
        std::memset(static_cast<void*>(records), 0, total * sizeof(SubEmissionRecord));
    }

    const int group = scheduler != nullptr ? scheduler->AcquireGroup(1) : -1;
    size_t next = 0;
    for (ParticleSystem* system : s_PlayingSystems)
    {
        ParticleSystemRunState& state = system->m_State;
        if (!system->PrepareFrame(dt))
        {
            state.subEmissionCapacity = 0;
            continue;
        }
        state.subEmissions = records + next;
        state.subEmissionCount = 0;
        next += size_t(state.subEmissionCapacity);
        system->m_JobDeltaTime = dt;
        if (group < 0 || !scheduler->SubmitJob(group, &SimulateJob, system, nullptr))
            system->Simulate(dt);
    }
    if (group >= 0)
        scheduler->WaitForGroup(group);

    for (ParticleSystem* system : s_PlayingSystems)
    {
        ParticleSystemRunState& state = system->m_State;
        if (state.subEmissionCount > 0)
            system->CarryOutSubEmissions();
        state.subEmissions = nullptr;
        state.subEmissionCount = 0;
        state.subEmissionCapacity = 0;
        for (bool& present : state.slotPresent)
            present = false;
        state.birthStartDelay = 0.0F;
        state.birthDuration = 0.0F;
        state.birthStartLifetime = 0.0F;
    }

    SafeListWalk<ParticleSystem> walk(s_PlayingSystems);
    while (ParticleSystem* system = walk.Next())
        system->FinishFrame();

    if (records != nullptr)
        CORVID_FREE(kMemGeometryTemp, records);
}

void ParticleSystem::ResolveSlotSystems()
{
    m_SubEmitters.GetSlotSystems(m_SlotSystems);
}

bool ParticleSystem::PrepareFrame(float dt)
{
    if (!IsGameObjectActive())
        return false;
    m_State.emitByDistance = m_Emission.data.type == ParticleEmissionData::kEmitByDistance;
    Transform* transform = GetTransform(*this);
    if (transform != nullptr)
        m_State.emitterMatrix = transform->GetLocalToWorldMatrixNoScale();
    if (m_State.playing && dt > 0.0001F && transform != nullptr)
    {
        const Vector3f p = transform->GetPosition();
        m_State.emitterVelocity = m_Settings.useLocalSpace ? Vector3f::zero : (p - m_State.oldPosition) / dt;
        m_State.oldPosition = p;
    }
    if (m_Collision.enabled)
        m_Collision.GatherPlanes(m_Settings, m_State);
    if (ParticleSystemRenderer* renderer = FindParticleSystemRenderer(*this))
    {
        m_State.sortMode = renderer->GetSortMode();
        if (renderer->GetRenderMode() == kRenderMesh)
            CreateAxisOfRotationArrays();
    }
    if (m_Shape.enabled && m_Shape.type == EmitterShapeModule::kMesh)
        m_Shape.resolvedMesh = m_Shape.mesh.Resolve();
    m_Gravity = GetParticlePhysicsQueries().GetGravity();
    if (m_SubEmitters.enabled && m_SubEmitters.slots[kSubEmitterBirth].Resolve() != nullptr)
        m_Particles.SetUsesEmitAccumulator();
    return true;
}

void ParticleSystem::CreateAxisOfRotationArrays()
{
    m_Particles.SetUsesAxisOfRotation();
    VisitDrawnSubEmitters([](ParticleSystem& s) { s.m_Particles.SetUsesAxisOfRotation(); });
}

int ParticleSystem::ReserveSubEmissions(float dt)
{
    ResolveSlotSystems();
    if (!m_SubEmitters.enabled)
    {
        for (ParticleSystem*& s : m_SlotSystems)
            s = nullptr;
        return 0;
    }
    int k = 0;
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
    {
        ParticleSystem* s = m_SlotSystems[slot];
        if (s == nullptr)
            continue;
        m_State.slotPresent[slot] = true;
        m_State.subEmitterEmission[slot] = s->m_Emission.data;
        s->m_State.stopEmitting = true;
        ++k;
    }
    if (ParticleSystem* birth = m_SlotSystems[kSubEmitterBirth])
    {
        m_State.birthStartDelay = birth->m_Settings.startDelay;
        m_State.birthDuration = birth->m_Settings.looping ? FLT_MAX : birth->m_Settings.duration;
        m_State.birthStartLifetime = birth->m_StartValues.lifetime.scalar;
    }
    if (k == 0)
        return 0;

    dt = std::min(dt, kMaxSimulatedSpan);
    const float step = StepSize(dt);
    int64_t c = int64_t(m_Particles.array_size());
    int64_t a = 0;
    float t = m_State.t;
    float r = dt;
    ParticleEmissionPair pair;
    const float duration = m_Settings.duration;
    while (r >= step && step > 0.0F)
    {
        r -= step;
        float t1 = t + (dt - r);
        float span;
        if (m_Settings.looping)
        {
            t1 = std::fmod(t1, duration);
            span = step;
        }
        else
        {
            t1 = std::min(t1, duration);
            span = t1 - t;
        }
        int rateCount;
        const int n = m_Emission.enabled ? ComputeEmissionCount(pair, m_Emission.data, m_State.emitterVelocity, t, t1, span, duration, rateCount) : 0;
        c += n;
        a += c;
        t = t1;
    }
    const int64_t estimate = int64_t(k) * (a + c + 5);
    return int(std::min<int64_t>(estimate, kMaxSubEmissionsPerSystem));
}

size_t ParticleSystem::AddParticles(int n)
{
    const size_t first = m_Particles.array_size();
    const int64_t wanted = std::min<int64_t>(int64_t(first) + n, int64_t(m_StartValues.maxNumParticles));
    m_Particles.array_resize(size_t(std::max<int64_t>(wanted, 0)));
    return first;
}

void ParticleSystem::Simulate(float dt)
{
    // A speed that is not a positive number (NaN from a file among them) stands still.
    const float speed = m_Settings.speed > 0.0F ? m_Settings.speed : 0.0F;
    const float scaled = std::min(dt * speed, kMaxSimulatedSpan);
    const float step = StepSize(scaled);
    if (step < 0.00001F)
        return;
    if (m_State.playing)
    {
        m_State.accumulatedDt += scaled;
        if (m_State.emitByDistance)
        {
            const float t0 = m_State.t;
            float t1 = t0 + m_State.accumulatedDt;
            t1 = m_Settings.looping ? std::fmod(t1, m_Settings.duration) : std::min(t1, m_Settings.duration);
            EmitSpan(t0, t1, scaled, true);
        }
        StepLoop(step);
        RefreshRenderExtents();
    }
    ComputeBounds();
    if (m_State.sortMode == kSortYoungestFirst || m_State.sortMode == kSortOldestFirst)
        SortParticles(m_Particles, nullptr, m_State.sortMode);
}

void ParticleSystem::StepLoop(float h)
{
    ParticleSystemRunState& state = m_State;
    if (state.delayT > 0.0F)
    {
        const float d = state.delayT - state.accumulatedDt;
        state.accumulatedDt = std::max(-d, 0.0F);
        state.delayT = std::max(d, 0.0F);
    }
    // Saturated: a huge playback speed must not leave the integer range, nor a time
    // that is not a number (a stored start delay of NaN) reach the conversion.
    const float due = state.accumulatedDt / h;
    const int steps = due >= 1.0F ? int(std::min(due, 2.0e9F)) : 0;
    while (state.accumulatedDt >= h)
    {
        const float t0 = state.t;
        state.t += h;
        for (int r = 0; r < state.subEmissionCount; ++r)
            state.subEmissions[r].timeSinceRequest += h;
        if (m_Settings.looping)
        {
            if (state.t > m_Settings.duration)
                state.t -= m_Settings.duration;
        }
        else
            state.t = std::min(state.t, m_Settings.duration);
        state.numLoops = steps - 1;
        if (!m_Settings.looping && state.t >= m_Settings.duration)
        {
            state.stopped = true;
            state.stopEmitting = true;
        }
        UpdateParticles(0, h);
        EmitSpan(t0, state.t, h, state.emitByDistance ? false : !state.stopEmitting);
        state.accumulatedDt -= h;
    }
    state.numLoops = 0;
}

void ParticleSystem::RefreshRenderExtents()
{
    m_State.tilesX = 1;
    m_State.tilesY = 1;
    float maxSize = m_StartValues.size.scalar;
    if (m_LifetimeSize.enabled)
        maxSize *= m_LifetimeSize.curve.scalar;
    if (m_TextureTiles.enabled)
    {
        m_State.tilesX = m_TextureTiles.tilesX;
        m_State.tilesY = m_TextureTiles.tilesY;
    }
    if (m_SpeedSize.enabled)
        maxSize *= m_SpeedSize.curve.scalar;
    m_State.maxSize = maxSize;
}

void ParticleSystem::ComputeBounds()
{
    const size_t count = m_Particles.array_size();
    if (count == 0)
    {
        m_State.minBounds = Vector3f::zero;
        m_State.maxBounds = Vector3f::zero;
        return;
    }
    Vector3f lo = m_Particles.position[0];
    Vector3f hi = lo;
    for (size_t i = 1; i < count; ++i)
    {
        lo = Min(lo, m_Particles.position[i]);
        hi = Max(hi, m_Particles.position[i]);
    }
    const float grow = 1.42F * 0.5F * m_State.maxSize;
    const Vector3f g(grow, grow, grow);
    m_State.minBounds = lo - g;
    m_State.maxBounds = hi + g;
}

void ParticleSystem::EmitSpan(float t0, float t1, float dt, bool emit)
{
    int rateCount = 0;
    if (emit && m_Emission.enabled)
        m_State.emitCounter += ComputeEmissionCount(m_State.emission, m_Emission.data, m_State.emitterVelocity, t0, t1, dt, m_Settings.duration, rateCount);
    if (m_State.emitCounter > 0)
    {
        const size_t first = AddParticles(m_State.emitCounter);
        const Matrix4x4f& matrix = m_Settings.useLocalSpace ? Matrix4x4f::identity : m_State.emitterMatrix;
        StartNewParticles(m_State.emission, m_State.emitterVelocity, matrix, first, dt, t1, rateCount);
    }
    m_State.emitCounter = 0;
}

void ParticleSystem::StartNewParticles(ParticleEmissionPair& pair, const Vector3f& velocity, const Matrix4x4f& matrix, size_t first, float dt, float t, int rateCount)
{
    const float e = t / m_Settings.duration;
    m_StartValues.Start(m_Particles, matrix, first, e);
    if (m_Shape.enabled)
        m_Shape.Place(m_Particles, matrix, first);
    const Vector3f inherited = velocity * m_StartValues.inheritVelocity;
    const float backSteps = float(m_State.numLoops);

    ParticleArrays& ps = m_Particles;
    size_t count = ps.array_size();
    size_t k = 0;
    for (size_t i = first; i < count; ++k)
    {
        const float m = int(k) < rateCount ? (float(k) + pair.accumulator) * pair.interval : 0.0F;
        const float a = m * dt;
        ps.velocity[i] *= m_StartValues.speed.Evaluate(e, ps.randomValue[i]);
        UpdateModulesPreMove(i, i + 1, a);
        ps.velocity[i] += inherited;
        ps.position[i] -= velocity * (dt * (m + backSteps));
        ps.lifetime[i] -= a;
        if (ps.lifetime[i] < 0.0F)
        {
            KillParticle(i, count);
            ps.array_resize(count);
            continue;
        }
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * a;
        ps.rotation[i] += ps.rotationalSpeed[i] * a;
        // A collision may kill this particle; the last one then takes its index.
        size_t end = i + 1;
        UpdateModulesPostMove(i, end, a);
        if (ps.array_size() < count)
            count = ps.array_size();
        else
            ++i;
    }
    ps.array_resize(count);
}

void ParticleSystem::UpdateModulesPreMove(size_t first, size_t end, float h)
{
    ParticleArrays& ps = m_Particles;
    m_StartValues.Update(ps, m_Settings, m_State, first, end, h, m_Gravity);
    if (m_LifetimeRotation.enabled)
        UpdateLifetimeRotation(m_LifetimeRotation, ps, first, end);
    if (m_LifetimeVelocity.enabled)
        UpdateLifetimeVelocity(m_LifetimeVelocity, ps, m_Settings, m_State, first, end);
    if (m_LifetimeForce.enabled)
        UpdateLifetimeForce(m_LifetimeForce, ps, m_Settings, m_State, first, end, h);
    if (m_VelocityLimit.enabled)
        UpdateVelocityLimit(m_VelocityLimit, ps, first, end);
    if (m_SpeedRotation.enabled)
        UpdateSpeedRotation(m_SpeedRotation, ps, first, end);
}

void ParticleSystem::UpdateModulesPostMove(size_t first, size_t& end, float h)
{
    if (m_SubEmitters.enabled)
        RequestBirthEmissions(first, end, h);
    if (m_Collision.enabled)
        CollideWithPlanes(first, end, h);
}

void ParticleSystem::UpdateParticles(size_t first, float h)
{
    UpdateModulesPreMove(first, m_Particles.array_size(), h);
    ParticleArrays& ps = m_Particles;
    size_t count = ps.array_size();
    for (size_t i = first; i < count;)
    {
        ps.lifetime[i] -= h;
        if (ps.lifetime[i] < 0.0F)
        {
            KillParticle(i, count);
            continue;
        }
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * h;
        ps.rotation[i] += ps.rotationalSpeed[i] * h;
        ++i;
    }
    ps.array_resize(count);
    size_t end = count;
    UpdateModulesPostMove(first, end, h);
}

void ParticleSystem::KillParticle(size_t i, size_t& count)
{
    if (m_State.slotPresent[kSubEmitterDeath] && m_State.HasSubEmissionRoom())
    {
        ParticleEmissionPair pair;
        RequestSubEmission(pair, kSubEmitterDeath, i, 0.0F, 0.0001F, 1.0F);
    }
    --count;
    m_Particles.element_assign(i, count);
}

void ParticleSystem::RequestSubEmission(ParticleEmissionPair& pair, int slot, size_t i, float t0, float dt, float duration)
{
    Vector3f position = m_Particles.position[i];
    Vector3f velocity = m_Particles.velocity[i] + m_Particles.animatedVelocity[i];
    if (m_Settings.useLocalSpace)
    {
        position = m_State.emitterMatrix.MultiplyPoint3(position);
        velocity = m_State.emitterMatrix.MultiplyVector3(velocity);
    }
    int rateCount;
    const int n = ComputeEmissionCount(pair, m_State.subEmitterEmission[slot], velocity, t0, t0 + dt, dt, duration, rateCount);
    if (n <= 0 || !m_State.HasSubEmissionRoom())
        return;
    SubEmissionRecord& record = m_State.subEmissions[m_State.subEmissionCount++];
    record.pair = pair;
    record.position = position;
    record.velocity = velocity;
    record.slot = slot;
    record.count = n;
    record.rateCount = rateCount;
    record.spanLength = dt;
    record.spanStart = t0;
    record.timeSinceRequest = 0.0F;
}

void ParticleSystem::RequestBirthEmissions(size_t first, size_t end, float h)
{
    if (!m_State.slotPresent[kSubEmitterBirth] || m_State.birthStartLifetime < m_State.accumulatedDt)
        return;
    ParticleArrays& ps = m_Particles;
    for (size_t i = first; i < end; ++i)
    {
        const float age = std::max(ps.startLifetime[i] - ps.lifetime[i] - h, 0.0F);
        const float t = age - m_State.birthStartDelay;
        if (t < 0.0F || t >= m_State.birthDuration || !m_State.HasSubEmissionRoom())
            continue;
        ParticleEmissionPair pair;
        pair.accumulator = ps.emitAccumulator[i];
        RequestSubEmission(pair, kSubEmitterBirth, i, t, h, m_State.birthDuration);
        ps.emitAccumulator[i] = pair.accumulator;
    }
}

void ParticleSystem::CollideWithPlanes(size_t first, size_t& end, float h)
{
    if (m_Collision.type != 0)
        return;
    ParticleArrays& ps = m_Particles;
    size_t count = ps.array_size();
    const float k = 1.0F - m_Collision.dampen;
    const float b = m_Collision.bounce;
    const float minKill2 = m_Collision.minKillSpeed * m_Collision.minKillSpeed;
    for (int p = 0; p < m_Collision.planeCount; ++p)
    {
        const Plane& plane = m_Collision.planes[p];
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f x = ps.position[i];
            const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
            const Vector3f xPrev = x - v * h;
            const float d = plane.GetDistanceToPoint(x);
            const float dPrev = plane.GetDistanceToPoint(xPrev);
            if ((d < 0.0F) == (dPrev < 0.0F))
                continue;
            const float c = Abs(d) / (Abs(d) + Abs(dPrev));
            const Vector3f y = x + (xPrev - x) * c;
            const Vector3f n = d < 0.0F ? -plane.normal : plane.normal;
            const Vector3f o = x - y;
            const Vector3f oR = (o - n * (2.0F * Dot(n, o))) * k;
            const Vector3f vR = (v - n * (2.0F * Dot(n, v))) * k;
            ps.position[i] = y + oR - n * ((1.0F - b) * Dot(n, oR));
            ps.velocity[i] = vR - n * ((1.0F - b) * Dot(n, vR)) - ps.animatedVelocity[i];
            if (m_State.slotPresent[kSubEmitterCollision] && m_State.HasSubEmissionRoom())
            {
                ParticleEmissionPair pair;
                RequestSubEmission(pair, kSubEmitterCollision, i, 0.0F, 0.0001F, 1.0F);
            }
            ps.lifetime[i] -= m_Collision.energyLossOnCollision * ps.startLifetime[i];
            const Vector3f total = ps.velocity[i] + ps.animatedVelocity[i];
            if (ps.lifetime[i] < 0.0F || SqrMagnitude(total) < minKill2)
            {
                KillParticle(i, count);
                end = std::min(end, count);
            }
        }
    }
    ps.array_resize(count);
}

void ParticleSystem::CarryOutSubEmissions()
{
    for (int r = 0; r < m_State.subEmissionCount; ++r)
    {
        SubEmissionRecord& record = m_State.subEmissions[r];
        ParticleSystem* s = m_SlotSystems[record.slot];
        if (s == nullptr || record.count <= 0)
            continue;
        float length = Magnitude(record.velocity);
        const Vector3f d = length > 0.00001F ? record.velocity / length : Vector3f::zero;
        const float c = Abs(Dot(d, Vector3f::zAxis));
        const Vector3f up = Vector3f::zAxis * (1.0F - c) + Vector3f::yAxis * c;
        Matrix3x3f rotation;
        if (!LookRotationToMatrix(d, up, rotation))
            Matrix3x3SetIdentity(rotation);
        Matrix4x4f m;
        Matrix4x4SetTranslate(m, record.position);
        for (int e = 0; e < 3; ++e)
            for (int col = 0; col < 3; ++col)
                m.Get(e, col) = rotation.Get(e, col);
        Vector3f velocity = record.velocity;
        if (s->m_Settings.useLocalSpace)
        {
            Matrix4x4f inverse;
            InvertMatrix4x4Affine(s->m_State.emitterMatrix, inverse);
            Matrix4x4f local;
            MultiplyMatrices4x4(inverse.m_Data, m.m_Data, local.m_Data);
            m = local;
            velocity = inverse.MultiplyVector3(velocity);
        }
        float u = record.timeSinceRequest;
        const float h = StepSize(u);
        const float t = s->m_Settings.looping ? std::fmod(record.spanStart, s->m_Settings.duration) : record.spanStart;
        const size_t first = s->AddParticles(record.count);
        s->StartNewParticles(record.pair, velocity, m, first, record.spanLength, t, record.rateCount);
        if (first == 0 && !s->m_State.playing && s->m_State.stopped)
        {
            s->m_State.playing = true;
            s->m_State.stopEmitting = true;
            s_PlayingSystems.PushBack(s->m_PlayingNode);
        }
        if (h > 0.0001F)
        {
            while (u >= h)
            {
                s->UpdateParticles(first, h);
                u -= h;
            }
        }
    }
}

void ParticleSystem::FinishFrame()
{
    if (m_Particles.array_size() == 0 && m_State.playing && m_State.stopEmitting)
    {
        // Stopped as well, so a parent can start it again (a looping one never reaches
        // the end of a cycle that would set it).
        m_State.playing = false;
        m_State.stopped = true;
        UnlinkListNode(m_PlayingNode);
    }
    ParticleSystemRenderer* renderer = FindParticleSystemRenderer(*this);
    if (renderer == nullptr)
        return;
    AABB box((m_State.minBounds + m_State.maxBounds) * 0.5F, (m_State.maxBounds - m_State.minBounds) * 0.5F);
    if (m_Settings.useLocalSpace)
    {
        if (Transform* transform = GetTransform(*this))
            box = TransformBoundingBox(box, transform->GetPosition(), transform->GetRotation());
    }
    renderer->SetParticleBounds(box);
}

CORVID_IMPLEMENT_CLASS(ParticleSystem)
CORVID_IMPLEMENT_TRANSFER(ParticleSystem)

namespace
{
template<class TransferFunction>
void TransferRange(TransferFunction& transfer, SpeedRange& range, const char* minName, const char* maxName)
{
    transfer.Transfer(range.minimum, minName);
    transfer.Transfer(range.maximum, maxName);
}
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Settings.duration, "lengthInSec");
    transfer.Transfer(m_Settings.startDelay, "startDelay");
    transfer.Transfer(m_Settings.speed, "speed");
    transfer.Transfer(m_Settings.looping, "looping");
    transfer.Transfer(m_Settings.useLocalSpace, "moveWithTransform");
    transfer.Transfer(m_PlayOnAwake, "playOnAwake");
    transfer.Align();
    transfer.Transfer(m_RandomSeed, "randomSeed");

    StartValuesModule& start = m_StartValues;
    transfer.Transfer(start.lifetime, "startLifetime");
    transfer.Transfer(start.speed, "startSpeed");
    transfer.Transfer(start.color, "startColor");
    transfer.Transfer(start.size, "startSize");
    transfer.Transfer(start.rotation, "startRotation");
    transfer.Transfer(start.gravityModifier, "gravityModifier");
    transfer.Transfer(start.inheritVelocity, "inheritVelocity");
    transfer.Transfer(start.maxNumParticles, "maxNumParticles");

    EmitterShapeModule& shape = m_Shape;
    transfer.Transfer(shape.enabled, "ShapeModule.enabled");
    transfer.Align();
    transfer.Transfer(shape.type, "ShapeModule.type");
    transfer.Transfer(shape.radius, "ShapeModule.radius");
    transfer.Transfer(shape.angle, "ShapeModule.angle");
    transfer.Transfer(shape.boxSize, "ShapeModule.boxSize");
    transfer.Transfer(shape.placementMode, "ShapeModule.placementMode");
    transfer.Transfer(shape.mesh, "ShapeModule.m_Mesh");
    transfer.Transfer(shape.randomDirection, "ShapeModule.randomDirection");
    transfer.Transfer(m_Emission.enabled, "EmissionModule.enabled");
    transfer.Align();
    transfer.Transfer(m_Emission.data, "EmissionModule.m_EmissionData");

    transfer.Transfer(m_LifetimeSize.enabled, "SizeModule.enabled");
    transfer.Align();
    transfer.Transfer(m_LifetimeSize.curve, "SizeModule.curve");
    transfer.Transfer(m_LifetimeRotation.enabled, "RotationModule.enabled");
    transfer.Align();
    transfer.Transfer(m_LifetimeRotation.curve, "RotationModule.curve");
    transfer.Transfer(m_LifetimeColor.enabled, "ColorModule.enabled");
    transfer.Align();
    transfer.Transfer(m_LifetimeColor.gradient, "ColorModule.gradient");

    TextureTilesModule& tiles = m_TextureTiles;
    transfer.Transfer(tiles.enabled, "UVModule.enabled");
    transfer.Align();
    transfer.Transfer(tiles.frameOverTime, "UVModule.frameOverTime");
    transfer.Transfer(tiles.tilesX, "UVModule.tilesX");
    transfer.Transfer(tiles.tilesY, "UVModule.tilesY");
    transfer.Transfer(tiles.animationType, "UVModule.animationType");
    transfer.Transfer(tiles.rowIndex, "UVModule.rowIndex");
    transfer.Transfer(tiles.cycles, "UVModule.cycles");
    transfer.Transfer(tiles.randomRow, "UVModule.randomRow");
    transfer.Align();

    transfer.Transfer(m_LifetimeVelocity.enabled, "VelocityModule.enabled");
    transfer.Align();
    transfer.Transfer(m_LifetimeVelocity.x, "VelocityModule.x");
    transfer.Transfer(m_LifetimeVelocity.y, "VelocityModule.y");
    transfer.Transfer(m_LifetimeVelocity.z, "VelocityModule.z");
    transfer.Transfer(m_LifetimeVelocity.inWorldSpace, "VelocityModule.inWorldSpace");
    transfer.Align();

    transfer.Transfer(m_LifetimeForce.enabled, "ForceModule.enabled");
    transfer.Align();
    transfer.Transfer(m_LifetimeForce.x, "ForceModule.x");
    transfer.Transfer(m_LifetimeForce.y, "ForceModule.y");
    transfer.Transfer(m_LifetimeForce.z, "ForceModule.z");
    transfer.Transfer(m_LifetimeForce.inWorldSpace, "ForceModule.inWorldSpace");
    transfer.Transfer(m_LifetimeForce.randomizePerFrame, "ForceModule.randomizePerFrame");
    transfer.Align();

    VelocityLimitModule& limit = m_VelocityLimit;
    transfer.Transfer(limit.enabled, "ClampVelocityModule.enabled");
    transfer.Align();
    transfer.Transfer(limit.x, "ClampVelocityModule.x");
    transfer.Transfer(limit.y, "ClampVelocityModule.y");
    transfer.Transfer(limit.z, "ClampVelocityModule.z");
    transfer.Transfer(limit.magnitude, "ClampVelocityModule.magnitude");
    transfer.Transfer(limit.separateAxes, "ClampVelocityModule.separateAxis");
    transfer.Align();
    transfer.Transfer(limit.dampen, "ClampVelocityModule.dampen");

    transfer.Transfer(m_SpeedSize.enabled, "SizeBySpeedModule.enabled");
    transfer.Align();
    transfer.Transfer(m_SpeedSize.curve, "SizeBySpeedModule.curve");
    TransferRange(transfer, m_SpeedSize.range, "SizeBySpeedModule.rangeMin", "SizeBySpeedModule.rangeMax");
    transfer.Transfer(m_SpeedRotation.enabled, "RotationBySpeedModule.enabled");
    transfer.Align();
    transfer.Transfer(m_SpeedRotation.curve, "RotationBySpeedModule.curve");
    TransferRange(transfer, m_SpeedRotation.range, "RotationBySpeedModule.rangeMin", "RotationBySpeedModule.rangeMax");
    transfer.Transfer(m_SpeedColor.enabled, "ColorBySpeedModule.enabled");
    transfer.Align();
    transfer.Transfer(m_SpeedColor.gradient, "ColorBySpeedModule.gradient");
    TransferRange(transfer, m_SpeedColor.range, "ColorBySpeedModule.rangeMin", "ColorBySpeedModule.rangeMax");

    CollisionPlanesModule& collision = m_Collision;
    static const char* const kPlaneNames[CollisionPlanesModule::kMaxPlanes] = {
        "CollisionModule.plane0", "CollisionModule.plane1", "CollisionModule.plane2",
        "CollisionModule.plane3", "CollisionModule.plane4", "CollisionModule.plane5"};
    transfer.Transfer(collision.enabled, "CollisionModule.enabled");
    transfer.Align();
    transfer.Transfer(collision.type, "CollisionModule.type");
    for (int p = 0; p < CollisionPlanesModule::kMaxPlanes; ++p)
        transfer.Transfer(collision.planeTransforms[p], kPlaneNames[p]);
    transfer.Transfer(collision.dampen, "CollisionModule.dampen");
    transfer.Transfer(collision.bounce, "CollisionModule.bounce");
    transfer.Transfer(collision.energyLossOnCollision, "CollisionModule.energyLossOnCollision");
    transfer.Transfer(collision.minKillSpeed, "CollisionModule.minKillSpeed");

    static const char* const kSlotNames[kSubEmitterSlotCount] = {
        "SubModule.subEmitterBirth", "SubModule.subEmitterDeath", "SubModule.subEmitterCollision"};
    transfer.Transfer(m_SubEmitters.enabled, "SubModule.enabled");
    transfer.Align();
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
        transfer.Transfer(m_SubEmitters.slots[slot], kSlotNames[slot]);
}
