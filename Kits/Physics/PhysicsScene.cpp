/*
 * Runs one Bullet world as a scene: it owns the actors, joints and materials, filters pairs by
 * group, steps the world and answers ray queries. Simulate just stores the time, and FetchResults
 * does the work on the calling thread: refresh stale pairs, apply kinematic targets, step, then
 * let the tracker report. Within the step the world calls BeforeStep and AfterStep for damping,
 * trigger placement, the spin limit and joint breaking. Groups are checked for whole actors in the
 * broadphase filter and again for the single shapes of compounds. Rays take candidates from the
 * broadphase and test their shapes one by one.
 */
#include "Kits/Physics/PhysicsScene.h"
#include <algorithm>
#include <cmath>
#include "BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h"
#include "BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h"
#include "BulletCollision/CollisionDispatch/btManifoldResult.h"
#include "btBulletDynamicsCommon.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsPairTracker.h"
#include "Kits/Physics/PhysicsShape.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsScene.cpp";
// Past any world the sizes allow; longer rays only lose precision in the library's tree.
const double kLongestRay = 1e30;

// Averages, so two 0.6 materials touch with 0.6.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getFriction() + b->getFriction()) * 0.5F;
}

btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getRestitution() + b->getRestitution()) * 0.5F;
}

// Compound children are filtered by their shapes' groups.
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b)
{
    const Shape* shapeA = static_cast<const Shape*>(a->getUserPointer());
    const Shape* shapeB = static_cast<const Shape*>(b->getUserPointer());
    // A child shape with no kit shape behind it is not filtered.
    if (shapeA == nullptr || shapeB == nullptr)
        return true;
    return shapeA->GetActor().GetScene().GroupsCollide(shapeA->GetGroup(), shapeB->GetGroup());
}

// These callbacks are globals of the library, shared by all scenes. Each new scene sets the same
// functions again, which changes nothing for the others.
void InstallLibraryCallbacks()
{
    gCalculateCombinedFrictionCallback = &AverageFriction;
    gCalculateCombinedRestitutionCallback = &AverageRestitution;
    gCompoundChildShapePairCallback = &ChildShapesCollide;
    gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
}

// Pairs whose groups never meet are never made: the test runs once, when the
// broadphase finds a new overlap, not every step.
class GroupFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        // An installed filter replaces the library's own group and mask test, so that test is
        // repeated here, in both directions.
        if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 || (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
            return false;
        const btCollisionObject* objectA = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const btCollisionObject* objectB = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const Actor* a = static_cast<const Actor*>(objectA->getUserPointer());
        const Actor* b = static_cast<const Actor*>(objectB->getUserPointer());
        if (a == nullptr || b == nullptr)
            return true;
        const bool triggerA = TriggerShapeOf(*objectA) != nullptr;
        const bool triggerB = TriggerShapeOf(*objectB) != nullptr;
        if (!triggerA && !triggerB)
            return a->GetScene().ActorsCollide(*a, *b);
        // Triggers meet whatever the groups, never each other, their own actor or a pair of statics.
        if (triggerA && triggerB)
            return false;
        if (a == b || (!a->IsDynamic() && !b->IsDynamic()))
            return false;
        const Actor& solid = triggerA ? *b : *a;
        // Without a solid group the other actor has nothing that could set off the trigger, so the
        // pair is not made.
        return solid.GetSolidGroups() != 0;
    }
};

// It holds no state, so one instance serves every scene.
GroupFilter s_GroupFilter;

