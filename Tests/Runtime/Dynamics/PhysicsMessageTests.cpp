/*
 * Checks which objects hear about contacts, triggers and broken joints, in what order and with
 * what data. A probe component registers handlers for these messages and appends each delivery to
 * one global list, which the tests read after stepping the scene. The fixture clears that list and
 * the destroy switch before each test, because both are globals. Some tests let the simulation
 * produce the events, while one hands a broken-joint record straight to the manager.
 */
#include <cmath>
#include <string>
#include "DynamicsTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One delivery as a receiver saw it.
struct Delivery
{
    // Name of the game object the receiving component sits on, so two probes on one object can't
    // be told apart.
    std::string receiver;
    std::string message;
    // Collision deliveries: the record as it stood for this receiver.
    ContactPairRecord record;
    // Trigger deliveries: the other object's collider, not owned. Null for collisions and joint
    // breaks.
    const Collider* collider;
    // Joint breaks: the force or torque passed along with the message; 0 otherwise.
    float value;
};

// In order of delivery. Tests clear it midway when only the steps that follow matter.
std::vector<Delivery> s_Deliveries;
// Set by a test: the receiver tries to destroy its own object immediately on a trigger entry.
bool s_DestroyOnTriggerEnter = false;

// A native receiver of every physics message; it asks for collision stays, so its
// body or static actor reports all contact events.
class MessageProbe : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(MessageProbe, Corvid::Component, 212)
    MessageProbe(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    int GetMessageMask() override { return 1; }

    // Binds each message to its handler with the type of argument it carries. Enter, stay and exit
    // share one handler, which is why the handlers look up the message's name from its ID.
    static void InitializeClass()
    {
        AddMessageCallback(kClassID, kOnTriggerEnter, &OnTrigger, kClassIDCollider);
        AddMessageCallback(kClassID, kOnTriggerStay, &OnTrigger, kClassIDCollider);
        AddMessageCallback(kClassID, kOnTriggerExit, &OnTrigger, kClassIDCollider);
        AddMessageCallback(kClassID, kOnCollisionEnter, &OnCollision, kCollisionMessageArgument);
        AddMessageCallback(kClassID, kOnCollisionStay, &OnCollision, kCollisionMessageArgument);
        AddMessageCallback(kClassID, kOnCollisionExit, &OnCollision, kCollisionMessageArgument);
        AddMessageCallback(kClassID, kOnJointBreak, &OnJointBreak, kFloatMessageArgument);
    }

private:
    static std::string Name(Object* receiver) { return static_cast<Component*>(receiver)->GetGameObject().GetName(); }
    static std::string MessageName(int messageID) { return GetMessageHandler().GetMessageIdentifier(messageID).messageName; }

    static void OnTrigger(Object* receiver, int messageID, MessageData& data)
    {
        // Recorded before the destroy attempt below, so the entry exists and the receiver's name
        // is read while the object is surely alive.
        s_Deliveries.push_back({Name(receiver), MessageName(messageID), {}, data.GetPointer<Collider>(), 0.0F});
        if (s_DestroyOnTriggerEnter && MessageName(messageID) == "OnTriggerEnter")
            DestroyObjectImmediate(&static_cast<Component*>(receiver)->GetGameObject(), false);
    }
    static void OnCollision(Object* receiver, int messageID, MessageData& data)
    {
        // Copies the whole record, because one record serves both sides and its flipped field
        // differs between the two deliveries.
        s_Deliveries.push_back({Name(receiver), MessageName(messageID), *data.GetPointer<ContactPairRecord>(), nullptr, 0.0F});
    }
    static void OnJointBreak(Object* receiver, int messageID, MessageData& data)
    {
        s_Deliveries.push_back({Name(receiver), MessageName(messageID), {}, nullptr, data.GetFloat()});
    }
};

CORVID_IMPLEMENT_CLASS(MessageProbe)

std::vector<std::string> Sequence(const char* message = nullptr)
{
    // Gives "message receiver" strings in order of delivery. A null filter keeps all messages,
    // otherwise only exact matches stay.
    std::vector<std::string> sequence;
    for (const Delivery& delivery : s_Deliveries)
        if (message == nullptr || delivery.message == message)
            sequence.push_back(delivery.message + " " + delivery.receiver);
    return sequence;
}
}

