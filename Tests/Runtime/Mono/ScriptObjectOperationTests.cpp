/*
 * Tests the native operations behind scripts' component queries, message sending, destruction,
 * object searches and creation checks. The fixture builds small game object hierarchies carrying
 * managed test scripts, and Call runs a managed probe method and turns its result into text.
 * Scripts log the messages they receive in a managed string that TakeReceived returns and clears,
 * so a test can check both who was reached and in what order. Destroyed objects go away when the
 * delayed-call manager is updated, so tests remember instance IDs and look those up afterwards
 * instead of using pointers.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using Corvid::GameObject;
using ScriptFixture::MonoBehaviour;
using ScriptFixture::MonoScript;
using testing::HasSubstr;
using testing::Not;

// A loaded script manager, the Mover, FastMover and Other scripts, and the delayed-call manager Destroy goes through.
class ScriptObjectOperations : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        m_Frame = std::make_unique<TestFrameManagers>();
        m_Mover = ScriptFixture::NewScript(*m_Manager, "Mover");
        m_FastMover = ScriptFixture::NewScript(*m_Manager, "FastMover");
        m_Other = ScriptFixture::NewScript(*m_Manager, "Other");
        // Empties the managed log, which is static and would otherwise still hold text from an
        // earlier test.
        TakeReceived();
    }

    void TearDown() override
    {
        // IDs are kept because a test may already have freed the object. The lookup then gives
        // null instead of a dangling pointer.
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        // The frame managers go after the game objects, so they are still there while the objects
        // are destroyed.
        m_Frame.reset();
    }

    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewTestGameObject(name, parent);
        // Inserting at the front reverses creation order: making Root and then Child leaves Child,
        // Root, which is the order tear-down follows.
        m_GameObjects.insert(m_GameObjects.begin(), gameObject->GetInstanceID());
        return gameObject;
    }

    MonoObject* Wrap(Object* object) { return ObjectToScriptingObject(object); }
    std::string TakeReceived() { return InvokeTestStaticString("Mover", "TakeReceived", nullptr); }

    // Runs a static probe and returns its result as text. Objects are passed as their own pointer
    // and value types as the address of the value, as Mono's invoke convention requires. A probe
    // has to return a bool or a string, since a result that isn't a boxed bool is read as a
    // MonoString.
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        MonoObject* result = InvokeTestStatic("ObjectOperationProbes", method, arguments.data());
        // A null result has no class to ask for, so it skips the bool branch and goes to the
        // string conversion.
        MonoClass* klass = result != nullptr ? mono_object_get_class(result) : nullptr;
        if (klass == mono_get_boolean_class())
            return IsManagedTrue(result) ? "true" : "false";
        return ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(result));
    }

    MonoReflectionType* TypeOf(MonoClass* klass) { return mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)); }

    TestManagerPtr m_Manager;
    std::unique_ptr<TestFrameManagers> m_Frame;
    MonoScript* m_Mover = nullptr;
    MonoScript* m_FastMover = nullptr;
    MonoScript* m_Other = nullptr;
    // Children first, so parents outlive them at tear-down; Destroy may have taken some.
    std::vector<InstanceID> m_GameObjects;
};

TEST_F(ScriptObjectOperations, ComponentQueriesFindScriptAndEngineComponents)
{
    GameObject* root = Make("Root");
    MonoBehaviour* mover = ScriptFixture::AddScript(*root, *m_Mover);
    ScriptFixture::AddScript(*root, *m_Other);
    GameObject* child = Make("Child", root);
    ScriptFixture::AddScript(*child, *m_FastMover);
    GameObject* hidden = Make("Hidden", root);
    ScriptFixture::AddScript(*hidden, *m_Mover);
    // Hidden stays in the hierarchy but inactive, which is what separates the includeInactive rows
    // below.
    hidden->MakeInactive(0);

    MonoBoolean yes = 1, no = 0;
    EXPECT_EQ(Call("SameComponent", { Wrap(root), Wrap(mover) }), "true");
    struct Case { MonoBoolean typed, recursive, includeInactive; const char* expected; };
    // FastMover is found by a query for Mover, while Other is not. With typed at 0 the same
    // component comes back, but the text before the colon changes to Component. The last row adds
    // the Mover on the inactive child.
    const Case cases[] = {
        { 1, 0, 0, "Mover: Mover" },
        { 0, 0, 0, "Component: Mover" },
        { 1, 1, 0, "Mover: Mover FastMover" },
        { 1, 1, 1, "Mover: Mover FastMover Mover" },
    };
    for (const Case& c : cases)
    {
        // The probe takes non-const addresses, which the fields of a const Case can't supply, so
        // they are copied to locals first.
        MonoBoolean typed = c.typed, recursive = c.recursive, inactive = c.includeInactive;
        EXPECT_EQ(Call("ComponentsOf", { Wrap(root), &typed, &recursive, &inactive }), c.expected)
            << int(typed) << int(recursive) << int(inactive);
    }
    // The single form searches an inactive game object; the plural form skips it.
    EXPECT_EQ(GetComponentOfType(*hidden, TypeOf(TestScriptClass("Mover"))), Wrap(hidden->GetComponentAtIndex(1)));
    // The game object itself is inactive and includeInactive is off, so the list after the colon
    // is empty.
    EXPECT_EQ(Call("ComponentsOf", { Wrap(hidden), &yes, &no, &no }), "Mover:");

    // Engine classes by type and by name; a name that is neither finds nothing.
    MonoObject* transform = Wrap(root->QueryComponentExactClass(kClassIDTransform));
    // Without this check the comparisons below could pass with null on both sides.
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(GetComponentOfType(*root, TypeOf(GetScriptingClassForClassID(kClassIDTransform))), transform);
    EXPECT_EQ(GetComponentByName(*root, "Transform"), transform);
    // Scripts were added after the component the object already had, so Mover is at index 1 and
    // Other at index 2.
    EXPECT_EQ(GetComponentByName(*root, "Other"), Wrap(root->GetComponentAtIndex(2)));
    EXPECT_EQ(GetComponentByName(*root, "NoSuchScript"), nullptr);
    EXPECT_EQ(GetComponentOfType(*root, nullptr), nullptr);
}

TEST_F(ScriptObjectOperations, SendMessageFamilyReachesScriptsAlongTheHierarchy)
{
    GameObject* root = Make("Root");
    MonoBehaviour* mover = ScriptFixture::AddScript(*root, *m_Mover);
    ScriptFixture::AddScript(*root, *m_Other);
    GameObject* child = Make("Child", root);
    MonoBehaviour* fast = ScriptFixture::AddScript(*child, *m_FastMover);
    GameObject* hidden = Make("Hidden", root);
    ScriptFixture::AddScript(*hidden, *m_Mover);
    hidden->MakeInactive(0);
    // Root carries two scripts that answer Ping, in the order they were added. The instance ID in
    // the text tells which Mover replied.
    const std::string rootPing = "Ping" + std::to_string(mover->GetInstanceID()) + ";OtherPing;";
    const std::string childPing = "Ping" + std::to_string(fast->GetInstanceID()) + ";";

    EXPECT_EQ(Call("Send", { Wrap(root), CreateScriptingString("Ping"), nullptr }), "true");
    EXPECT_EQ(TakeReceived(), rootPing);
    int five = 5;
    // The argument travels as a managed object, so the int has to be boxed first. Just one script
    // on the root logs Take, giving "Take5;".
    EXPECT_EQ(Call("Send", { Wrap(root), CreateScriptingString("Take"), mono_value_box(mono_domain_get(), mono_get_int32_class(), &five) }), "true");
    EXPECT_EQ(TakeReceived(), "Take5;");
    EXPECT_EQ(Call("Send", { Wrap(root), CreateScriptingString("NoSuchMethod"), nullptr }), "false");
    // An inactive game object receives nothing, and the call reports false just as it does for an
    // unknown method.
    EXPECT_EQ(Call("Send", { Wrap(hidden), CreateScriptingString("Ping"), nullptr }), "false");
    EXPECT_EQ(TakeReceived(), "");

    EXPECT_EQ(Call("Upwards", { Wrap(child), CreateScriptingString("Ping") }), "true");
    // Upwards goes from the child to its parent, so the child's ping comes first; Broadcast below
    // starts at the root and gives the opposite order.
    EXPECT_EQ(TakeReceived(), childPing + rootPing);
    EXPECT_EQ(Call("Broadcast", { Wrap(root), CreateScriptingString("Ping") }), "true");
    EXPECT_EQ(TakeReceived(), rootPing + childPing) << "the inactive child is skipped";

    // A receiver whose signature cannot take the call still counts.
    ConsoleCapture console;
    // The result says that a method of that name was found, not that it ran: the error is printed,
    // the log stays empty and the call still returns true.
    EXPECT_EQ(Call("Send", { Wrap(root), CreateScriptingString("TwoParameters"), nullptr }), "true");
    EXPECT_THAT(console.Finish(), HasSubstr("Failed to call function TwoParameters of class Mover\nCalling function TwoParameters with no parameters but the function requires 2."));
    EXPECT_EQ(TakeReceived(), "");
}

TEST_F(ScriptObjectOperations, BroadcastGoesOnPastReceiversThatDestroyPartsOfTheHierarchy)
{
    // Root with children A, B and C, each with a Mover; one node also destroys another when pinged.
    enum { kRoot, kA, kB, kC, kNodes };
    struct Case { int demolisher, target; std::vector<int> reached; };
    // Reached lists the nodes whose ping is expected, in order. When A destroys B, B's turn has
    // not come, so the broadcast goes from A to C. When B destroys A, A has already answered and
    // all four pings appear.
    const Case cases[] = {
        { kB, kA, { kRoot, kA, kB, kC } },     // an earlier sibling
        { kA, kB, { kRoot, kA, kC } },         // a later sibling
        { kA, kRoot, { kRoot, kA } },          // the parent, and with it the rest
    };
    MonoScript* demolisher = ScriptFixture::NewScript(*m_Manager, "Demolisher");
    for (const Case& c : cases)
    {
        GameObject* nodes[kNodes];
        std::string pings[kNodes];
        for (int i = 0; i < kNodes; ++i)
        {
            // The root is created in the first pass, so nodes[kRoot] is set by the time the
            // children use it as their parent.
            nodes[i] = Make("Node", i == kRoot ? nullptr : nodes[kRoot]);
            // The text is built now because some of these components are freed by the broadcast.
            pings[i] = "Ping" + std::to_string(ScriptFixture::AddScript(*nodes[i], *m_Mover)->GetInstanceID()) + ";";
        }
        // Added after the Mover on the same node, so that node's ping is logged before the
        // demolition. This matters when A destroys the root, because A goes with it and its ping
        // is still expected.
        ScriptFixture::AddScript(*nodes[c.demolisher], *demolisher);
        void* target[] = { Wrap(nodes[c.target]) };
        InvokeTestStatic("Demolisher", "Aim", target);
        // The target is freed by the broadcast: only its ID may be looked at afterwards.
        const InstanceID targetID = nodes[c.target]->GetInstanceID();

        std::string expected;
        for (int node : c.reached)
            expected += pings[node];
        EXPECT_EQ(Call("Broadcast", { Wrap(nodes[kRoot]), CreateScriptingString("Ping") }), "true");
        EXPECT_EQ(TakeReceived(), expected) << c.demolisher << " destroys " << c.target;
        // The target is gone as soon as the broadcast returns, without an update of the delayed
        // calls.
        EXPECT_EQ(LookupInstanceMap(targetID), nullptr);
    }
}

TEST_F(ScriptObjectOperations, DestroyStopsBehavioursAtOnceAndRemovesTheObjectAtTheNextDrain)
{
    GameObject* root = Make("Root");
    MonoBehaviour* mover = ScriptFixture::AddScript(*root, *m_Mover);
    GameObject* child = Make("Child", root);
    MonoBehaviour* fast = ScriptFixture::AddScript(*child, *m_FastMover);
    GameObject* other = Make("Other");
    MonoBehaviour* later = ScriptFixture::AddScript(*other, *m_Other);
    // IDs are read now because root and mover are freed during the test.
    const InstanceID rootID = root->GetInstanceID(), moverID = mover->GetInstanceID();
    // The managed wrapper outlives the native object, so it can show at the end that a script's
    // reference compares equal to null.
    MonoObject* rootWrapper = Wrap(root);

    // The temporary vector lives until the end of the full expression, so the argument pointer
    // stays valid throughout the call.
    InvokeTestStatic("ObjectOperationProbes", "DestroyNow", std::vector<void*>{ Wrap(root) }.data());
    float delay = 5.0f;
    InvokeTestStatic("ObjectOperationProbes", "Destroy", std::vector<void*>{ Wrap(later), &delay }.data());
    EXPECT_FALSE(mover->GetEnabled());
    EXPECT_FALSE(fast->GetEnabled()) << "direct children's behaviours stop too";
    EXPECT_TRUE(later->GetEnabled()) << "a delayed destroy leaves the behaviour running";
    // Between the Destroy call and the update the object is disabled but still registered.
    EXPECT_EQ(LookupInstanceMap(rootID), root);

    // Runs the delayed calls that are due: the root is removed, while the destroy with a delay of
    // 5 stays pending and Other's script survives.
    m_Frame->Delayed().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(LookupInstanceMap(rootID), nullptr);
    EXPECT_EQ(LookupInstanceMap(moverID), nullptr);
    EXPECT_EQ(LookupInstanceMap(later->GetInstanceID()), later);
    EXPECT_TRUE(CompareBaseObjects(rootWrapper, nullptr)) << "the script's reference is dead now";
}

// OnDisable runs inside Destroy(x, 0) and may destroy the object, its game object or its
// parent at once: Destroy goes on with what is left and never touches the freed objects.
TEST_F(ScriptObjectOperations, DestroyNowSurvivesOnDisableDestroyingWhatItHolds)
{
    MonoScript* destroyer = ScriptFixture::NewScript(*m_Manager, "DisableDestroyer");
    enum Target { kItsGameObject, kItsParent, kTheDestroyedGameObject };
    // The first two targets destroy the behaviour itself and let its OnDisable take the game
    // object or the parent. The third destroys the parent, and OnDisable takes the child while
    // that is in progress.
    for (Target target : {kItsGameObject, kItsParent, kTheDestroyedGameObject})
    {
        SCOPED_TRACE(int(target));
        GameObject* parent = Make("Parent");
        GameObject* child = Make("Child", parent);
        MonoBehaviour* behaviour = ScriptFixture::AddScript(*child, *destroyer);
        // A second behaviour on the child, placed after the destroyer, is also freed when
        // OnDisable destroys the game object.
        ScriptFixture::AddScript(*child, *m_Mover);
        GameObject* aim = target == kItsParent ? parent : child;
        InvokeTestStatic("DisableDestroyer", "Aim", std::vector<void*>{ Wrap(aim) }.data());
        // Taken before the destruction, since neither pointer may be used after it.
        const InstanceID parentID = parent->GetInstanceID(), childID = child->GetInstanceID();
        if (target == kTheDestroyedGameObject)
            InvokeTestStatic("ObjectOperationProbes", "DestroyNow", std::vector<void*>{ Wrap(parent) }.data());
        else
        {
            float now = 0.0f;
            InvokeTestStatic("ObjectOperationProbes", "Destroy", std::vector<void*>{ Wrap(behaviour), &now }.data());
        }
        m_Frame->Delayed().Update(DelayedCallManager::kRunDynamicFrameRate);
        EXPECT_EQ(LookupInstanceMap(childID), nullptr);
        // When the aim is the behaviour's own game object, the parent is not destroyed, and
        // tear-down removes it.
        if (target != kItsGameObject)
            EXPECT_EQ(LookupInstanceMap(parentID), nullptr);
    }
}

TEST_F(ScriptObjectOperations, FindObjectsOfTypeLeavesOutStoredHiddenAndInactiveObjects)
{
    // Four game objects each carry a Mover, and each of the last three differs from the first in
    // one way: inactive, persistent, or with flags set on its behaviour.
    GameObject* active = Make("Active");
    ScriptFixture::AddScript(*active, *m_Mover);
    GameObject* inactive = Make("Inactive");
    ScriptFixture::AddScript(*inactive, *m_Mover);
    inactive->MakeInactive(0);
    GameObject* stored = Make("Stored");
    stored->SetIsPersistent(true);
    ScriptFixture::AddScript(*stored, *m_Mover)->SetIsPersistent(true);
    GameObject* hidden = Make("Hidden");
    ScriptFixture::AddScript(*hidden, *m_Mover)->SetObjectFlags(4);

    ScriptFixture::NewScript(*m_Manager, "ProbeSettings");
    ConsoleCapture console;
    // Constructing with new prints the complaint but still produces an object, which the
    // ScriptableObject search below finds.
    EXPECT_EQ(Call("ConstructSettings", {}), "true");
    EXPECT_THAT(console.Finish(), HasSubstr("CorvidTests.ProbeSettings must be instantiated using the ScriptableObject.CreateInstance method instead of new ProbeSettings."));

    struct Case { MonoClass* type; int mode; const char* expected; };
    // The active-scene search keeps one of the four Movers, while kFindAnyObjects returns them
    // all. For game objects it finds two, Active and Hidden, because the flags were set on
    // Hidden's behaviour and not on the game object.
    const Case cases[] = {
        { m_Manager->GetCommonClasses().monoBehaviour, kFindActiveSceneObjects, "MonoBehaviour: Mover" },
        { m_Manager->GetCommonClasses().monoBehaviour, kFindAnyObjects, "MonoBehaviour: Mover Mover Mover Mover" },
        { m_Manager->GetCommonClasses().scriptableObject, kFindActiveSceneObjects, "ScriptableObject: ProbeSettings" },
        { GetScriptingClassForClassID(kClassIDGameObject), kFindActiveSceneObjects, "GameObject: GameObject GameObject" },
    };
    for (const Case& c : cases)
    {
        MonoArray* found = FindAllObjectsOfType(TypeOf(c.type), FindObjectsMode(c.mode));
        // The invoke takes an array of argument pointers, so the managed array is wrapped as the
        // single entry.
        void* arguments[] = { found };
        EXPECT_EQ(InvokeTestStaticString("ObjectOperationProbes", "TypeNames", arguments), c.expected) << mono_class_get_name(c.type) << " " << c.mode;
    }

    ConsoleCapture errors;
    // A type outside the engine's object classes and a null type both give a null array and a
    // printed error, rather than an empty result.
    EXPECT_EQ(FindAllObjectsOfType(TypeOf(mono_get_string_class()), kFindAnyObjects), nullptr);
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindAnyObjects), nullptr);
    std::string printed = errors.Finish();
    EXPECT_THAT(printed, HasSubstr("FindAllObjectsOfType: The type has to be derived from CorvidEngine.Object. Type is String."));
    EXPECT_THAT(printed, HasSubstr("FindAllObjectsOfType: Invalid Type"));
}

TEST_F(ScriptObjectOperations, ScriptableObjectClassesAndTagsAreChecked)
{
    // Registers a script for the class, without which the check would refuse it as it does
    // Thrower.
    ScriptFixture::NewScript(*m_Manager, "ProbeSettings");
    EXPECT_NE(CheckScriptableObjectClass(TestScriptClass("ProbeSettings")), nullptr);

    ConsoleCapture console;
    EXPECT_EQ(CheckScriptableObjectClass(nullptr), nullptr);
    // Thrower has no script in this fixture and is refused for that. Other has one, so it gets as
    // far as the base class check and fails there.
    EXPECT_EQ(CheckScriptableObjectClass(TestScriptClass("Thrower")), nullptr);
    EXPECT_EQ(CheckScriptableObjectClass(TestScriptClass("Other")), nullptr);
    std::string printed = console.Finish();
    EXPECT_THAT(printed, HasSubstr("Instance couldn't be created because type was null."));
    EXPECT_THAT(printed, HasSubstr("Instance of Thrower couldn't be created because there is no script with that name."));
    EXPECT_THAT(printed, HasSubstr("Instance of Other couldn't be created. The the script class needs to derive from ScriptableObject."));

    EXPECT_EQ(Call("TagOf", { CreateScriptingString("Player") }), "6");
    // An undefined tag comes back as the error text, so the probe returns a string in both cases.
    EXPECT_EQ(Call("TagOf", { CreateScriptingString("NoSuchTag") }), "Tag: NoSuchTag is not defined!");
}