// Candidates from the broadphase, each shape tested by the kit itself.
class RayCollector : public btBroadphaseRayCallback
{
public:
    // Besides storing the query, this must fill the inverse direction, the signs and the reach of
    // the base class, which the tree reads during rayTest and the base constructor leaves unset.
    RayCollector(const Vector3f& origin, const Vector3f& direction, double maxDistance, uint32_t groups, RaycastShapes shapes, bool any)
        : m_Groups(groups), m_Shapes(shapes), m_Any(any), m_Closest(maxDistance)
    {
        m_Origin[0] = origin.x;
        m_Origin[1] = origin.y;
        m_Origin[2] = origin.z;
        m_Direction[0] = direction.x;
        m_Direction[1] = direction.y;
        m_Direction[2] = direction.z;
        for (int i = 0; i < 3; ++i)
        {
            // A zero component would divide by zero, so it gets a huge inverse instead. Direction
            // (0,-1,0) gives inverses (large, -1, large) and signs (0, 1, 0), which tell the
            // tree's box test which bound the ray meets first on each axis.
            m_rayDirectionInverse[i] = direction[i] == 0.0F ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0F;
        }
        // The tree's test is strict: a shape whose bounds the ray just reaches stays a candidate.
        m_lambda_max = btScalar(maxDistance * (1.0 + 1e-5) + 1e-4);
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        // The first hit settles an any-query, so the candidates after it are passed over untested.
        if (m_Any && m_Hit != nullptr)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
        if (actor == nullptr)
            return true;
        if (!(m_Shapes & (actor->IsDynamic() ? kRaycastDynamicShapes : kRaycastStaticShapes)))
            return true;
        // A trigger is found through its own overlap object, the solid shapes through the body.
        if (Shape* trigger = TriggerShapeOf(*object))
        {
            TestShape(*trigger);
            return true;
        }
        for (Shape* shape : actor->GetShapes())
            if (shape->IsSolid())
                TestShape(*shape);
        return true;
    }

    void TestShape(Shape& shape)
    {
        // The mask has one bit for each group: a shape of group 3 is tested only if bit value 8 is
        // set.
        if (shape.ReadFlag(kShapeDisableRaycasting) || ((m_Groups >> shape.GetGroup()) & 1U) == 0)
            return;
        const Vector3f origin = Vector3f(float(m_Origin[0]), float(m_Origin[1]), float(m_Origin[2]));
        const Vector3f direction = Vector3f(float(m_Direction[0]), float(m_Direction[1]), float(m_Direction[2]));
        ShapeRayHit hit;
        // m_Closest starts at the ray's maximum and shrinks with each hit, so later shapes are
        // asked for something nearer. Before the first hit a distance equal to the maximum is
        // accepted here; afterwards an equal distance loses, and the shape found first stays.
        if (!shape.Raycast(origin, direction, m_Closest, hit) || (m_Hit != nullptr && hit.distance >= m_Closest))
            return;
        m_Closest = hit.distance;
        m_Hit = &shape;
        m_ShapeHit = hit;
    }

    // Call this only after a hit; before one there is no shape, and m_Closest is still the maximum
    // distance.
    void Fill(RaycastHit& hit) const
    {
        hit.shape = m_Hit;
        hit.distance = float(m_Closest);
        // Worked out in double and rounded once at the end, which loses less on long rays.
        hit.worldImpact = Vector3f(float(m_Origin[0] + m_Direction[0] * m_Closest), float(m_Origin[1] + m_Direction[1] * m_Closest),
            float(m_Origin[2] + m_Direction[2] * m_Closest));
        hit.worldNormal = m_ShapeHit.normal;
        hit.faceID = m_ShapeHit.faceID;
        hit.u = m_ShapeHit.u;
        hit.v = m_ShapeHit.v;
    }

    Shape* m_Hit = nullptr;

private:
    double m_Origin[3];
    double m_Direction[3];
    uint32_t m_Groups;
    RaycastShapes m_Shapes;
    bool m_Any;
    double m_Closest;
    ShapeRayHit m_ShapeHit;
};
}

Scene::Scene(Kit& kit) : m_Kit(kit)
{
    InstallLibraryCallbacks();
    // The world is built from pointers to the configuration, dispatcher, broadphase and solver, so
    // those are created first.
    m_Configuration.reset(new btDefaultCollisionConfiguration());
    m_Dispatcher.reset(new btCollisionDispatcher(m_Configuration.get()));
    m_Broadphase.reset(new btDbvtBroadphase());
    m_Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&s_GroupFilter);
    m_Solver.reset(new btSequentialImpulseConstraintSolver());
    m_World.reset(new btDiscreteDynamicsWorld(m_Dispatcher.get(), m_Broadphase.get(), m_Solver.get(), m_Configuration.get()));
    // The last argument picks the moment: true runs the callback before each internal step, false
    // after it. Both calls also store this scene as the world's user info, which the static
    // callbacks read back.
    m_World->setInternalTickCallback(&Scene::BeforeStep, this, true);
    m_World->setInternalTickCallback(&Scene::AfterStep, this, false);
    // The library's world starts with a gravity of its own; the scene has none until SetGravity.
    m_World->setGravity(btVector3(0.0F, 0.0F, 0.0F));
    m_Tracker.reset(new PairTracker(*this));
    // All bits set lets every group meet every other one. The pair flags start at 0, so no contact
    // is reported until flags are set for its groups.
    std::fill(m_GroupMasks, m_GroupMasks + kGroupCount, 0xFFFFFFFFU);
    for (auto& row : m_PairFlags)
        std::fill(row, row + kGroupCount, 0U);
    // Material 0 is the default: ReleaseMaterial refuses to free it and SaveMaterial falls back to
    // it for an unknown index.
    m_Materials.push_back(MaterialDesc());
    m_MaterialUsed.push_back(true);
}