// Outside the unnamed namespace, so other translation units can register the probe while its class
// stays local to this one.
void RegisterMessageProbeClass()
{
    RegisterClassCallbacks(MessageProbe::kClassID, &MessageProbe::RegisterClass, &MessageProbe::InitializeClass, nullptr);
}

class PhysicsMessageTest : public DynamicsTest
{
protected:
    void SetUp() override
    {
        DynamicsTest::SetUp();
        s_Deliveries.clear();
        s_DestroyOnTriggerEnter = false;
    }
    void TearDown() override
    {
        // Switched off before the base teardown, so that no receiver tries to destroy its object
        // while the scene is taken down.
        s_DestroyOnTriggerEnter = false;
        DynamicsTest::TearDown();
    }

    // A static side without a body. The box is one unit thick around y = -0.5, which puts its top
    // face at y = 0.
    Corvid::GameObject& Ground()
    {
        Corvid::GameObject& ground = MakeObject("Ground", Vector3f(0.0F, -0.5F, 0.0F));
        AddComponent<MessageProbe>(ground);
        AddBoxCollider(ground, Vector3f(100.0F, 1.0F, 100.0F));
        return ground;
    }
    // Makes an object with a probe, a body and a sphere or box collider of default size. The name
    // matters, as the deliveries are matched by it.
    Rigidbody& Falling(const char* name, const Vector3f& position, bool sphere)
    {
        Corvid::GameObject& object = MakeObject(name, position);
        AddComponent<MessageProbe>(object);
        Rigidbody& body = AddBody(object);
        if (sphere)
            AddSphereCollider(object);
        else
            AddBoxCollider(object);
        return body;
    }
};

TEST_F(PhysicsMessageTest, ABodyLandingOnTheGroundTellsBothSidesInOrder)
{
    Ground();
    Rigidbody& ball = Falling("Ball", Vector3f(0.0F, 0.7F, 0.0F), true);
    // Stops at the first step that delivers anything, so the list holds exactly that step's
    // messages. The limit of 100 ends the loop if the ball never lands.
    for (int i = 0; i < 100 && s_Deliveries.empty(); ++i)
        FixedSteps(1);
    ASSERT_EQ(s_Deliveries.size(), 4U);
    // Events 2 and 8 in one step: both enters, then both stays; side A is the pair's first actor.
    const bool ballFirst = s_Deliveries[0].receiver == "Ball";
    const std::string a = ballFirst ? "Ball" : "Ground";
    const std::string b = ballFirst ? "Ground" : "Ball";
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnCollisionEnter " + a, "OnCollisionEnter " + b, "OnCollisionStay " + a, "OnCollisionStay " + b}));
    for (const Delivery& delivery : s_Deliveries)
    {
        const ContactPairRecord& r = delivery.record;
        // The record is written from the first actor's point of view. A nonzero flipped marks the
        // delivery to the second one, which has to swap the sides and negate the vectors.
        const bool sideA = r.flipped == 0;
        EXPECT_EQ(sideA, delivery.receiver == a);
        // The other side, as the script's collision names it.
        Rigidbody* other = sideA ? r.rigidbodyB : r.rigidbodyA;
        EXPECT_EQ(other, delivery.receiver == "Ground" ? &ball : nullptr) << "the static side names the body; the body's names none";
        ASSERT_GT(r.pointCount, 0U);
        for (uint32_t i = 0; i < r.pointCount; ++i)
        {
            const ContactPointRecord& point = r.points[i];
            // After the flip the normal points towards the receiver: up for the ball, down for the
            // ground.
            const Vector3f normal = sideA ? point.normal : -point.normal;
            EXPECT_NEAR(normal.y, delivery.receiver == "Ball" ? 1.0F : -1.0F, 1e-4F);
            const Collider* self = sideA ? point.collider0 : point.collider1;
            ASSERT_NE(self, nullptr);
            EXPECT_EQ(std::string(self->GetGameObject().GetName()), delivery.receiver);
        }
        // Relative velocity as the receiver sees it: the other's minus its own.
        const Vector3f relative = sideA ? -r.relativeVelocity : r.relativeVelocity;
        const Vector3f ballVelocity = ball.GetVelocity();
        // The record holds A's velocity minus B's. The ground stands still, so the ball sees minus
        // its own velocity and the ground sees the ball's.
        EXPECT_NEAR(relative.y, delivery.receiver == "Ball" ? -ballVelocity.y : ballVelocity.y, 1e-6F) << delivery.receiver;
        // With a velocity of zero the sign check above would pass whichever way round it was.
        EXPECT_NE(ballVelocity.y, 0.0F);
    }
}

