#pragma once
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedTypeReference.h"
#include "Runtime/Dynamics/PhysicsMessageRecords.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Physics
{
class Kit;
class Scene;
struct RaycastHit;
}
class Rigidbody;

inline constexpr const char* kPhysicMaterialReferenceTypeName = "PPtr<PhysicMaterial>";

// One per interpolating body: its pose before the last step.
struct InterpolationNode
{
    explicit InterpolationNode(Rigidbody* owner) : node(this), body(owner) {}
    ListNode<InterpolationNode> node;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf(0.0F, 0.0F, 0.0F, 0.0F);
    Rigidbody* body;
    // Set while the pose came from outside since the last step.
    int skip = 1;
};

// The project's physics settings and the physics part of the player loop: the fixed
// step with the write-back of body poses parents first, interpolation, the zero-time
// step, the late update and ray casts.
class PhysicsManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, kClassIDPhysicsManager)
    CORVID_DECLARE_TRANSFER()

    typedef NamedTypeReference<&kPhysicMaterialReferenceTypeName> PhysicMaterialReference;
    enum
    {
        kDepthBucketCount = 64,
        kLayerCount = 32
    };

    PhysicsManager(MemoryLabel label, CreationMode mode);
    ~PhysicsManager() override;

    // Engine start-up and shutdown: the kit, its scenes and the seams of other systems.
    static void InitializePhysics();
    static void CleanupPhysics();

    void WakeUp(int mode) override;
    void ResetToDefaults() override;

    void ResetInterpolatedPoses() override;
    void LateUpdateCloth() override { LateUpdate(); }
    void FixedUpdate() override;
    void InterpolateRigidbodies() override;
    void RecreateSimulationScene() override { ResetSceneIfEmpty(); }
    bool Raycast(const Ray& ray, float distance, int layerMask) override { return RaycastAny(ray, distance, uint32_t(layerMask)); }
    void SimulateZeroTime(float) override;

    void LateUpdate();
    // A main scene left without actors is made anew; the second scene stays.
    void ResetSceneIfEmpty();

    // The ray's direction is a unit vector; infinity reaches any distance.
    bool RaycastClosest(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask) const;
    bool RaycastAny(const Ray& ray, float distance, uint32_t layerMask) const;

    const Vector3f& GetGravity() const { return m_Gravity; }
    // Non-finite values keep the previous ones, with the error.
    void SetGravity(const Vector3f& gravity);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    float GetBounceThreshold() const;
    void SetBounceThreshold(float threshold);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float penetration);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMatrix(const std::vector<uint32_t>& matrix) { m_LayerCollisionMatrix = matrix; }

    // While false the manager writes Transforms itself: colliders do not follow them.
    void SetTransformSyncEnabled(bool enabled);
    bool IsTransformSyncEnabled() const { return m_TransformSyncEnabled; }

    // Depths above 62 share the last bucket, with the error.
    void AddRigidbodyToDepthBucket(int depth, ListNode<Rigidbody>& node);
    const List<Rigidbody>& GetDepthBucket(int bucket) const { return m_DepthBuckets[bucket]; }
    List<InterpolationNode>& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    float GetSmoothedDeltaTime() const { return m_SmoothedDeltaTime; }

    // The step's reports append here. Records left by zero-time steps wait for the
    // next fixed step, merged per pair.
    void AddTriggerRecord(const TriggerEventRecord& record);
    // False when the pair merged into a waiting record: its points are not added.
    bool BeginContactRecord(const ContactPairRecord& record);
    void AddContactPoint(const ContactPointRecord& point);
    void AddBrokenJointRecord(const BrokenJointRecord& record) { m_BrokenJoints.push_back(record); }
    // A collider or body going away takes the waiting records naming it along.
    void ForgetRecordsNaming(const Object* object);
    const std::vector<TriggerEventRecord>& GetTriggerRecords() const { return m_TriggerRecords; }
    const std::vector<ContactPairRecord>& GetContactRecords() const { return m_ContactRecords; }
    // Sends the records' messages, destroys broken joints and empties the records.
    void DeliverPhysicsMessages();

private:
    static void CreatePhysicsScenes();
    void FetchResults();
    void ApplyDefaultMaterial();
    void ApplyLayerCollisionMatrix();
    void WriteBackPoses();
    void DeliverTriggers();
    void DeliverContacts();
    void DeliverBrokenJoints();

    Vector3f m_Gravity;
    bool m_RaycastsHitTriggers;
    bool m_TransformSyncEnabled;
    PhysicMaterialReference m_DefaultMaterial;
    Object* m_ResolvedDefaultMaterial;
    int m_SolverIterationCount;
    std::vector<ClassID> m_ColliderClassIDs;
    List<InterpolationNode> m_InterpolatedBodies;
    float m_SmoothedDeltaTime;
    List<Rigidbody> m_DepthBuckets[kDepthBucketCount];
    std::vector<uint32_t> m_LayerCollisionMatrix;
    std::vector<TriggerEventRecord> m_TriggerRecords;
    std::vector<ContactPairRecord> m_ContactRecords;
    std::vector<ContactPointRecord> m_ContactPoints;
    std::vector<BrokenJointRecord> m_BrokenJoints;
    // Records made before this step began: the ones a new record may merge into.
    size_t m_WaitingTriggers = 0;
    size_t m_WaitingContacts = 0;
};

// Null until start-up made them, and after shutdown.
Physics::Kit* GetDynamicsSDK();
Physics::Scene* GetDynamicsScene();
Physics::Scene* GetSecondDynamicsScene();
// Null before the managers are loaded.
PhysicsManager* GetPhysicsManager();
// How far the frame lies between the last two fixed steps, 0 to 1; the times are
// subtracted in double, so late in a long run the fraction keeps its precision.
float InterpolationFraction(double currentTime, double fixedTime, float fixedDeltaTime);
// The engine's hit from the kit's.
void RaycastHitFromKit(const Physics::RaycastHit& kitHit, RaycastHit& hit);
