/*
 * Steps the physics world and carries its results back to the game. A fixed step stores old poses,
 * simulates the main scene, writes body poses to the transforms with collider syncing off, then
 * delivers the records collected on the way. Zero-time steps collect records too but leave
 * delivery to the next fixed step. Between steps, interpolation gives the transforms a pose for
 * the frame. The kit and its scenes are statics shared by the free functions and the manager;
 * while the kit is null, stepping, interpolation and ray casts do nothing.
 */
#include "Runtime/Dynamics/PhysicsManager.h"
#include <algorithm>
#include <cmath>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactMessage.h"
#include "Runtime/Dynamics/ErrorStream.h"
#include "Runtime/Dynamics/JointBreakMessage.h"
#include "Runtime/Dynamics/TriggerMessage.h"
#include "Runtime/Dynamics/NovodexAllocator.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(PhysicsManager)
CORVID_IMPLEMENT_TRANSFER(PhysicsManager)

namespace
{
const char* const kSourceFile = "Runtime/Dynamics/PhysicsManager";
const int kSimpleEditorFlags = 0x800;
const int kMatrixFlags = 1;
const Vector3f kDefaultGravity(0.0F, -9.81F, 0.0F);
const uint32_t kAllLayers = 0xFFFFFFFFU;
// Buckets 0 to 62 hold exactly one depth each; bucket 63 collects whatever lies deeper.
const int kDeepestBucket = 62;
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";

// Report flags of the actor groups: none, start and end of touch, and touching too.
const uint32_t kActorGroupFlags[3] = {0, 6, 14};

// The kit and the scenes are given references or pointers to these objects, so they have static
// storage and outlast both.
NovodexAllocator s_Allocator;
ErrorStream s_ErrorStream;
ContactMessage s_ContactMessage;
TriggerMessage s_TriggerMessage;
JointBreakMessage s_JointBreakMessage;
// Null means physics did not start or has been shut down, and most methods test it first. The main
// scene exists whenever the kit does, so they test the kit alone.
Physics::Kit* s_Kit = nullptr;
Physics::Scene* s_MainScene = nullptr;
Physics::Scene* s_SecondScene = nullptr;
// One per cloth scene; no cloth exists in this player, so every slot stays empty.
std::vector<Physics::Scene*> s_ExtraScenes;

bool IsFiniteValue(float value)
{
    return std::isfinite(value);
}

Physics::MaterialDesc DefaultMaterial()
{
    Physics::MaterialDesc desc;
    desc.dynamicFriction = 0.6F;
    desc.staticFriction = 0.6F;
    return desc;
}

// What particles ask of the world: gravity, and the game object of the closest collider.
class ParticleQueries : public ParticlePhysicsQueries
{
public:
    Vector3f GetGravity() override
    {
        // Looked up on each query, because this object is static and can be asked before a manager
        // is loaded. Particles then feel no gravity and hit nothing.
        PhysicsManager* manager = GetPhysicsManager();
        return manager != nullptr ? manager->GetGravity() : Vector3f::zero;
    }

    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask, ParticleRaycastHit& particleHit) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        RaycastHit hit;
        if (manager == nullptr || !manager->RaycastClosest(Ray(origin, direction), distance, hit, layerMask))
            return false;
        particleHit.point = hit.point;
        particleHit.normal = hit.normal;
        particleHit.gameObject = hit.collider != nullptr ? hit.collider->GetGameObjectPtr() : nullptr;
        return true;
    }
};

ParticleQueries s_ParticleQueries;

// Without a manager nothing is reported as hit.
bool FlareRaycast(const Ray& ray, float distance, uint32_t layerMask)
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->RaycastAny(ray, distance, layerMask);
}

// Only exact infinity is replaced by the kit's largest ray distance; finite distances pass through
// unchanged.
float MapDistance(float distance)
{
    return distance == INFINITY ? Physics::kMaxRayDistance : distance;
}
}

Physics::Kit* GetDynamicsSDK()
{
    return s_Kit;
}

Physics::Scene* GetDynamicsScene()
{
    return s_MainScene;
}

Physics::Scene* GetSecondDynamicsScene()
{
    return s_SecondScene;
}

PhysicsManager* GetPhysicsManager()
{
    return GetManagerOfClass<PhysicsManager>(kManagerPhysicsManager);
}