Scene::~Scene()
{
    // Joints go before the actors they connect, so releasing the actors finds no joint left to
    // detach.
    while (!m_Joints.empty())
        ReleaseJoint(*m_Joints.back());
    while (!m_Actors.empty())
        ReleaseActor(*m_Actors.back());
    // Reset by hand so that the world goes before the dispatcher, broadphase and solver it points
    // to, whatever the order of the members.
    m_World.reset();
}

void Scene::Report(int code, const char* message, const char* file, int line) const
{
    m_Kit.Report(code, message, file, line);
}

Actor* Scene::CreateActor(const ActorDesc& desc)
{
    // The whole description is checked before anything is built, so a refusal leaves the scene
    // unchanged.
    if (!IsFinite(desc.globalPose) || desc.group >= kGroupCount)
    {
        Report(kErrorInvalidParameter, "Scene::createActor: actor description is invalid.", kSourceFile, __LINE__);
        return nullptr;
    }
    if (desc.body != nullptr)
    {
        const BodyDesc& body = *desc.body;
        // The mass test is written as a negation so that NaN, which fails every comparison, is
        // refused along with zero and negative values.
        if (!(body.mass > 0.0F) || !std::isfinite(body.mass) || !IsFinite(body.massSpaceInertia) || !IsFinite(body.massLocalPose) ||
            !IsFinite(body.linearVelocity) || !IsFinite(body.angularVelocity) || !std::isfinite(body.linearDamping) || !std::isfinite(body.angularDamping))
        {
            Report(kErrorInvalidParameter, "Scene::createActor: body description is invalid.", kSourceFile, __LINE__);
            return nullptr;
        }
    }
    Actor* actor = new Actor(*this, desc);
    m_Actors.push_back(actor);
    if (actor->IsDynamic())
    {
        m_DynamicActors.push_back(actor);
        // The iteration count belongs to the world, not to one body, so the latest value set
        // applies to the whole scene.
        SetSolverIterations(actor->GetSolverIterationCount());
    }
    return actor;
}

void Scene::ReleaseActor(Actor& actor)
{
    auto found = std::find(m_Actors.begin(), m_Actors.end(), &actor);
    if (found == m_Actors.end())
        return;
    m_Actors.erase(found);
    // A joint left without one of its actors stops simulating; its owner still releases it.
    for (Joint* joint : m_Joints)
        if (joint->Involves(actor))
            joint->Detach();
    // The tracker's states point to this actor and its shapes, so they must go before the delete
    // below.
    m_Tracker->ForgetActor(actor);
    // A static actor is not in this list, so a failed search is normal here.
    auto dynamic = std::find(m_DynamicActors.begin(), m_DynamicActors.end(), &actor);
    if (dynamic != m_DynamicActors.end())
        m_DynamicActors.erase(dynamic);
    delete &actor;
}

size_t Scene::GetStaticShapeCount() const
{
    size_t count = 0;
    for (const Actor* actor : m_Actors)
        if (!actor->IsDynamic())
            count += actor->GetShapes().size();
    return count;
}

void Scene::SetGravity(const Vector3f& gravity)
{
    if (!IsFinite(gravity))
    {
        Report(kErrorInvalidParameter, "Scene::setGravity: gravity is not finite.", kSourceFile, __LINE__);
        return;
    }
    m_Gravity = gravity;
    const btVector3 g(gravity.x, gravity.y, gravity.z);
    m_World->setGravity(g);
    // The library only reaches awake bodies; sleepers wake with the new gravity too.
    for (Actor* actor : m_DynamicActors)
        if (!actor->ReadBodyFlag(kBodyDisableGravity))
            actor->GetLibraryBody().setGravity(g);
}