TEST_F(PhysicsMessageTest, ARestingBoxPressesWithItsWeightAndStaysUntilItLeaves)
{
    Ground();
    Rigidbody& box = Falling("Box", Vector3f(0.0F, 0.5F, 0.0F), false);
    // Settled, and still short of falling asleep, which would silence the pair.
    FixedSteps(15);
    s_Deliveries.clear();
    FixedSteps(1);
    // The receivers are taken from the list itself, so this checks that there are two stays and no
    // other message, not which side comes first.
    ASSERT_EQ(Sequence(), (std::vector<std::string>{"OnCollisionStay " + s_Deliveries[0].receiver, "OnCollisionStay " + s_Deliveries[1].receiver}));
    const ContactPairRecord& r = s_Deliveries[0].record;
    // A body of mass 1 presses with 9.81. The sign depends on which side is the first actor, hence
    // the absolute value, and the tolerance is 5 percent.
    EXPECT_NEAR(std::fabs(r.sumNormalForce.y), 9.81F, 9.81F * 0.05F);
    EXPECT_NEAR(r.sumNormalForce.x, 0.0F, 0.05F);
    // One contact point for each bottom corner of the box.
    EXPECT_EQ(r.pointCount, 4U);

    s_Deliveries.clear();
    // Lifted clear of the ground in one move, so the next step ends the contact with an exit for
    // each side and no further stay.
    box.SetPosition(Vector3f(0.0F, 10.0F, 0.0F));
    FixedSteps(1);
    EXPECT_EQ(Sequence("OnCollisionExit").size(), 2U);
    EXPECT_TRUE(Sequence("OnCollisionStay").empty());
}

TEST_F(PhysicsMessageTest, TriggersReachTheTriggerThenTheOtherBodysObject)
{
    Corvid::GameObject& zone = MakeObject("Zone", Vector3f(0.0F, 0.0F, 0.0F));
    AddComponent<MessageProbe>(zone);
    AddBoxCollider(zone, Vector3f(4.0F, 1.0F, 4.0F), true);
    Corvid::GameObject& carrier = MakeObject("Carrier", Vector3f(0.0F, 3.0F, 0.0F));
    AddComponent<MessageProbe>(carrier);
    Rigidbody& body = AddBody(carrier);
    body.SetUseGravity(false);
    Corvid::GameObject& child = MakeObject("Child", Vector3f(0.0F, 3.0F, 0.0F), &carrier);
    // The child holds the collider and has a probe too, yet the expected lists name only the
    // carrier: the message goes to the object with the body.
    AddComponent<MessageProbe>(child);
    SphereCollider& sphere = AddSphereCollider(child);
    body.SetVelocity(Vector3f(0.0F, -5.0F, 0.0F));
    // Runs until both sides have heard the exit, so the list covers the whole passage through the
    // zone. The limit ends the loop if the exit never comes.
    for (int i = 0; i < 100 && Sequence("OnTriggerExit").size() < 2; ++i)
        FixedSteps(1);
    const std::vector<std::string> entries = Sequence("OnTriggerEnter");
    ASSERT_EQ(entries, (std::vector<std::string>{"OnTriggerEnter Zone", "OnTriggerEnter Carrier"}));
    // The first delivery goes to the zone and hands it the sphere on the child, not something on
    // the body's object.
    EXPECT_EQ(s_Deliveries[0].collider, &sphere);
    // Two receivers told over at least two steps.
    EXPECT_GE(Sequence("OnTriggerStay").size(), 4U);
    EXPECT_EQ(Sequence("OnTriggerExit"), (std::vector<std::string>{"OnTriggerExit Zone", "OnTriggerExit Carrier"}));
    EXPECT_TRUE(Sequence("OnCollisionEnter").empty()) << "a trigger does not collide";
}