float InterpolationFraction(double currentTime, double fixedTime, float fixedDeltaTime)
{
    // Written as a negated test so that a NaN step also returns 1, along with zero and negative
    // steps.
    if (!(fixedDeltaTime > 0.0F))
        return 1.0F;
    // With a step of 0.02, a fixed time of 1.00 and a current time of 1.005, the fraction is 0.25.
    // The clamp holds a frame that lies more than one step ahead at 1.
    return std::clamp(float((currentTime - fixedTime) / double(fixedDeltaTime)), 0.0F, 1.0F);
}

void RaycastHitFromKit(const Physics::RaycastHit& kitHit, RaycastHit& hit)
{
    hit.point = kitHit.worldImpact;
    hit.normal = kitHit.worldNormal;
    hit.faceID = kitHit.faceID;
    hit.distance = kitHit.distance;
    hit.uv = Vector2f(kitHit.u, kitHit.v);
    // The user data is a void pointer cast back without a check, so it must have been stored as a
    // Corvid::Component pointer. A pointer to a derived class stored directly could have another
    // address.
    hit.collider = static_cast<Corvid::Component*>(kitHit.shape->GetUserData());
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading goes into a local so that SetGravity can reject a non-finite value. The kit-held
    // settings below do the same, since they have no member of their own to transfer.
    Vector3f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity", kSimpleEditorFlags);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kSimpleEditorFlags);
    float bounce = GetBounceThreshold();
    transfer.Transfer(bounce, "m_BounceThreshold");
    float sleepVelocity = GetSleepVelocity();
    transfer.Transfer(sleepVelocity, "m_SleepVelocity");
    float sleepAngularVelocity = GetSleepAngularVelocity();
    transfer.Transfer(sleepAngularVelocity, "m_SleepAngularVelocity");
    float maxAngularVelocity = GetMaxAngularVelocity();
    transfer.Transfer(maxAngularVelocity, "m_MaxAngularVelocity");
    float minPenetration = GetMinPenetrationForPenalty();
    transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
    int solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    // The bool before this takes a single byte, so the stream is aligned again before the matrix.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMatrixFlags);
    // Only reading runs the setters; writing leaves the settings as they are. Without a kit the
    // parameter values are dropped here, and so is the solver count.
    if constexpr (TransferFunction::IsReading())
    {
        SetGravity(gravity);
        SetBounceThreshold(bounce);
        SetSleepVelocity(sleepVelocity);
        SetSleepAngularVelocity(sleepAngularVelocity);
        SetMaxAngularVelocity(maxAngularVelocity);
        SetMinPenetrationForPenalty(minPenetration);
        SetSolverIterationCount(solverIterations);
        // Rows a file leaves out let every layer through.
        if (m_LayerCollisionMatrix.size() < kLayerCount)
            m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
    }
}

PhysicsManager::PhysicsManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Gravity(kDefaultGravity)
    , m_RaycastsHitTriggers(true)
    , m_TransformSyncEnabled(true)
    , m_ResolvedDefaultMaterial(nullptr)
    , m_SolverIterationCount(6)
    , m_SmoothedDeltaTime(0.0F)
    , m_LayerCollisionMatrix(kLayerCount, kAllLayers)
{
    // SetTransformSyncEnabled walks this list, so it is filled even when there is no kit.
    CollectDerivedClassIDs(kClassIDCollider, m_ColliderClassIDs, true);
    if (s_Kit == nullptr)
        return;
    s_Kit->SetParameter(Physics::kParameterPenetrationDepth, 0.01F);
    s_Kit->SetParameter(Physics::kParameterContinuousCollision, 1.0F);
    s_Kit->SetParameter(73, 0.01F);
    ApplyDefaultMaterial();
}

PhysicsManager::~PhysicsManager()
{
    ClearList(m_InterpolatedBodies);
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        ClearList(bucket);
}

