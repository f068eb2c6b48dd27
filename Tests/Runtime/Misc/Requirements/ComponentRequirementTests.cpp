#include <gtest/gtest.h>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Misc/ComponentRequirement.h"

// Stand-ins under the engine's class names beside the engine's collider; only the registry sees them.
namespace
{
#define REQUIREMENT_TEST_CLASS(Name, Base, ID) \
    class Name : public Base \
    { \
        CORVID_DECLARE_OBJECT_CLASS(Name, Base, ID) \
        Name(MemoryLabel label, CreationMode mode) : Base(label, mode) {} \
    };

REQUIREMENT_TEST_CLASS(Transform, EditorExtension, kClassIDTransform)
REQUIREMENT_TEST_CLASS(Renderer, EditorExtension, kClassIDRenderer)
REQUIREMENT_TEST_CLASS(MeshRenderer, Renderer, kClassIDMeshRenderer)
REQUIREMENT_TEST_CLASS(Rigidbody, EditorExtension, kClassIDRigidbody)
REQUIREMENT_TEST_CLASS(Joint, EditorExtension, kClassIDJoint)
REQUIREMENT_TEST_CLASS(HingeJoint, Joint, kClassIDHingeJoint)
REQUIREMENT_TEST_CLASS(AudioBehaviour, EditorExtension, kClassIDAudioBehaviour)
REQUIREMENT_TEST_CLASS(AudioSource, AudioBehaviour, kClassIDAudioSource)
REQUIREMENT_TEST_CLASS(AudioLowPassFilter, EditorExtension, 169)
// Entered after Joint and Collider: its lists show the sorting and the merging.
REQUIREMENT_TEST_CLASS(Halo, Joint, 122)
class Cloth : public Collider
{
    CORVID_DECLARE_OBJECT_CLASS(Cloth, Collider, 183)
    Cloth(MemoryLabel label, CreationMode mode) : Collider(label, mode) {}
    void Create(::Rigidbody*) override {}
    void ScaleChanged() override {}
};
REQUIREMENT_TEST_CLASS(SkinnedCloth, EditorExtension, 184)

CORVID_IMPLEMENT_CLASS(Transform)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Renderer)
CORVID_IMPLEMENT_CLASS(MeshRenderer)
CORVID_IMPLEMENT_CLASS(Rigidbody)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Joint)
CORVID_IMPLEMENT_CLASS(HingeJoint)
CORVID_IMPLEMENT_ABSTRACT_CLASS(AudioBehaviour)
CORVID_IMPLEMENT_CLASS(AudioSource)
CORVID_IMPLEMENT_CLASS(AudioLowPassFilter)
CORVID_IMPLEMENT_CLASS(Halo)
CORVID_IMPLEMENT_CLASS(Cloth)
CORVID_IMPLEMENT_CLASS(SkinnedCloth)

class RequirementEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The ID limit is set before the first class registers, and the registry is initialised
        // only once all of them have.
        RegisterMaximumClassID(kPlayerClassCount);
        // Renderer, Joint and AudioBehaviour are not in this list, yet the tests expect
        // requirements for them: registering a derived class has to bring in its bases.
        for (ClassCallback* registration : {&Transform::RegisterClass, &MeshRenderer::RegisterClass, &Rigidbody::RegisterClass, &HingeJoint::RegisterClass,
                 &AudioSource::RegisterClass, &AudioLowPassFilter::RegisterClass, &Halo::RegisterClass, &Cloth::RegisterClass, &SkinnedCloth::RegisterClass})
            registration();
        InitializeClassRegistry();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RequirementEnvironment);
}

TEST(ComponentRequirements, ListsComeFromTheEntriesAndReachDerivedClasses)
{
    // The vectors are compared element by element, so order counts. Halo gets Rigidbody through
    // its base Joint and Transform from its own entry, and must list Transform first. MeshRenderer
    // and HingeJoint show a list inherited unchanged.
    const struct
    {
        ClassID classID;
        std::vector<ClassID> required;
    } cases[] = {
        {kClassIDRenderer, {kClassIDTransform}},
        {kClassIDMeshRenderer, {kClassIDTransform}},
        {kClassIDJoint, {kClassIDRigidbody}},
        {kClassIDHingeJoint, {kClassIDRigidbody}},
        {AudioLowPassFilter::kClassID, {kClassIDAudioBehaviour}},
        {Halo::kClassID, {kClassIDTransform, kClassIDRigidbody}},
        {Cloth::kClassID, {kClassIDTransform}},
        {kClassIDTransform, {}},
        // Requires a class this program does not register.
        {SkinnedCloth::kClassID, {}},
        {kClassIDMesh, {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.required, GetComponentRequirements(testCase.classID)) << ClassIDToClassName(testCase.classID);
}

TEST(ComponentRequirements, MultipleInclusionIsForTheListedClassesOnly)
{
    // The permission does not spread along the hierarchy: HingeJoint has it while its base Joint
    // does not.
    EXPECT_TRUE(ComponentAllowsMultiple(kClassIDHingeJoint));
    EXPECT_TRUE(ComponentAllowsMultiple(kClassIDAudioSource));
    EXPECT_FALSE(ComponentAllowsMultiple(kClassIDJoint));
    EXPECT_FALSE(ComponentAllowsMultiple(kClassIDRigidbody));
    EXPECT_FALSE(ComponentAllowsMultiple(kClassIDMonoBehaviour)) << "listed, but not registered here";
}