void Scene::SetGroupCollisionFlag(uint16_t group0, uint16_t group1, bool collide)
{
    if (group0 >= kGroupCount || group1 >= kGroupCount)
    {
        Report(kErrorInvalidParameter, "Scene::setGroupCollisionFlag: group is above 31.", kSourceFile, __LINE__);
        return;
    }
    // Setting a flag to the value it already has stops here and spares the scene a refresh of all
    // its pairs.
    if (GroupsCollide(group0, group1) == collide)
        return;
    if (collide)
    {
        // Both rows change together, so the table stays symmetric. For groups 1 and 3, row 1 gets
        // bit value 8 and row 3 gets bit value 2.
        m_GroupMasks[group0] |= 1U << group1;
        m_GroupMasks[group1] |= 1U << group0;
    }
    else
    {
        m_GroupMasks[group0] &= ~(1U << group1);
        m_GroupMasks[group1] &= ~(1U << group0);
    }
    // Existing pairs are not touched yet. FetchResults refreshes them before it steps, so many
    // changes in a row cost one refresh.
    m_PairsStale = true;
}

void Scene::RefreshPairs()
{
    if (!m_PairsStale)
        return;
    m_PairsStale = false;
    // New proxies meet the filter again; pairs it now refuses lose their contacts.
    for (Actor* actor : m_Actors)
    {
        actor->RemoveFromWorld();
        actor->AddToWorld();
    }
}

bool Scene::GetGroupCollisionFlag(uint16_t group0, uint16_t group1) const
{
    // A group out of range answers false and reports no error, unlike the setter.
    return group0 < kGroupCount && group1 < kGroupCount && GroupsCollide(group0, group1);
}

void Scene::SetActorGroupPairFlags(uint16_t group0, uint16_t group1, uint32_t flags)
{
    if (group0 >= kGroupCount || group1 >= kGroupCount)
    {
        Report(kErrorInvalidParameter, "Scene::setActorGroupPairFlags: group is above 31.", kSourceFile, __LINE__);
        return;
    }
    // Both cells are written because the tracker asks with the two groups in whichever order the
    // pair has.
    m_PairFlags[group0][group1] = flags;
    m_PairFlags[group1][group0] = flags;
}

uint32_t Scene::GetActorGroupPairFlags(uint16_t group0, uint16_t group1) const
{
    return group0 < kGroupCount && group1 < kGroupCount ? m_PairFlags[group0][group1] : 0U;
}

bool Scene::ActorsCollide(const Actor& a, const Actor& b) const
{
    uint32_t reach = 0;
    // Each round takes the lowest set bit and clears it: for groups 1 and 3 the value goes 10, 8,
    // 0, and reach joins the masks of rows 1 and 3. The loop ends at 0, for which __builtin_ctz
    // has no defined result.
    for (uint32_t groups = a.GetSolidGroups(); groups != 0; groups &= groups - 1)
        reach |= m_GroupMasks[__builtin_ctz(groups)];
    return (reach & b.GetSolidGroups()) != 0;
}

uint16_t Scene::CreateMaterial(const MaterialDesc& desc)
{
    // Freed slots are used again before the list grows, so an index kept after its release can
    // later name another material. Slot 0 is skipped because it stays in use.
    for (size_t i = 1; i < m_Materials.size(); ++i)
    {
        if (!m_MaterialUsed[i])
        {
            m_Materials[i] = desc;
            m_MaterialUsed[i] = true;
            return uint16_t(i);
        }
    }
    // kInvalidMaterial is the answer for failure, so the highest index given out is one below it.
    if (m_Materials.size() >= kInvalidMaterial)
    {
        Report(kErrorInvalidOperation, "Scene::createMaterial: too many materials.", kSourceFile, __LINE__);
        return kInvalidMaterial;
    }
    m_Materials.push_back(desc);
    m_MaterialUsed.push_back(true);
    return uint16_t(m_Materials.size() - 1);
}

void Scene::ReleaseMaterial(uint16_t index)
{
    if (index == 0 || !HasMaterial(index))
        return;
    // Only the mark is cleared. The entry stays in the list, which keeps the other materials'
    // indexes unchanged.
    m_MaterialUsed[index] = false;
}