void PhysicsManager::InitializePhysics()
{
    // The kit comes first, as the cooking interface and the scenes are obtained from it. On
    // failure the method stops before the particle and flare hooks are set, so those systems get
    // no callbacks into physics.
    s_Kit = Physics::Kit::Create(s_Allocator, s_ErrorStream);
    if (s_Kit == nullptr)
    {
        ReportLogMessage("Couldn't load physics", 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    s_Kit->SetParameter(98, 0.0F);
    Physics::SetCookingKit(&s_Kit->GetCooking());
    CreatePhysicsScenes();
    SetParticlePhysicsQueries(&s_ParticleQueries);
    FlareManager::Get().SetRaycastFunction(&FlareRaycast);
}

void PhysicsManager::CleanupPhysics()
{
    // The hooks are removed ahead of the kit test, so they go even when start-up failed.
    SetParticlePhysicsQueries(nullptr);
    FlareManager::Get().SetRaycastFunction(nullptr);
    if (s_Kit == nullptr)
        return;
    // The cooking kit is a global that other code can set, so it is cleared only while it still
    // points into this kit.
    if (Physics::GetCookingKit() == &s_Kit->GetCooking())
        Physics::SetCookingKit(nullptr);
    s_Kit->Release();
    s_Kit = nullptr;
    // The scenes came from the kit just released, so their pointers are dropped without any
    // further call on them.
    s_MainScene = nullptr;
    s_SecondScene = nullptr;
    s_ExtraScenes.clear();
}

void PhysicsManager::CreatePhysicsScenes()
{
    // This runs at start-up and again from ResetSceneIfEmpty. The second scene is made on the
    // first run only, while the main scene is made each time and needs all of its setup repeated.
    if (s_SecondScene == nullptr)
    {
        s_SecondScene = s_Kit->CreateScene();
        s_SecondScene->SetGravity(kDefaultGravity);
    }
    s_MainScene = s_Kit->CreateScene();
    s_MainScene->SetGravity(kDefaultGravity);
    // Reports belong to a scene, so every new main scene has to be given them or contacts,
    // triggers and broken joints would go unrecorded.
    s_MainScene->SetUserContactReport(&s_ContactMessage);
    s_MainScene->SetUserTriggerReport(&s_TriggerMessage);
    s_MainScene->SetJointBreakReport(&s_JointBreakMessage);
    const int processors = QueryProcessorCount();
    // One processor gives 1 slot, two give 8, and eight or more give 32. The list is never empty
    // after this, which LateUpdate relies on.
    s_ExtraScenes.assign(processors <= 1 ? 1 : size_t(std::min(4 * processors, 32)), nullptr);
    // A pair reports what either group asks for: groups 0 and 0 give 0, groups 0 and 1 give 6, and
    // groups 1 and 2 give 6 | 14 = 14.
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t j = 0; j < 3; ++j)
            s_MainScene->SetActorGroupPairFlags(i, j, kActorGroupFlags[i] | kActorGroupFlags[j]);
    // The second material differs from the first only by the flag that turns friction off.
    // ApplyDefaultMaterial later loads new values into material 0.
    Physics::MaterialDesc material;
    s_MainScene->CreateMaterial(material);
    material.flags |= Physics::kMaterialDisableFriction;
    s_MainScene->CreateMaterial(material);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // No physic material class exists in this player: a stored one resolves to
    // nothing, and material 0 takes the default frictions.
    m_ResolvedDefaultMaterial = m_DefaultMaterial.Resolve();
    if (s_MainScene != nullptr)
        s_MainScene->LoadMaterial(0, DefaultMaterial());
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    for (int i = 0; i < kLayerCount; ++i)
    {
        // SetLayerCollisionMatrix accepts a vector of any length, so a missing row is read as all
        // layers colliding.
        const uint32_t row = size_t(i) < m_LayerCollisionMatrix.size() ? m_LayerCollisionMatrix[size_t(i)] : kAllLayers;
        // Starting at i visits each pair once and takes it from the lower layer's row. If bit 5 of
        // row 2 is clear, layers 2 and 5 do not collide, and bit 2 of row 5 is not read.
        for (int j = i; j < kLayerCount; ++j)
            s_MainScene->SetGroupCollisionFlag(uint16_t(i), uint16_t(j), (row >> j) & 1U);
    }
}

void PhysicsManager::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (s_Kit == nullptr)
        return;
    // A new scene starts with the default gravity and knows no layer matrix. This is where the
    // stored settings reach it, both after loading and after ResetSceneIfEmpty.
    s_MainScene->SetGravity(m_Gravity);
    ApplyLayerCollisionMatrix();
    if (GetManagerByIndex(kManagerPhysicsManager) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::ResetToDefaults()
{
    if (s_Kit == nullptr)
        return;
    m_Gravity = kDefaultGravity;
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
    m_SolverIterationCount = 6;
    s_Kit->SetParameter(Physics::kParameterPenetrationDepth, 0.01F);
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Rejected before the member changes, so a NaN cannot reach the scene through WakeUp.
    if (!Physics::IsFinite(gravity))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Only the member changes here; the scene takes the value at the next WakeUp.
    m_Gravity = gravity;
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    if (s_Kit != nullptr)
        m_SolverIterationCount = std::clamp(count, 1, 100);
}

namespace
{
// A finite value for a kit parameter, else the error and nothing changes.
void SetKitParameter(int parameter, float value, InstanceID context)
{
    if (!IsFiniteValue(value))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, context);
        return;
    }
    // The finite test comes first, so a bad value is reported even when there is no kit to receive
    // it.
    if (s_Kit != nullptr)
        s_Kit->SetParameter(parameter, value);
}

// The fallback is in the kit's own form, since callers convert the result afterwards: -2 for the
// bounce threshold comes out as 2.
float KitParameter(int parameter, float absent)
{
    return s_Kit != nullptr ? s_Kit->GetParameter(parameter) : absent;
}
}

