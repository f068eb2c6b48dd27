#pragma once
#include <cstddef>
#include <memory>
#include <vector>
#include "Kits/Physics/PhysicsJoint.h"
#include "Kits/Physics/PhysicsReports.h"
#include "Kits/Physics/PhysicsTypes.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btSequentialImpulseConstraintSolver;

namespace Physics
{
class Kit;
class PairTracker;

// One dynamics world: actors, group tables, materials, the step and ray casts.
// Simulate advances exactly the time it is given, in one step.
class Scene
{
public:
    Kit& GetKit() const { return m_Kit; }

    // Null, with the error, for a description the kit refuses.
    Actor* CreateActor(const ActorDesc& desc);
    void ReleaseActor(Actor& actor);
    size_t GetActorCount() const { return m_Actors.size(); }
    size_t GetStaticShapeCount() const;
    // Null, with the error, for a description that is not finite or names one actor twice.
    Joint* CreateJoint(const RevoluteJointDesc& desc);
    Joint* CreateJoint(const DistanceJointDesc& desc);
    void ReleaseJoint(Joint& joint);
    size_t GetJointCount() const { return m_Joints.size(); }
    // Told of each joint a step breaks, which the kit then releases.
    void SetJointBreakReport(JointBreakReport* report) { m_JointBreakReport = report; }
    const std::vector<Actor*>& GetActors() const { return m_Actors; }

    void SetGravity(const Vector3f& gravity);
    const Vector3f& GetGravity() const { return m_Gravity; }

    // Shape groups 0..31, symmetric.
    void SetGroupCollisionFlag(uint16_t group0, uint16_t group1, bool collide);
    bool GetGroupCollisionFlag(uint16_t group0, uint16_t group1) const;
    bool GroupsCollide(uint16_t group0, uint16_t group1) const { return (m_GroupMasks[group0] >> group1) & 1U; }
    // Actor groups 0..31.
    void SetActorGroupPairFlags(uint16_t group0, uint16_t group1, uint32_t flags);
    uint32_t GetActorGroupPairFlags(uint16_t group0, uint16_t group1) const;

    // Material 0 is the default and cannot be released.
    uint16_t CreateMaterial(const MaterialDesc& desc);
    void ReleaseMaterial(uint16_t index);
    bool HasMaterial(uint16_t index) const;
    void LoadMaterial(uint16_t index, const MaterialDesc& desc);
    // The default material's description for an index without a material.
    MaterialDesc SaveMaterial(uint16_t index) const;

    // Called after each step, from FetchResults; null stops the reports.
    void SetUserContactReport(ContactReport* report);
    void SetUserTriggerReport(TriggerReport* report);
    ContactReport* GetUserContactReport() const;
    TriggerReport* GetUserTriggerReport() const;
    // A released shape's trigger pairs end without a report.
    void ForgetShape(const Shape& shape);

    void Simulate(float elapsed);
    void FlushStream() {}
    // Runs the step Simulate asked for; a step of time 0 runs collision detection alone.
    bool FetchResults();
    void FlushCaches();

    // direction is a unit vector. False, with the hit untouched, when nothing is hit.
    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, RaycastHit& hit, uint32_t groups, float maxDistance) const;
    bool RaycastAny(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, uint32_t groups, float maxDistance) const;

    void Report(int code, const char* message, const char* file, int line) const;
    btDiscreteDynamicsWorld& GetWorld() const { return *m_World; }
    void SetSolverIterations(int count);
    // Whether any solid shape of one may touch any of the other.
    bool ActorsCollide(const Actor& a, const Actor& b) const;

private:
    friend class Kit;
    explicit Scene(Kit& kit);
    ~Scene();
    bool Raycast(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, uint32_t groups, float maxDistance, bool any, RaycastHit* hit) const;
    // Pairs made under an older group table are made again.
    void RefreshPairs();
    static void BeforeStep(btDynamicsWorld* world, float dt);
    static void AfterStep(btDynamicsWorld* world, float dt);
    void PlaceTriggerObjects();

    Kit& m_Kit;
    std::unique_ptr<btDefaultCollisionConfiguration> m_Configuration;
    std::unique_ptr<btCollisionDispatcher> m_Dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_Broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_Solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_World;
    std::unique_ptr<PairTracker> m_Tracker;
    std::vector<Actor*> m_Actors;
    std::vector<Actor*> m_DynamicActors;
    std::vector<Joint*> m_Joints;
    JointBreakReport* m_JointBreakReport = nullptr;
    Vector3f m_Gravity = Vector3f::zero;
    uint32_t m_GroupMasks[kGroupCount];
    uint32_t m_PairFlags[kGroupCount][kGroupCount];
    std::vector<MaterialDesc> m_Materials;
    std::vector<bool> m_MaterialUsed;
    float m_Elapsed = 0.0F;
    bool m_Pending = false;
    bool m_PairsStale = false;
};
}