bool Scene::HasMaterial(uint16_t index) const
{
    return index < m_Materials.size() && m_MaterialUsed[index];
}

void Scene::LoadMaterial(uint16_t index, const MaterialDesc& desc)
{
    if (!HasMaterial(index))
    {
        Report(kErrorInvalidParameter, "Material::loadFromDesc: no such material.", kSourceFile, __LINE__);
        return;
    }
    if (!std::isfinite(desc.dynamicFriction) || !std::isfinite(desc.staticFriction) || !std::isfinite(desc.restitution))
    {
        Report(kErrorInvalidParameter, "Material::loadFromDesc: material description is invalid.", kSourceFile, __LINE__);
        return;
    }
    // Every actor is told, whether or not it uses this material, because the scene keeps no record
    // of the users.
    m_Materials[index] = desc;
    for (Actor* actor : m_Actors)
        actor->MaterialsChanged();
}

MaterialDesc Scene::SaveMaterial(uint16_t index) const
{
    return HasMaterial(index) ? m_Materials[index] : m_Materials[0];
}

void Scene::SetSolverIterations(int count)
{
    m_World->getSolverInfo().m_numIterations = count;
}

void Scene::Simulate(float elapsed)
{
    // NaN, infinite and negative times become 0, which FetchResults takes as collision detection
    // without motion.
    m_Elapsed = std::isfinite(elapsed) && elapsed > 0.0F ? elapsed : 0.0F;
    // A second Simulate before the fetch replaces the stored time; it does not add to it.
    m_Pending = true;
}

bool Scene::FetchResults()
{
    // Each stored step can be fetched once; a further call returns false and reports nothing.
    if (!m_Pending)
        return false;
    m_Pending = false;
    // Refreshing comes first so that changed group flags already count in this step.
    RefreshPairs();
    for (Actor* actor : m_DynamicActors)
        actor->ApplyKinematicTarget();
    if (m_Elapsed > 0.0F)
    {
        // With 0 as the number of substeps the library takes the given time as one step instead of
        // cutting it into fixed ones. A time of 0.05 s runs BeforeStep and AfterStep once, each
        // with 0.05.
        m_World->stepSimulation(m_Elapsed, 0);
    }
    else
    {
        // No internal step runs on this path, so BeforeStep does not place the trigger objects and
        // it has to happen here, before the detection.
        PlaceTriggerObjects();
        m_World->performDiscreteCollisionDetection();
    }
    // Runs after the world has finished, so the reports see final contacts and no callback is made
    // from inside the solver.
    m_Tracker->Update(*m_Dispatcher, m_Elapsed);
    return true;
}

void Scene::PlaceTriggerObjects()
{
    for (Actor* actor : m_Actors)
        actor->PlaceTriggerObjects();
}

void Scene::SetUserContactReport(ContactReport* report)
{
    m_Tracker->SetContactReport(report);
}

void Scene::SetUserTriggerReport(TriggerReport* report)
{
    m_Tracker->SetTriggerReport(report);
}

ContactReport* Scene::GetUserContactReport() const
{
    return m_Tracker->GetContactReport();
}

TriggerReport* Scene::GetUserTriggerReport() const
{
    return m_Tracker->GetTriggerReport();
}

void Scene::ForgetShape(const Shape& shape)
{
    m_Tracker->ForgetShape(shape);
}

void Scene::FlushCaches()
{
    m_Broadphase->getOverlappingPairCache()->processAllOverlappingPairs(nullptr, m_Dispatcher.get());
}

Joint* Scene::CreateJoint(const RevoluteJointDesc& desc)
{
    // A NaN let into a constraint would spread through the solver to the bodies it connects, so
    // every value is checked before the joint is made.
    if (!IsFinite(desc) || !std::isfinite(desc.limit.low.value) || !std::isfinite(desc.limit.high.value) || !std::isfinite(desc.motor.velocityTarget)
        || !std::isfinite(desc.motor.maxForce) || !std::isfinite(desc.spring.spring) || !std::isfinite(desc.spring.damper) || !std::isfinite(desc.spring.targetValue))
    {
        Report(kErrorInvalidParameter, "Scene::createJoint: joint description is invalid.", kSourceFile, __LINE__);
        return nullptr;
    }
    m_Joints.push_back(new Joint(*this, desc));
    return m_Joints.back();
}