float PhysicsManager::GetBounceThreshold() const
{
    // The kit keeps this threshold negative while the engine shows it positive, so both directions
    // flip the sign. Setting 2 stores -2.
    return -KitParameter(Physics::kParameterBounceThreshold, -2.0F);
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    SetKitParameter(Physics::kParameterBounceThreshold, -threshold, GetInstanceID());
}

float PhysicsManager::GetSleepVelocity() const
{
    // The kit compares squared speeds, so the setter squares and the getter takes the root: 0.15
    // is stored as 0.0225. The sign is lost on the way, and a setting of -0.15 reads back as 0.15.
    return std::sqrt(KitParameter(Physics::kParameterSleepLinearVelocitySquared, 0.15F * 0.15F));
}

void PhysicsManager::SetSleepVelocity(float velocity)
{
    SetKitParameter(Physics::kParameterSleepLinearVelocitySquared, velocity * velocity, GetInstanceID());
}

float PhysicsManager::GetSleepAngularVelocity() const
{
    return std::sqrt(KitParameter(Physics::kParameterSleepAngularVelocitySquared, 0.14F * 0.14F));
}

void PhysicsManager::SetSleepAngularVelocity(float velocity)
{
    SetKitParameter(Physics::kParameterSleepAngularVelocitySquared, velocity * velocity, GetInstanceID());
}

float PhysicsManager::GetMaxAngularVelocity() const
{
    return KitParameter(Physics::kParameterMaxAngularVelocity, 7.0F);
}

void PhysicsManager::SetMaxAngularVelocity(float velocity)
{
    // Stored as given, with neither the sign change nor the squaring that the settings above need.
    SetKitParameter(Physics::kParameterMaxAngularVelocity, velocity, GetInstanceID());
}

float PhysicsManager::GetMinPenetrationForPenalty() const
{
    return KitParameter(Physics::kParameterPenetrationDepth, 1.0F);
}

void PhysicsManager::SetMinPenetrationForPenalty(float penetration)
{
    SetKitParameter(Physics::kParameterPenetrationDepth, penetration, GetInstanceID());
}

void PhysicsManager::SetTransformSyncEnabled(bool enabled)
{
    // The switch acts on whole collider classes in the message handler, not on single objects.
    // Every call with false needs a matching call with true, or colliders stop hearing about moved
    // transforms.
    MessageHandler& handler = GetMessageHandler();
    for (ClassID classID : m_ColliderClassIDs)
        handler.SetClassReceivesMessage(classID, kOnTransformChanged, enabled);
    m_TransformSyncEnabled = enabled;
}

