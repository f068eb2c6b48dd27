/*
 * Creates primitive shapes and checks their names, their components and the calls made to the
 * rendering hooks. The fixture installs hooks that write into its own HookCalls through s_Calls,
 * and Make remembers each shape so that TearDown can destroy it. Hooks must be in place before a
 * shape is made, since the mesh and material are handed over during creation.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "UtilityTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/Misc/GameObjectUtility.h"

using namespace UtilityTest;

namespace
{
// Class names are stored instead of pointers, so the records stay valid after the components are
// destroyed.
struct HookCalls
{
    std::vector<std::string> meshTargets;
    std::vector<std::string> materialTargets;
    std::vector<int> materialSlots;
};
// Points at the running test's record, because the hook lambdas capture nothing. It is null
// between tests.
HookCalls* s_Calls = nullptr;

class CreatePrimitiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls = &m_Calls;
        PrimitiveRenderingHooks hooks;
        // The mesh's ID is ignored; only the kind of component that receives it is recorded.
        hooks.setSharedMesh = [](Corvid::Component& filter, InstanceID) { s_Calls->meshTargets.push_back(ClassIDToClassName(filter.GetClassID())); };
        hooks.setMaterial = [](Corvid::Component& renderer, int slot, InstanceID) {
            s_Calls->materialTargets.push_back(ClassIDToClassName(renderer.GetClassID()));
            s_Calls->materialSlots.push_back(slot);
        };
        SetPrimitiveRenderingHooks(hooks);
    }
    void TearDown() override
    {
        // Default hooks go back in before the objects are destroyed and s_Calls is cleared, so no
        // recording hook can run with a null pointer.
        SetPrimitiveRenderingHooks(PrimitiveRenderingHooks());
        for (Corvid::GameObject* gameObject : m_Made)
            DestroyGameObjectHierarchy(*gameObject);
        s_Calls = nullptr;
    }
    // A null result is passed on but not recorded, since TearDown dereferences each entry.
    Corvid::GameObject* Make(int type)
    {
        Corvid::GameObject* gameObject = CreatePrimitive(type);
        if (gameObject != nullptr)
            m_Made.push_back(gameObject);
        return gameObject;
    }
    HookCalls m_Calls;
    std::vector<Corvid::GameObject*> m_Made;
};
}

TEST_F(CreatePrimitiveTest, TypesOutsideTheTableMakeNothing)
{
    // One value lies below the table and one above it.
    for (int type : {-1, 5})
    {
        // Comparing the count before and after also catches a game object that was created and
        // then abandoned when the call returned null.
        const int before = FindAllDerivedObjects(kClassIDGameObject, nullptr, false);
        EXPECT_EQ(Make(type), nullptr) << type;
        EXPECT_EQ(FindAllDerivedObjects(kClassIDGameObject, nullptr, false), before) << type;
    }
}

TEST_F(CreatePrimitiveTest, ShapesGetTheirNameAndComponentsInOrder)
{
    struct Case
    {
        int type;
        const char* name;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {kPrimitiveCube, "Cube", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}},
        {kPrimitiveCapsule, "Capsule", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}},
        // The cylinder carries a capsule collider, not one of its own kind.
        {kPrimitiveCylinder, "Cylinder", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}},
    };
    for (const Case& c : cases)
    {
        Corvid::GameObject* gameObject = Make(c.type);
        // ASSERT stops the test here, because the lines below dereference the object.
        ASSERT_NE(gameObject, nullptr) << c.name;
        EXPECT_STREQ(gameObject->GetName(), c.name);
        EXPECT_TRUE(gameObject->IsActive()) << c.name;
        EXPECT_EQ(ComponentNames(*gameObject), c.components) << c.name;
    }
    // Each shape handed its mesh to its filter and the default material to slot 0 of its renderer.
    EXPECT_EQ(m_Calls.meshTargets, (std::vector<std::string>(3, "MeshFilter")));
    // Three shapes were made, so exactly three entries are expected; a second call for the same
    // shape would fail the comparison.
    EXPECT_EQ(m_Calls.materialTargets, (std::vector<std::string>(3, "MeshRenderer")));
    EXPECT_EQ(m_Calls.materialSlots, (std::vector<int>(3, 0)));
}

// SphereCollider is not a registered class in this test program. Creation carries on without it,
// and the renderer that comes after it is still attached and given its material.
TEST_F(CreatePrimitiveTest, UnregisteredColliderClassIsReportedAndLeftOut)
{
    LogCapture log;
    Corvid::GameObject* sphere = Make(kPrimitiveSphere);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(ComponentNames(*sphere), (std::vector<std::string>{"Transform", "MeshFilter", "MeshRenderer"}));
    const std::vector<std::string> messages = log.Messages();
    // Searches for the message among the others, so further log entries do not fail the test.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Can't add component because class 'SphereCollider' doesn't exist!"), messages.end());
    EXPECT_EQ(m_Calls.materialTargets, (std::vector<std::string>{"MeshRenderer"}));
}