Joint* Scene::CreateJoint(const DistanceJointDesc& desc)
{
    if (!IsFinite(desc) || !std::isfinite(desc.maxDistance) || !std::isfinite(desc.minDistance) || !std::isfinite(desc.spring.spring) || !std::isfinite(desc.spring.damper))
    {
        Report(kErrorInvalidParameter, "Scene::createJoint: joint description is invalid.", kSourceFile, __LINE__);
        return nullptr;
    }
    m_Joints.push_back(new Joint(*this, desc));
    return m_Joints.back();
}

void Scene::ReleaseJoint(Joint& joint)
{
    auto found = std::find(m_Joints.begin(), m_Joints.end(), &joint);
    // A joint that this scene does not hold is ignored.
    if (found == m_Joints.end())
        return;
    m_Joints.erase(found);
    delete &joint;
}

void Scene::BeforeStep(btDynamicsWorld* world, float dt)
{
    Scene& scene = *static_cast<Scene*>(world->getWorldUserInfo());
    for (Actor* actor : scene.m_DynamicActors)
        actor->Damp(dt);
    // A joint detached from a released actor is still in the list until its owner releases it; the
    // state test keeps it out of the step.
    for (Joint* joint : scene.m_Joints)
        if (joint->GetState() == kJointSimulating)
            joint->BeforeStep(dt);
    // The trigger objects have to follow their actors before the library detects collisions for
    // this step.
    scene.PlaceTriggerObjects();
}

void Scene::AfterStep(btDynamicsWorld* world, float dt)
{
    Scene& scene = *static_cast<Scene*>(world->getWorldUserInfo());
    // Read again at each step, so a changed kit parameter takes effect without rebuilding the
    // scene.
    const float sceneMaximum = scene.m_Kit.GetParameter(kParameterMaxAngularVelocity);
    for (Actor* actor : scene.m_DynamicActors)
        actor->CapAngularVelocity(sceneMaximum);
    // Broken joints are told first, then released.
    for (size_t i = scene.m_Joints.size(); i-- > 0;)
    {
        // The walk goes backwards because ReleaseJoint erases entry i, which shifts only the
        // entries already visited.
        Joint& joint = *scene.m_Joints[i];
        float breakValue = 0.0F;
        if (joint.GetState() != kJointSimulating || !joint.CheckBreak(breakValue))
            continue;
        // The state is set before the report, so the receiver sees a broken joint. The joint is
        // deleted right after the call, so the receiver must not keep the reference.
        joint.m_State = kJointBroken;
        if (scene.m_JointBreakReport != nullptr)
            scene.m_JointBreakReport->OnJointBreak(breakValue, joint);
        scene.ReleaseJoint(joint);
    }
}

bool Scene::Raycast(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, uint32_t groups, float maxDistance, bool any, RaycastHit* hit) const
{
    // An infinite distance is accepted and cut to kLongestRay below; NaN and negative distances
    // count as a miss.
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance < 0.0F)
        return false;
    const double distance = std::min(double(maxDistance), kLongestRay);
    RayCollector collector(origin, direction, distance, groups, shapes, any);
    const btVector3 from(origin.x, origin.y, origin.z);
    // The segment uses the collector's slightly longer reach: for a maximum of 100 it is 100 *
    // 1.00001 + 0.0001 = 100.0011. The shape tests still use the exact maximum.
    const btVector3 to = from + btVector3(direction.x, direction.y, direction.z) * collector.m_lambda_max;
    m_Broadphase->rayTest(from, to, collector);
    if (collector.m_Hit == nullptr)
        return false;
    // RaycastAny passes null because it needs only the yes or no.
    if (hit != nullptr)
        collector.Fill(*hit);
    return true;
}

bool Scene::RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, RaycastHit& hit, uint32_t groups, float maxDistance) const
{
    return Raycast(origin, direction, shapes, groups, maxDistance, false, &hit);
}

bool Scene::RaycastAny(const Vector3f& origin, const Vector3f& direction, RaycastShapes shapes, uint32_t groups, float maxDistance) const
{
    return Raycast(origin, direction, shapes, groups, maxDistance, true, nullptr);
}
}