void PhysicsManager::AddRigidbodyToDepthBucket(int depth, ListNode<Rigidbody>& node)
{
    // The depth is used directly as an index, so it must not be negative. Depth 62 keeps its own
    // bucket; 63 and 70 both go to bucket 63, where parent and child order is no longer assured.
    int bucket = depth;
    if (depth > kDeepestBucket)
    {
        ReportLogMessage("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0, kSourceFile, __LINE__, kLogModeError, 0);
        bucket = kDepthBucketCount - 1;
    }
    m_DepthBuckets[bucket].PushBack(node);
}

void PhysicsManager::FixedUpdate()
{
    if (s_Kit == nullptr)
        return;
    // Must run before Simulate, because these are the poses interpolation blends from. Clearing
    // skip lets a body that was moved from outside be interpolated again. Extrapolating bodies
    // need no stored pose, as they start from the current one.
    for (InterpolationNode* node : m_InterpolatedBodies)
    {
        node->skip = 0;
        if (node->body->GetInterpolation() == Rigidbody::kInterpolate)
        {
            const Physics::Pose pose = node->body->GetActor()->GetGlobalPose();
            node->position = pose.position;
            node->rotation = pose.rotation;
        }
    }
    s_SecondScene->FlushCaches();
    s_MainScene->Simulate(GetTimeManager().GetFixedDeltaTime());
    s_MainScene->FlushStream();
    // Fetching comes before the write-back, so the poses read below are those of the finished
    // step.
    FetchResults();
    // The poses come from the actors, so colliders must not answer these transform changes as if
    // the game had moved them.
    SetTransformSyncEnabled(false);
    WriteBackPoses();
    SetTransformSyncEnabled(true);
    // Last, so that receivers find the transforms at their new poses and can move objects with
    // collider syncing on again.
    DeliverPhysicsMessages();
}

void PhysicsManager::WriteBackPoses()
{
    // Parents sit in lower buckets, so they move before their children.
    for (List<Rigidbody>& bucket : m_DepthBuckets)
    {
        // The poses are in world space. If a child were placed first, its parent's later move
        // would carry it away from its actor.
        for (Rigidbody* body : bucket)
        {
            Physics::Actor* actor = body->GetActor();
            // A sleeping actor has not moved, and a kinematic-driven body is not placed from its
            // actor here. KeepFinite is evaluated last, so it runs only for bodies about to be
            // written, and a false result leaves the transform alone.
            if (actor->IsSleeping() || body->IsKinematicDriven() || !body->KeepFinite())
                continue;
            const Physics::Pose pose = actor->GetGlobalPose();
            body->GetTransform().SetPositionAndRotation(pose.position, pose.rotation);
        }
    }
}

void PhysicsManager::ResetInterpolatedPoses()
{
    for (InterpolationNode* node : m_InterpolatedBodies)
    {
        Physics::Actor* actor = node->body->GetActor();
        if (actor->IsSleeping())
            continue;
        const Physics::Pose pose = actor->GetGlobalPose();
        // Puts the simulated pose back over the in-between pose that InterpolateRigidbodies wrote.
        // No notification goes out, so this is not taken for a move made by the game.
        node->body->GetTransform().SetPositionAndRotationWithoutNotification(pose.position, pose.rotation);
    }
}

void PhysicsManager::InterpolateRigidbodies()
{
    if (s_Kit == nullptr)
        return;
    // The blended poses are for the frame only; with syncing on, colliders would follow them. No
    // return lies between here and the call that turns it on again.
    SetTransformSyncEnabled(false);
    const TimeManager& time = GetTimeManager();
    // Extrapolation needs the time since the last step in seconds and interpolation needs it as a
    // fraction. Only the fraction is clamped.
    const double elapsed = time.GetCurTime() - time.GetFixedTime().m_CurrentTime;
    const float dt = float(elapsed);
    const float t = InterpolationFraction(time.GetCurTime(), time.GetFixedTime().m_CurrentTime, time.GetFixedDeltaTime());
    for (InterpolationNode* node : m_InterpolatedBodies)
    {
        Rigidbody& body = *node->body;
        Physics::Actor* actor = body.GetActor();
        // A nonzero skip means the stored pose does not belong to the last step, so blending from
        // it would pull the body back towards an old place.
        if (node->skip != 0 || actor->IsSleeping())
            continue;
        const Physics::Pose pose = actor->GetGlobalPose();
        Vector3f position;
        Quaternionf rotation;
        if (body.GetInterpolation() == Rigidbody::kInterpolate)
        {
            // At t = 0.25 the result is a quarter of the latest pose and three quarters of the one
            // before the step. The drawn body thus trails the simulation by up to one step.
            position = pose.position * t + node->position * (1.0F - t);
            rotation = Slerp(node->rotation, pose.rotation, t);
        }
        else if (body.GetInterpolation() == Rigidbody::kExtrapolate)
        {
            position = pose.position + actor->GetLinearVelocity() * dt;
            const Vector3f omega = actor->GetAngularVelocity();
            const float speed = Magnitude(omega);
            Quaternionf turn = Quaternionf::identity;
            // Dividing by a speed near zero would give a useless axis, so a body that hardly turns
            // keeps the identity turn.
            if (speed > 0.00001F)
            {
                const float angle = speed * dt;
                // A quaternion holds the axis times the sine of half the angle, and the cosine of
                // that half. At 2 radians per second and 0.01 seconds the angle is 0.02, so both
                // use 0.01.
                const Vector3f axis = omega / speed * std::sin(angle * 0.5F);
                turn = NormalizeQuaternion(Quaternionf(axis.x, axis.y, axis.z, std::cos(angle * 0.5F)));
            }
            // The turn stands on the left because the angular velocity is about world axes; on the
            // right it would turn about the body's own.
            rotation = turn * pose.rotation;
        }
        else
        {
            continue;
        }
        // One bad value written here would spread to the children's transforms, so the body keeps
        // its last pose for this frame.
        if (!Physics::IsFinite(position) || !Physics::IsFinite(rotation))
            continue;
        body.GetTransform().SetPositionAndRotation(position, rotation);
    }
    SetTransformSyncEnabled(true);
}

void PhysicsManager::SimulateZeroTime(float)
{
    if (s_Kit == nullptr)
        return;
    // A step of no length finds touches without moving time on. Poses are not written back and no
    // messages are sent; the records stay for FixedUpdate.
    s_MainScene->Simulate(0.0F);
    s_MainScene->FlushStream();
    FetchResults();
}

void PhysicsManager::FetchResults()
{
    // Counted before the fetch, so that records added during it are compared only with those left
    // over from earlier steps, not with each other.
    m_WaitingTriggers = m_TriggerRecords.size();
    m_WaitingContacts = m_ContactRecords.size();
    s_MainScene->FetchResults();
}

void PhysicsManager::AddTriggerRecord(const TriggerEventRecord& record)
{
    for (size_t i = 0; i < m_WaitingTriggers; ++i)
    {
        const TriggerEventRecord& waiting = m_TriggerRecords[i];
        // The status is part of the match: a second enter for a waiting pair is dropped, while a
        // leave for the same pair is kept as its own record.
        if (waiting.triggerCollider == record.triggerCollider && waiting.otherCollider == record.otherCollider && waiting.status == record.status)
            return;
    }
    m_TriggerRecords.push_back(record);
}

bool PhysicsManager::BeginContactRecord(const ContactPairRecord& record)
{
    for (size_t i = 0; i < m_WaitingContacts; ++i)
    {
        ContactPairRecord& waiting = m_ContactRecords[i];
        // The sides are compared in order, so a pair reported with A and B swapped counts as a
        // different one.
        if (waiting.rigidbodyA == record.rigidbodyA && waiting.rigidbodyB == record.rigidbodyB && waiting.colliderA == record.colliderA && waiting.colliderB == record.colliderB)
        {
            // The events add up: a pair waiting with start of touch that now reports touching
            // later sends both enter and stay. Its points remain those of the first report.
            waiting.events |= record.events;
            return false;
        }
    }
    ContactPairRecord added = record;
    // An index is kept rather than a pointer, because the point array may move as it grows. With 5
    // points stored, a record that gets 3 more covers indices 5 to 7.
    added.firstPoint = uint32_t(m_ContactPoints.size());
    added.pointCount = 0;
    m_ContactRecords.push_back(added);
    return true;
}

void PhysicsManager::AddContactPoint(const ContactPointRecord& point)
{
    m_ContactPoints.push_back(point);
    // Counts for the newest record, so points must be added straight after a BeginContactRecord
    // that returned true, before another record begins. This also keeps each record's points side
    // by side.
    ++m_ContactRecords.back().pointCount;
}

void PhysicsManager::ForgetRecordsNaming(const Object* object)
{
    const auto namesTrigger = [object](const TriggerEventRecord& record) { return record.triggerCollider == object || record.otherCollider == object; };
    m_TriggerRecords.erase(std::remove_if(m_TriggerRecords.begin(), m_TriggerRecords.end(), namesTrigger), m_TriggerRecords.end());
    const auto namesContact = [this, object](const ContactPairRecord& record) {
        if (record.rigidbodyA == object || record.rigidbodyB == object || record.colliderA == object || record.colliderB == object)
            return true;
        // The points name colliders of their own, which can differ from the two in the record, so
        // they are searched as well. Removed records leave their points in the array, since
        // erasing them would shift the other records' indices.
        for (uint32_t i = record.firstPoint; i < record.firstPoint + record.pointCount; ++i)
            if (m_ContactPoints[i].collider0 == object || m_ContactPoints[i].collider1 == object)
                return true;
        return false;
    };
    m_ContactRecords.erase(std::remove_if(m_ContactRecords.begin(), m_ContactRecords.end(), namesContact), m_ContactRecords.end());
    // The merge loops index up to these counts, so they may not exceed the shortened vectors.
    m_WaitingTriggers = std::min(m_WaitingTriggers, m_TriggerRecords.size());
    m_WaitingContacts = std::min(m_WaitingContacts, m_ContactRecords.size());
}

void PhysicsManager::DeliverPhysicsMessages()
{
    // The records hold plain pointers to colliders and bodies, so immediate destruction stays off
    // while receivers run. Joints come last, and their step lifts this briefly for each joint it
    // destroys.
    SetImmediateDestroyDisabled(true);
    DeliverTriggers();
    DeliverContacts();
    DeliverBrokenJoints();
    SetImmediateDestroyDisabled(false);
}

void PhysicsManager::DeliverTriggers()
{
    // By index: a receiver that destroys a collider drops records from the vector.
    for (size_t i = 0; i < m_TriggerRecords.size(); ++i)
    {
        // A copy, because the message below can change the vector and leave a reference pointing
        // at another record.
        const TriggerEventRecord record = m_TriggerRecords[i];
        if (record.triggerCollider == nullptr || record.otherCollider == nullptr)
            continue;
        // Any status other than enter and leave is sent as stay.
        const MessageIdentifier& message = record.status == Physics::kTriggerEnter ? kOnTriggerEnter : (record.status == Physics::kTriggerLeave ? kOnTriggerExit : kOnTriggerStay);
        MessageData toTrigger = MessageData::Pointer(kClassIDCollider, record.otherCollider);
        record.triggerCollider->SendMessageToGameObject(message, toTrigger);
        // The first receiver may have dropped this record. The second message goes on only if the
        // slot still names the same other collider, which is used next.
        if (i >= m_TriggerRecords.size() || m_TriggerRecords[i].otherCollider != record.otherCollider)
            continue;
        MessageData toOther = MessageData::Pointer(kClassIDCollider, record.triggerCollider);
        // The other side is told through its body when it has one, so an object built of several
        // colliders gets the message where its Rigidbody sits. The trigger side is always told on
        // the collider's own game object.
        Rigidbody* body = record.otherCollider->GetAttachedRigidbody();
        if (body != nullptr)
            body->SendMessageToGameObject(message, toOther);
        else
            record.otherCollider->SendMessageToGameObject(message, toOther);
    }
    m_TriggerRecords.clear();
    m_WaitingTriggers = 0;
}

void PhysicsManager::DeliverContacts()
{
    // Matched by index with the messages below. A record with several events sends them in this
    // order: enter, exit, then stay.
    static const uint32_t kEvents[3] = {Physics::kContactStartTouch, Physics::kContactEndTouch, Physics::kContactTouch};
    const MessageIdentifier* messages[3] = {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay};
    for (size_t i = 0; i < m_ContactRecords.size(); ++i)
    {
        // The size is tested again in all three loops, since any receiver may remove records,
        // including the one being delivered.
        for (int e = 0; e < 3 && i < m_ContactRecords.size(); ++e)
        {
            if ((m_ContactRecords[i].events & kEvents[e]) == 0)
                continue;
            for (uint8_t side = 0; side < 2 && i < m_ContactRecords.size(); ++side)
            {
                // Taken afresh for each message, as a reference held across a send could by then
                // name another record.
                ContactPairRecord& record = m_ContactRecords[i];
                // The same record serves both receivers; side 0 addresses A and side 1 addresses
                // B, and this value tells the reader which one it is.
                record.flipped = side;
                // Set only now, when the step has finished adding points and the array no longer
                // moves.
                record.points = m_ContactPoints.data() + record.firstPoint;
                Rigidbody* body = side == 0 ? record.rigidbodyA : record.rigidbodyB;
                Collider* collider = side == 0 ? record.colliderA : record.colliderB;
                // A body is preferred to its collider, and a side with neither is passed over.
                Corvid::Component* target = body != nullptr ? static_cast<Corvid::Component*>(body) : collider;
                if (target == nullptr)
                    continue;
                MessageData data = MessageData::Pointer(kCollisionMessageArgument, &record);
                target->SendMessageToGameObject(*messages[e], data);
            }
        }
    }
    // The point array keeps its capacity for the next step.
    m_ContactRecords.clear();
    // Records refer to points by index, so both arrays must be emptied together.
    m_ContactPoints.clear();
    m_WaitingContacts = 0;
}

void PhysicsManager::DeliverBrokenJoints()
{
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        const BrokenJointRecord record = m_BrokenJoints[i];
        // The record keeps a reference to resolve, not a pointer, so a joint destroyed since it
        // broke simply resolves to nothing.
        Corvid::Component* joint = dynamic_cast<Corvid::Component*>(ResolveObjectReference(record.joint));
        // The message needs an active game object, but the destruction below does not: a broken
        // joint on an inactive object goes without a message.
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->IsGameObjectActive())
        {
            MessageData data = MessageData::Float(record.breakValue);
            joint->GetGameObject().SendMessageToComponents(kOnJointBreak, data);
        }
        // Resolved a second time because a receiver of the message may have destroyed the joint.
        joint = dynamic_cast<Corvid::Component*>(ResolveObjectReference(record.joint));
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // Turned on for this one joint and off again at once, because the next joint's
            // receivers must run under the same ban as before.
            SetImmediateDestroyDisabled(false);
            DestroyObjectImmediate(joint, true);
            SetImmediateDestroyDisabled(true);
        }
    }
    m_BrokenJoints.clear();
}