TEST_F(PhysicsMessageTest, AnImmediateDestroyFromATriggerMessageIsRefused)
{
    Corvid::GameObject& zone = MakeObject("Zone");
    AddComponent<MessageProbe>(zone);
    AddBoxCollider(zone, Vector3f(4.0F, 4.0F, 4.0F), true);
    Corvid::GameObject& inside = MakeObject("Inside");
    // Starts overlapping the zone without gravity, so the first step already yields the entry.
    AddBody(inside).SetUseGravity(false);
    AddBoxCollider(inside);
    s_DestroyOnTriggerEnter = true;
    // Kept so that the object can be looked up by ID afterwards, without relying on its reference.
    const InstanceID zoneID = zone.GetInstanceID();
    LogCapture log;
    FixedSteps(1);
    // Only the zone has a probe, so there is one delivery although the entry has two sides.
    EXPECT_EQ(Sequence("OnTriggerEnter").size(), 1U);
    EXPECT_EQ(log.Count("Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead."), 1);
    EXPECT_EQ(LookupInstanceMap(zoneID), &zone);
    // The ban holds only while messages are being delivered and is lifted again when the step
    // ends.
    EXPECT_FALSE(IsImmediateDestroyDisabled());
}

TEST_F(PhysicsMessageTest, ABrokenJointIsToldThenDestroyedUnlessAlreadyGone)
{
    struct Case
    {
        const char* name;
        bool active;
        bool destroyedFirst;
        size_t messages;
    };
    // An inactive object isn't told, but its joint is still destroyed. A joint destroyed before
    // the step leaves an ID that no longer resolves, so nothing is sent.
    const Case cases[] = {{"Active", true, false, 1}, {"Inactive", false, false, 0}, {"Gone", true, true, 0}};
    for (const Case& c : cases)
    {
        s_Deliveries.clear();
        Corvid::GameObject& object = MakeObject(c.name, Vector3f::zero, nullptr, c.active);
        AddComponent<MessageProbe>(object);
        // A component in place of a joint: what the record names is told, then destroyed.
        MessageProbe& joint = AddComponent<MessageProbe>(object);
        const InstanceID jointID = joint.GetInstanceID();
        // Puts the record in the manager by hand, with the force first and then the joint's ID;
        // the next step handles it.
        m_Physics->AddBrokenJointRecord({12.5F, jointID});
        if (c.destroyedFirst)
            DestroyObjectImmediate(&joint, true);
        FixedSteps(1);
        EXPECT_EQ(s_Deliveries.size(), c.messages * 2) << c.name << ": both components of the object hear it";
        if (c.messages > 0)
        {
            EXPECT_EQ(s_Deliveries[0].message, "OnJointBreak");
            EXPECT_FLOAT_EQ(s_Deliveries[0].value, 12.5F);
        }
        EXPECT_EQ(LookupInstanceMap(jointID), nullptr) << c.name;
        // The transform and the first probe remain; only the component named by the record is
        // gone.
        EXPECT_EQ(object.CountComponents(), 2) << c.name;
    }
}

