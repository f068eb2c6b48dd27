/*
 * Runs the emitters once per frame: active ones sit in a shared list, and each update refreshes
 * ParticleInfo, spawns new particles, then hands the array to the animator and the collider and
 * flags the renderer. TimedEmit turns rate and time step into a whole number of particles, and
 * EmitParticles grows the array and works out the common start velocity. The concrete emitter's
 * SetupParticles fills in the new elements. All emitters draw from one random generator, so their
 * results depend on the order in which they run.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
// No emission ever creates more particles than this.
const int kMaxParticleCount = 16250;

List<ParticleEmitter> s_Emitters;

// The seed matches the one in ResetRandom, so a reset returns to the state at program start.
XorshiftRandomState s_EmitterRandom = MakeSeededXorshiftRandom(5);
}

CORVID_IMPLEMENT_ABSTRACT_CLASS(ParticleEmitter)
CORVID_IMPLEMENT_TRANSFER(ParticleEmitter)

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_WorldVelocity, "worldVelocity");
    transfer.Transfer(m_LocalVelocity, "localVelocity");
    transfer.Transfer(m_RndVelocity, "rndVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    transfer.Align();
}
CORVID_INSTANTIATE_TRANSFER(ParticleEmitter)

ParticleEmitter::ParticleEmitter(MemoryLabel label, CreationMode mode)
    : Component(label, mode), m_MinSize(0.1F), m_MaxSize(0.1F), m_MinEnergy(3.0F), m_MaxEnergy(3.0F), m_RndVelocity(Vector3f::zero),
      m_AngularVelocity(0.0F), m_RndAngularVelocity(0.0F), m_RndRotation(false), m_CurrentPosition(Vector3f::zero),
      m_PreviousPosition(Vector3f::zero), m_Particles(kMemParticles), m_EmissionAccumulator(0.0F), m_MinEmission(50.0F),
      m_MaxEmission(50.0F), m_EmitterVelocityScale(0.05F), m_WorldVelocity(Vector3f::zero), m_LocalVelocity(Vector3f::zero),
      m_UseWorldSpace(true), m_Enabled(true), m_Emit(true), m_OneShot(false), m_FirstFrame(true), m_EmitterNode(this)
{
}

ParticleEmitter::~ParticleEmitter() = default;

// Touches settings alone: live particles, the emission accumulator and the remembered positions
// stay as they are.
void ParticleEmitter::ResetToDefaults()
{
    m_MinSize = m_MaxSize = 0.1F;
    m_MinEnergy = m_MaxEnergy = 3.0F;
    m_MinEmission = m_MaxEmission = 50.0F;
    m_EmitterVelocityScale = 0.05F;
    m_WorldVelocity = m_LocalVelocity = m_RndVelocity = Vector3f::zero;
    m_AngularVelocity = m_RndAngularVelocity = 0.0F;
    m_RndRotation = false;
    m_UseWorldSpace = true;
    m_Enabled = m_Emit = true;
    m_OneShot = false;
}

void ParticleEmitter::CheckConsistency()
{
    Super::CheckConsistency();
    // Not-a-number counts as 0 too: it would reach the integer particle counts.
    m_MinEnergy = m_MinEnergy >= 0.0F ? m_MinEnergy : 0.0F;
    // The minimum is settled first because the maximum is raised to it: 4 and 2 become 4 and 4. A
    // maximum that is not a number fails the comparison and takes the minimum as well.
    m_MaxEnergy = m_MaxEnergy >= m_MinEnergy ? m_MaxEnergy : m_MinEnergy;
    m_MinEmission = m_MinEmission >= 0.0F ? m_MinEmission : 0.0F;
    m_MaxEmission = m_MaxEmission >= m_MinEmission ? m_MaxEmission : m_MinEmission;
}

void ParticleEmitter::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (IsGameObjectActive())
        JoinList();
}

// Takes the emitter out of the per-frame walk; its particles stay in the array.
void ParticleEmitter::OnDeactivate(int mode)
{
    UnlinkListNode(m_EmitterNode);
}

void ParticleEmitter::JoinList()
{
    // The emitter has a single node, so it may stand in the list once; the check makes a repeated
    // wake-up harmless.
    if (!m_EmitterNode.IsInList())
        s_Emitters.PushBack(m_EmitterNode);
}

List<ParticleEmitter>& ParticleEmitter::GetEmitterList()
{
    return s_Emitters;
}

XorshiftRandomState& ParticleEmitter::GetRandom()
{
    return s_EmitterRandom;
}

void ParticleEmitter::ResetRandom()
{
    SeedXorshiftRandom(s_EmitterRandom, 5);
    // The animator has its own generator, which must restart together with this one for a run to
    // repeat.
    ParticleAnimator::ResetRandom();
}

void ParticleEmitter::UpdateAllEmitters()
{
    if (!s_Emitters.IsEmpty())
        UpdateAllEmitters(GetTimeManager().GetDeltaTime());
}

void ParticleEmitter::UpdateAllEmitters(float dt)
{
    // The next node is read first: an update may destroy its own game object.
    LinkedListElement* node = s_Emitters.m_Next;
    // The list is circular and its head marks the end. The head belongs to no emitter, so the cast
    // below must not be reached with it.
    while (node != &s_Emitters)
    {
        LinkedListElement* next = node->m_Next;
        static_cast<ListNode<ParticleEmitter>*>(node)->GetOwner()->Update(dt);
        node = next;
    }
}

void ParticleEmitter::Update(float dt)
{
    if (!IsGameObjectActive() || !m_Enabled)
        return;
    m_ParticleInfo.maxParticleSize = m_MaxSize;
    m_ParticleInfo.maxEmitterParticleSize = m_MaxSize;
    // The upper bound turns an infinite energy into a finite number for the code that reads the
    // info.
    m_ParticleInfo.maxEnergy = Clamp(m_MaxEnergy, 0.0F, 1e20F);
    m_ParticleInfo.useWorldSpace = m_UseWorldSpace;
    m_ParticleInfo.isEmitting = m_Emit;
    // Latches: turning emission off later does not clear it here.
    if (m_Emit)
        m_ParticleInfo.hadEverEmitted = true;

    Corvid::GameObject& gameObject = GetGameObject();
    ParticleAnimator* animator = static_cast<ParticleAnimator*>(FindComponentOfClass(gameObject, kClassIDParticleAnimator));
    // An empty one-shot emitter would burst again in TimedEmit, so the animator is asked first; if
    // it reports autodestruct, no new burst starts.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutoDestruct(m_ParticleInfo)))
        TimedEmit(dt);
    // Runs after the emission, so particles spawned in this update already pass through the
    // animator and the collider with the full dt.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_ParticleInfo, dt);
    if (Corvid::Component* collider = FindComponentOfClass(gameObject, kClassIDWorldParticleCollider))
        static_cast<WorldParticleCollider*>(collider)->UpdateParticleCollider(m_Particles, m_ParticleInfo, dt);
    // Its scene entry and bounds follow the particles this frame.
    if (Corvid::Component* renderer = FindComponentOfClass(gameObject, kClassIDParticleRenderer))
        static_cast<ParticleRenderer*>(renderer)->SetPendingUpdate(true);
}

int ParticleEmitter::ComputeBudget() const
{
    // A one-shot emitter needs room for one burst, rounded to the nearest whole: 10.5 gives 11. A
    // continuous one needs rate times longest life: 50 per second living 3 seconds gives 150.
    if (m_OneShot)
        return m_MaxEmission > 0.0F ? int(std::min(m_MaxEmission, float(kMaxParticleCount)) + 0.5F) : 0;
    // The true ceiling: adding 0.99999994 before truncating rounds whole values up by one.
    const float wanted = std::min(m_MaxEmission * m_MaxEnergy, float(kMaxParticleCount));
    return wanted > 0.0F ? int(std::ceil(wanted)) : 0;
}

void ParticleEmitter::TimedEmit(float dt)
{
    const int budget = ComputeBudget();
    // The array is reserved up front because its capacity serves as the limit on the count below.
    // Lower settings do not shrink it.
    if (size_t(budget) > m_Particles.capacity())
        m_Particles.reserve(size_t(budget));
    // Drawn even when a one-shot emitter still has particles and spawns nothing, so the shared
    // generator advances on each call.
    const float rate = std::min(XorshiftRandomRange(s_EmitterRandom, m_MinEmission, m_MaxEmission), float(budget));

    // A one-shot emitter spawns only into an empty array, so the next burst waits until the last
    // particle is gone.
    int count;
    if (!m_OneShot)
    {
        // The fraction is carried over so that low rates still emit: 50 per second at 0.03 s gives
        // 1.5, so one particle now and 0.5 kept, then 2.0 and two particles the next time.
        const float value = rate * dt + m_EmissionAccumulator;
        count = int(value);
        m_EmissionAccumulator = value - float(count);
    }
    else
        count = m_Particles.empty() ? int(rate + 0.5F) : 0;
    // Particles cut off here are dropped, not postponed, as the accumulator has already given up
    // the whole count.
    count = std::min(count, int(m_Particles.capacity()) - int(m_Particles.size()));

    // Must come before the current position is overwritten. It also runs when nothing is spawned,
    // so the difference covers one update's movement and not the whole gap since the last spawn.
    m_PreviousPosition = m_CurrentPosition;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    m_CurrentPosition = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    if (!m_UseWorldSpace)
        m_PreviousPosition = Vector3f::zero;
    // Turns the movement into a speed: 0.02 s gives 50. For a step near zero the factor is 1,
    // which avoids dividing by zero.
    if (count > 0)
        EmitParticles(count, dt > 0.00001F ? 1.0F / dt : 1.0F);
}

void ParticleEmitter::EmitParticles(int count, float invDt)
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    // Before the first spawn there is no real previous position. Without this, an emitter at (100,
    // 0, 0) would seem to have jumped from the origin, and with scale 0.05 and 0.02 s its
    // particles would gain a speed of 250.
    if (m_FirstFrame)
    {
        const Vector3f position = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        m_CurrentPosition = position;
        m_PreviousPosition = position;
        m_FirstFrame = false;
    }
    const size_t oldCount = m_Particles.size();
    // This cap also holds for callers that come here directly and bypass the budget in TimedEmit.
    // count must not be negative, as it is converted to an unsigned size.
    const size_t newCount = std::min<size_t>(oldCount + size_t(count), size_t(kMaxParticleCount));
    if (newCount == oldCount)
        return;
    // The new elements are undefined until SetupParticles writes them, so the override must fill
    // every attribute from oldCount on.
    m_Particles.resize_uninitialized(newCount);

    Matrix3x3f rotation;
    Vector3f velocity;
    const Quaternionf worldRotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
    if (m_UseWorldSpace)
    {
        // Particles live in world space, so the local velocity is rotated into it. The emitter's
        // own movement adds a share: 2 units in 0.02 s at scale 0.05 give a speed of 5.
        QuaternionToMatrix3x3(worldRotation, rotation);
        m_CurrentPosition = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity
            + (m_CurrentPosition - m_PreviousPosition) * (m_EmitterVelocityScale * invDt);
    }
    else
    {
        // Particles stay in the emitter's frame, so the world velocity is brought into it by the
        // conjugate, the inverse of a unit rotation. The emitter's movement adds nothing here.
        Matrix3x3SetIdentity(rotation);
        velocity = m_LocalVelocity + RotateVectorByQuat(Conjugate(worldRotation), m_WorldVelocity);
    }
    SetupParticles(m_Particles, velocity, rotation, oldCount);
}