void PhysicsManager::LateUpdate()
{
    const float delta = GetTimeManager().GetDeltaTime();
    // Zero marks a value not yet set, so the first frame is taken whole. After that each frame
    // counts for one hundredth: 0.02 smoothed with a frame of 0.03 gives 0.0201.
    m_SmoothedDeltaTime = m_SmoothedDeltaTime == 0.0F ? delta : 0.01F * delta + 0.99F * m_SmoothedDeltaTime;
    // The list gets at least one slot when the scenes are made and is cleared at shutdown, so this
    // tests whether physics is running, even though the slots are null.
    if (!s_ExtraScenes.empty())
        SkinnedMeshRenderer::SkinAllForFrame(false);
    SkinnedMeshRenderer::UploadClothVertices();
}

void PhysicsManager::ResetSceneIfEmpty()
{
    // Actors, static shapes and joints must all be gone, since anything left would hold on to the
    // released scene.
    if (s_Kit == nullptr || s_MainScene->GetActorCount() != 0 || s_MainScene->GetStaticShapeCount() != 0 || s_MainScene->GetJointCount() != 0)
        return;
    s_Kit->ReleaseScene(*s_MainScene);
    s_MainScene = nullptr;
    CreatePhysicsScenes();
    // The new scene has only default settings, so the registered manager is woken to give it the
    // stored gravity, layer matrix and default material.
    if (Object* manager = GetManagerByIndex(kManagerPhysicsManager))
        manager->WakeUp(kWakeUpInactiveGameObject);
}

bool PhysicsManager::RaycastClosest(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask) const
{
    if (s_Kit == nullptr)
        return false;
    Physics::RaycastHit kitHit;
    if (!s_MainScene->RaycastClosest(ray.GetOrigin(), ray.GetDirection(), Physics::kRaycastAllShapes, kitHit, layerMask, MapDistance(distance)))
        return false;
    // On a miss the method has already returned, so the caller's hit keeps its former contents.
    RaycastHitFromKit(kitHit, hit);
    return true;
}

bool PhysicsManager::RaycastAny(const Ray& ray, float distance, uint32_t layerMask) const
{
    if (s_Kit == nullptr)
        return false;
    // Stops at a yes or no and fills no hit, which suits callers that only ask whether something
    // is in the way.
    return s_MainScene->RaycastAny(ray.GetOrigin(), ray.GetDirection(), Physics::kRaycastAllShapes, layerMask, MapDistance(distance));
}