TEST_F(PhysicsMessageTest, AJointPastItsBreakLimitTellsItsObjectOnceAndIsDestroyed)
{
    // A body of mass 2 hangs from the world: its weight, 19.6, passes a force limit of 10;
    // hung a unit along a hinge about x, its torque, 19.6, passes a torque limit of 10.
    struct Case
    {
        const char* name;
        bool spring;
        float breakForce;
        float breakTorque;
    };
    // An infinite limit never breaks, so each case has one limit that can: force for the first
    // two, torque for the last.
    const Case cases[] = {{"Spring", true, 10.0F, INFINITY}, {"Hinge", false, 10.0F, INFINITY}, {"TorqueOnly", false, INFINITY, 10.0F}};
    for (const Case& c : cases)
    {
        s_Deliveries.clear();
        Corvid::GameObject& object = MakeObject(c.name);
        AddComponent<MessageProbe>(object);
        AddBody(object).SetMass(2.0F);
        Corvid::Joint* joint = nullptr;
        if (c.spring)
            joint = &AddComponent<Corvid::SpringJoint>(object);
        else
        {
            Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
            // Only the torque case gets a lever arm of one unit. The other hinge hangs at its own
            // centre and loads the joint with force alone.
            hinge.SetAnchor(Vector3f(c.breakTorque < INFINITY ? 1.0F : 0.0F, 0.0F, 0.0F));
            joint = &hinge;
        }
        // Both limits are set before Create, which makes the kit joint.
        joint->SetBreakForce(c.breakForce);
        joint->SetBreakTorque(c.breakTorque);
        joint->Create();
        ASSERT_NE(joint->GetKitJoint(), nullptr) << c.name;
        const InstanceID jointID = joint->GetInstanceID();
        // The spring's pull grows as it stretches, so the break may take many steps; the loop
        // stops at the first message.
        for (int i = 0; i < 200 && s_Deliveries.empty(); ++i)
            FixedSteps(1);
        ASSERT_EQ(s_Deliveries.size(), 1U) << c.name;
        EXPECT_EQ(s_Deliveries[0].receiver, c.name);
        EXPECT_EQ(s_Deliveries[0].message, "OnJointBreak");
        // The reported value is the load that broke the joint, so it lies above the limit of 10.
        EXPECT_GT(s_Deliveries[0].value, 10.0F) << c.name;
        EXPECT_EQ(LookupInstanceMap(jointID), nullptr) << c.name;
        EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U) << c.name;
        // Further steps must not repeat the message or act on the destroyed joint.
        FixedSteps(5);
        EXPECT_EQ(s_Deliveries.size(), 1U) << c.name;
        // Clears the body away, so the next case starts with a scene of its own making.
        DestroyObject(object);
    }
}

TEST_F(PhysicsMessageTest, ZeroTimeStepsWaitMergedAndForgetWhatIsDestroyed)
{
    m_Time->SetTimeScale(0.0F);
    Corvid::GameObject& zone = MakeObject("Zone");
    AddComponent<MessageProbe>(zone);
    AddBoxCollider(zone, Vector3f(2.0F, 2.0F, 2.0F), true);
    Corvid::GameObject& mover = MakeObject("Mover", Vector3f(-5.0F, 0.0F, 0.0F));
    AddComponent<MessageProbe>(mover);
    Rigidbody& body = AddBody(mover);
    body.SetIsKinematic(true);
    AddBoxCollider(mover, Vector3f(0.5F, 0.5F, 0.5F));
    Corvid::GameObject& doomed = MakeObject("Doomed", Vector3f(-5.0F, 0.0F, 1.0F));
    AddBody(doomed).SetIsKinematic(true);
    AddBoxCollider(doomed, Vector3f(0.5F, 0.5F, 0.5F));
    for (int frame = 0; frame < 50; ++frame)
    {
        // Runs from x = -5 on frame 0 to exactly 0 on frame 49. The mover reaches the zone's side
        // once x passes -1.25, which is frame 37 (x about -1.22), so it overlaps for 13 frames.
        const float x = -5.0F + 5.0F * float(frame) / 49.0F;
        TransformOf(body).SetPosition(Vector3f(x, 0.0F, 0.0F));
        TransformOf(*doomed.QueryComponent<Rigidbody>()).SetPosition(Vector3f(x, 0.0F, 0.5F));
        m_Physics->SimulateZeroTime(0.0F);
    }
    EXPECT_TRUE(s_Deliveries.empty());
    // Thirteen overlapping frames for two pairs would pile up far more records if each frame added
    // its own.
    EXPECT_LE(m_Physics->GetTriggerRecords().size(), 4U) << "records merge per pair";
    // Destroyed while its records still wait, so they must be dropped before the step below
    // delivers the rest.
    DestroyObject(doomed);
    FixedSteps(1);
    // One entry for each side of the remaining pair, however many zero-time frames it was seen in.
    // The zone hears nothing of the destroyed object.
    EXPECT_EQ(Sequence("OnTriggerEnter"), (std::vector<std::string>{"OnTriggerEnter Zone", "OnTriggerEnter Mover"}));
    for (const Delivery& delivery : s_Deliveries)
        EXPECT_NE(delivery.collider, nullptr);
    EXPECT_TRUE(m_Physics->GetTriggerRecords().empty());
}
