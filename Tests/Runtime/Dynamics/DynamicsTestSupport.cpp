/*
 * Builds and takes down the small world a physics test runs in: the time and physics managers in
 * their global slots, objects created by class, and static actors made directly in the scene. Game
 * objects and static actors are recorded in two lists as they are made, and TearDown empties both
 * before it destroys the managers. The component helpers create, reset to defaults, apply their
 * arguments and attach last, because attaching is what wakes a component. FixedSteps then drives
 * behaviours and physics together.
 */
#include "DynamicsTestSupport.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Support/DynamicsTestEnvironment.h"

namespace
{
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new DynamicsTestEnvironment(&RegisterDynamicsTestClasses));
}

void DynamicsTest::SetUp()
{
    m_Time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerTimeManager, m_Time);
    m_Physics = static_cast<PhysicsManager*>(CreateObjectOfClass(kClassIDPhysicsManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    m_Physics->ResetToDefaults();
    SetManagerByIndex(kManagerPhysicsManager, m_Physics);
    m_Physics->WakeUp(kWakeUpInactiveGameObject);
}

void DynamicsTest::TearDown()
{
    // Newest first: a parent has to exist before its child is made, so the child is destroyed
    // before the parent.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyDynamicsObject(*it);
    m_Objects.clear();
    // These actors belong to no game object, so destroying the objects above leaves them in the
    // scene; they must go before it can count as empty.
    ReleaseStaticActors();
    // The next test starts from a fresh main scene, as a level load does.
    m_Physics->ResetSceneIfEmpty();
    DestroyObjectNow(m_Physics);
    DestroyObjectNow(m_Time);
}

void DynamicsTest::ReleaseStaticActors()
{
    for (Physics::Actor* actor : m_StaticActors)
        actor->GetScene().ReleaseActor(*actor);
    // Clearing the list lets a test release the actors early: the call in TearDown then finds
    // nothing to release twice.
    m_StaticActors.clear();
}

Corvid::GameObject& DynamicsTest::MakeObject(const char* name, const Vector3f& position, Corvid::GameObject* parent, bool active)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    if (parent != nullptr)
        transform->SetParent(parent->QueryComponent<Transform>());
    // Set once the parent is in place, so that parenting cannot move the object afterwards.
    transform->SetPosition(position);
    // Activation comes last, when the name, transform and position are ready. An object left
    // inactive can be given components first and activated by the test later.
    if (active)
        gameObject->MakeActive();
    m_Objects.push_back(gameObject);
    return *gameObject;
}

void DynamicsTest::DestroyObject(Corvid::GameObject& gameObject)
{
    // The object must be one from MakeObject that is still listed, since erasing the end iterator
    // is undefined. Taking it off the list keeps TearDown from destroying it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &gameObject));
    DestroyDynamicsObject(&gameObject);
}

Rigidbody& DynamicsTest::AddBody(Corvid::GameObject& gameObject)
{
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    body->ResetToDefaults();
    // Attaching wakes the component, as adding one does.
    gameObject.AttachComponent(*body);
    return *body;
}

BoxCollider& DynamicsTest::AddBoxCollider(Corvid::GameObject& gameObject, const Vector3f& size, bool trigger)
{
    BoxCollider* box = static_cast<BoxCollider*>(CreateObjectOfClass(kClassIDBoxCollider, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    box->ResetToDefaults();
    // Size and trigger flag go in before the attach, so the collider wakes with its final values.
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    gameObject.AttachComponent(*box);
    return *box;
}

SphereCollider& DynamicsTest::AddSphereCollider(Corvid::GameObject& gameObject, float radius, bool trigger)
{
    SphereCollider* sphere = static_cast<SphereCollider*>(CreateObjectOfClass(kClassIDSphereCollider, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    sphere->ResetToDefaults();
    sphere->SetRadius(radius);
    sphere->SetIsTrigger(trigger);
    gameObject.AttachComponent(*sphere);
    return *sphere;
}

ConstantForce& DynamicsTest::AddConstantForce(Corvid::GameObject& gameObject)
{
    ConstantForce* force = static_cast<ConstantForce*>(CreateObjectOfClass(kClassIDConstantForce, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    force->ResetToDefaults();
    gameObject.AttachComponent(*force);
    return *force;
}

Physics::Shape& DynamicsTest::AddBox(Rigidbody& body, const Vector3f& halfExtents, uint16_t group, void* userData)
{
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeBox;
    desc.halfExtents = halfExtents;
    desc.group = group;
    desc.userData = userData;
    // The shape goes straight onto the actor without a collider component, so the mass
    // distribution is brought up to date explicitly afterwards.
    Physics::Shape* shape = body.GetActor()->CreateShape(desc);
    body.UpdateMassDistribution();
    return *shape;
}

Physics::Actor& DynamicsTest::MakeStaticBox(const Vector3f& position, const Vector3f& halfExtents, uint16_t group, Corvid::Component* collider)
{
    Physics::ActorDesc desc;
    desc.globalPose.position = position;
    Physics::Actor* actor = GetDynamicsScene()->CreateActor(desc);
    Physics::ShapeDesc shape;
    shape.type = Physics::kShapeTypeBox;
    // Half extents reach to both sides of the centre: MakeGround passes a centre at y = -0.5 and a
    // half height of 0.5, which puts the top face at y = 0.
    shape.halfExtents = halfExtents;
    shape.group = group;
    shape.userData = collider;
    actor->CreateShape(shape);
    m_StaticActors.push_back(actor);
    return *actor;
}

void DynamicsTest::FixedSteps(int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        // Behaviours run first so that a force they add is used by the physics step of the same
        // round. A count of zero or less does nothing.
        GetFixedBehaviourManager().UpdatePass();
        m_Physics->FixedUpdate();
    }
}
