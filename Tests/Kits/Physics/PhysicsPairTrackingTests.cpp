/*
 * Moves bodies through a small scene step by step and checks which contact and trigger reports
 * come out. The fixture registers one Recorder for both kinds of report, and names stored in user
 * data turn each report into a short string to compare. Contact reports pass through the flags of
 * a pair of actor groups, while trigger reports ignore them. Strings from earlier steps stay in
 * the recorder until a test clears them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include "PhysicsKitFixture.h"

namespace
{
// Every report as "status trigger other" or "events first second", by the shapes' names.
class Recorder : public Physics::ContactReport, public Physics::TriggerReport
{
public:
    void OnContactNotify(const Physics::ContactPair& pair, uint32_t events) override
    {
        contacts.push_back(std::to_string(events) + " " + Name(pair.actors[0]) + " " + Name(pair.actors[1]));
        lastPair = pair;
    }
    void OnTrigger(Physics::Shape& trigger, Physics::Shape& other, Physics::TriggerStatus status) override
    {
        triggers.push_back(std::to_string(status) + " " + Name(trigger) + " " + Name(other));
    }
    // User data must point to a terminated string. Building a std::string from null is undefined,
    // so a shape or actor that can be reported needs a name.
    static std::string Name(const Physics::Shape& shape) { return static_cast<const char*>(shape.GetUserData()); }
    static std::string Name(const Physics::Actor* actor) { return static_cast<const char*>(actor->GetUserData()); }

    std::vector<std::string> contacts;
    std::vector<std::string> triggers;
    Physics::ContactPair lastPair{};
};
}

class PhysicsPairTrackingTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        PhysicsKitTest::SetUp();
        m_Scene->SetUserContactReport(&m_Recorder);
        m_Scene->SetUserTriggerReport(&m_Recorder);
        // 14 is 2 + 4 + 8: by the strings expected below, 2 marks a start, 4 an end and 8 a pair
        // that goes on touching.
        m_Scene->SetActorGroupPairFlags(0, 0, 14);
    }
    Physics::Actor* Named(const char* name, const Vector3f& position, Physics::ShapeDesc shape, bool dynamic, uint32_t flags = 0)
    {
        // Shape and actor both get the name, because trigger reports hand over shapes and contact
        // reports actors. The pointer itself is stored, so the name must outlive both, as a string
        // literal does.
        shape.userData = const_cast<char*>(name);
        Physics::Actor* actor = MakeActor(position, shape, dynamic, 1.0F, flags);
        actor->SetUserData(const_cast<char*>(name));
        return actor;
    }
    static Physics::ShapeDesc Trigger(const Physics::ShapeDesc& shape)
    {
        Physics::ShapeDesc trigger = shape;
        trigger.flags = Physics::kShapeTriggerEnable;
        return trigger;
    }
    Recorder m_Recorder;
};

TEST_F(PhysicsPairTrackingTest, TouchingPairsStartContinueAndEndByTheirGroupsFlags)
{
    Named("ground", Vector3f(0.0F, -0.5F, 0.0F), Box(Vector3f(50.0F, 0.5F, 50.0F)), false);
    // The ground's top is at -0.5 + 0.5 = 0 and the box's bottom at 0.5 - 0.5 = 0, so they touch
    // from the first step. The shelf meets the ground the same way, but both of those are static.
    Physics::Actor* box = Named("box", Vector3f(0.0F, 0.5F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true);
    Named("shelf", Vector3f(5.0F, 0.5F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), false);
    Step(1);
    ASSERT_EQ(m_Recorder.contacts.size(), 1U) << "two statics never report";
    // Cuts off "10 " and keeps the two names in whichever order the report gave them. 10 is 2 + 8:
    // a new pair is reported as started and touching at once.
    const std::string names = m_Recorder.contacts[0].substr(3);
    EXPECT_EQ(m_Recorder.contacts[0], "10 " + names);
    EXPECT_EQ(m_Recorder.lastPair.shapePairCount, 1U);
    const Physics::ContactPair& pair = m_Recorder.lastPair;
    uint32_t points = 0;
    // A shape pair owns patchCount entries of the pair's patch array, from firstPatch on.
    for (uint32_t i = 0; i < pair.shapePairs[0].patchCount; ++i)
        points += pair.patches[pair.shapePairs[0].firstPatch + i].pointCount;
    EXPECT_EQ(points, 4U) << "a box resting on a face touches at its four corners";
    EXPECT_NEAR(std::fabs(pair.patches[0].normal.y), 1.0F, 1e-4F);
    Step(1);
    EXPECT_EQ(m_Recorder.contacts.back(), "8 " + names);
    // Group flags 6: starts and ends only.
    m_Scene->SetActorGroupPairFlags(0, 0, 6);
    m_Recorder.contacts.clear();
    Step(1);
    // The box still rests on the ground, but 8 is not part of 6 = 2 + 4, so the step stays silent.
    EXPECT_TRUE(m_Recorder.contacts.empty());
    box->SetGlobalPosition(Vector3f(0.0F, 5.0F, 0.0F));
    Step(1);
    EXPECT_EQ(m_Recorder.contacts, (std::vector<std::string>{"4 " + names}));

    // Asleep on the ground: nothing, not even an end; a released actor ends silently.
    m_Scene->SetActorGroupPairFlags(0, 0, 14);
    box->SetGlobalPosition(Vector3f(0.0F, 0.5F, 0.0F));
    Step(60);
    ASSERT_TRUE(box->IsSleeping());
    // Cleared after the box has fallen asleep, since the steps before that still report its
    // contact.
    m_Recorder.contacts.clear();
    Step(5);
    EXPECT_TRUE(m_Recorder.contacts.empty());
    m_Scene->ReleaseActor(*box);
    Step(2);
    EXPECT_TRUE(m_Recorder.contacts.empty());
}

TEST_F(PhysicsPairTrackingTest, TriggersReportEachShapeWhateverTheGroups)
{
    m_Scene->SetGroupCollisionFlag(0, 1, false);
    m_Scene->SetActorGroupPairFlags(0, 0, 0);
    Physics::ShapeDesc zoneShape = Trigger(Box(Vector3f(2.0F, 2.0F, 2.0F)));
    zoneShape.group = 1;
    Named("zone", Vector3f::zero, zoneShape, false);
    Named("other zone", Vector3f::zero, Trigger(Box(Vector3f(2.0F, 2.0F, 2.0F))), false);
    Named("still", Vector3f(1.0F, 0.0F, 0.0F), Box(Vector3f(0.2F, 0.2F, 0.2F)), false);
    Physics::Actor* mover = Named("mover", Vector3f(-5.0F, 0.0F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true, Physics::kBodyKinematic);
    // Both zones reach from -2 to 2 and contain "still" at x = 1, while the mover's near side is
    // at -4.5, outside them.
    Step(1);
    EXPECT_TRUE(m_Recorder.triggers.empty()) << "no trigger meets another or a static shape";
    mover->MoveGlobalPosition(Vector3f(0.0F, 0.0F, 0.0F));
    Step(1);
    // Sorted because the order of the two zones within one step is left open.
    std::sort(m_Recorder.triggers.begin(), m_Recorder.triggers.end());
    EXPECT_EQ(m_Recorder.triggers, (std::vector<std::string>{"1 other zone mover", "1 zone mover"}));
    m_Recorder.triggers.clear();
    Step(1);
    std::sort(m_Recorder.triggers.begin(), m_Recorder.triggers.end());
    EXPECT_EQ(m_Recorder.triggers, (std::vector<std::string>{"4 other zone mover", "4 zone mover"}));
    m_Recorder.triggers.clear();
    mover->MoveGlobalPosition(Vector3f(10.0F, 0.0F, 0.0F));
    Step(2);
    std::sort(m_Recorder.triggers.begin(), m_Recorder.triggers.end());
    EXPECT_EQ(m_Recorder.triggers, (std::vector<std::string>{"2 other zone mover", "2 zone mover"}));
    EXPECT_TRUE(m_Recorder.contacts.empty()) << "flags 0 report no contacts, and triggers none at all";

    // A trigger on a dynamic body is carried with it, adds no mass and gives no contact.
    Physics::Actor* carrier = Named("carrier", Vector3f(0.0F, 10.0F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true);
    Physics::ShapeDesc sensor = Trigger(Sphere(1.0F, Vector3f(0.0F, 0.0F, 3.0F)));
    sensor.userData = const_cast<char*>("sensor");
    carrier->CreateShape(sensor);
    carrier->UpdateMassFromShapes(0.0F, 1.0F);
    // If the sensor counted as mass, the centre would shift towards its z of 3.
    EXPECT_NEAR(carrier->GetCMassLocalPosition().z, 0.0F, 1e-6F);
    m_Recorder.triggers.clear();
    // Brings the sensor to z = -3 + 3 = 0, where its radius of 1 reaches "still". The carrier's
    // own box ends at z = -2.5, short of the zones.
    carrier->SetGlobalPosition(Vector3f(0.0F, 0.0F, -3.0F));
    Step(1);
    EXPECT_NE(std::find(m_Recorder.triggers.begin(), m_Recorder.triggers.end(), "1 sensor still"), m_Recorder.triggers.end());
}
