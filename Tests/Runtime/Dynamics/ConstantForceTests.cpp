/*
 * Runs constant-force components through real fixed steps and checks the velocity they give a
 * body, the setups in which they must have no effect, and their place in the behaviour order. The
 * order test adds a small behaviour that reads the body's pending force during the behaviour pass
 * and leaves it in a file-level vector for the test to compare. Each test builds its bodies
 * through one fixture helper, so that mass, gravity and drag are known before the force is
 * applied.
 */
#include "DynamicsTestSupport.h"
#include "BulletDynamics/Dynamics/btRigidBody.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
const Vector3f kCube(0.5F, 0.5F, 0.5F);
Vector3f s_ForceSeenByScripts;

// A behaviour of the scripts' default order that looks at its body's pending force.
class ForceProbe : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(ForceProbe, Behaviour, 211)
    ForceProbe(MemoryLabel label, CreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    // The list node is a member of the probe, so it has to leave the manager's list before its
    // memory goes.
    ~ForceProbe() override { UnlinkListNode(m_Node); }
    void JoinUpdateManager() override { GetFixedBehaviourManager().InsertPending(m_Node, 0); }
    void LeaveUpdateManager() override { GetFixedBehaviourManager().RemoveBehaviour(m_Node); }
    void FixedUpdate() override
    {
        Rigidbody* body = GetGameObject().QueryComponent<Rigidbody>();
        const btVector3 force = body->GetActor()->GetLibraryBody().getTotalForce();
        s_ForceSeenByScripts = Vector3f(force.x(), force.y(), force.z());
    }

private:
    BehaviourListNode m_Node;
};

CORVID_IMPLEMENT_CLASS(ForceProbe)
}

void RegisterDynamicsTestClasses()
{
    RegisterClassCallbacks(ForceProbe::kClassID, &ForceProbe::RegisterClass, nullptr, nullptr);
    RegisterMessageProbeClass();
}

class ConstantForceTest : public DynamicsTest
{
protected:
    Rigidbody& Body(Corvid::GameObject& gameObject, float mass)
    {
        Rigidbody& body = AddBody(gameObject);
        AddBox(body, kCube);
        body.SetMass(mass);
        // With gravity and angular drag off, neither can disturb the velocities the tests compare.
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0F);
        return body;
    }
};

TEST_F(ConstantForceTest, PushesInWorldAndBodySpace)
{
    Rigidbody& up = Body(MakeObject("up"), 2.0F);
    AddConstantForce(up.GetGameObject()).SetForce(Vector3f(0.0F, 10.0F, 0.0F));
    Corvid::GameObject& turned = MakeObject("turned", Vector3f(10.0F, 0.0F, 0.0F));
    // A quarter turn about y: sine and cosine of the half angle, 45 degrees, are both 0.7071. It
    // carries the body's z axis onto world x, which is why the relative push along z is expected
    // in x below.
    turned.QueryComponent<Transform>()->SetRotation(Quaternionf(0.0F, 0.70710677F, 0.0F, 0.70710677F));
    Rigidbody& forward = Body(turned, 1.0F);
    AddConstantForce(turned).SetRelativeForce(Vector3f(0.0F, 0.0F, 1.0F));
    FixedSteps(50);
    // 10 / 2 = 5 units per second squared, for one second.
    EXPECT_NEAR(up.GetVelocity().y, 5.0F, 1e-3F);
    EXPECT_NEAR(forward.GetVelocity().x, 1.0F, 1e-3F);
    EXPECT_NEAR(forward.GetVelocity().z, 0.0F, 1e-3F);
}

TEST_F(ConstantForceTest, KinematicDisabledAndBodilessCasesDoNothing)
{
    Rigidbody& kinematic = Body(MakeObject("kinematic"), 1.0F);
    kinematic.SetIsKinematic(true);
    AddConstantForce(kinematic.GetGameObject()).SetForce(Vector3f(0.0F, 10.0F, 0.0F));
    Rigidbody& disabled = Body(MakeObject("disabled", Vector3f(5.0F, 0.0F, 0.0F)), 1.0F);
    ConstantForce& off = AddConstantForce(disabled.GetGameObject());
    off.SetForce(Vector3f(0.0F, 10.0F, 0.0F));
    off.SetEnabled(false);
    Corvid::GameObject& bodiless = MakeObject("bodiless");
    // There is no body to push here, so getting through the steps is itself the check.
    AddConstantForce(bodiless).SetTorque(Vector3f(1.0F, 0.0F, 0.0F));
    FixedSteps(10);
    EXPECT_EQ(TransformOf(kinematic).GetPosition().y, 0.0F);
    EXPECT_EQ(disabled.GetVelocity().y, 0.0F);
}

TEST_F(ConstantForceTest, RunsBeforeTheScriptsDefaultOrder)
{
    Rigidbody& body = Body(MakeObject("body"), 1.0F);
    ForceProbe* probe = static_cast<ForceProbe*>(CreateObjectOfClass(ForceProbe::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    body.GetGameObject().AttachComponent(*probe);
    probe->WakeUp(kWakeUpCreatedByCode);
    // Added after the probe, so it cannot run first merely by having been added first.
    AddConstantForce(body.GetGameObject()).SetForce(Vector3f(0.0F, 7.0F, 0.0F));
    s_ForceSeenByScripts = Vector3f::zero;
    FixedSteps(2);
    // The probe overwrites the vector on each pass, so this is the second step's reading. Seeing 7
    // and not 14 also shows that the first step's force did not carry over.
    EXPECT_FLOAT_EQ(s_ForceSeenByScripts.y, 7.0F);
}
