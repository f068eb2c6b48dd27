/*
 * Exercises the helpers that add, remove, find and destroy game objects and components. Refusals
 * are checked through the error string or the captured log, and the component list is compared
 * afterwards to show what changed. Destruction is checked by looking up instance IDs that were
 * saved beforehand, since the pointers are dead by then. The last test puts its own time and
 * delayed-call managers in the manager table and drives the passes by hand.
 */
#include <gtest/gtest.h>
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tags.h"
#include "UtilityTestSupport.h"

using namespace UtilityTest;
using Corvid::GameObject;
// Expected lists built with this type are wrapped in parentheses in the macros, because the commas
// inside the braces would otherwise split the macro's arguments.
typedef std::vector<std::string> Names;

// The game object starts empty. Asking for a HingeJoint brings in the Rigidbody it requires and
// the Transform required in turn, each ahead of the component that needs it.
TEST(AddComponent, AddsRequiredComponentsFirstAndRefusesASecondSingleComponent)
{
    GameObject* gameObject = NewGameObject("Door");
    std::string error;
    ASSERT_NE(nullptr, AddComponent(*gameObject, kClassIDHingeJoint, nullptr, &error));
    EXPECT_EQ((Names{"Transform", "Rigidbody", "HingeJoint"}), ComponentNames(*gameObject));
    // A second joint is allowed and finds its requirements already met, so it adds only itself. A
    // second Rigidbody is refused and leaves the list as it was.
    EXPECT_NE(nullptr, AddComponent(*gameObject, kClassIDHingeJoint, nullptr, &error));
    EXPECT_EQ(nullptr, AddComponent(*gameObject, kClassIDRigidbody, nullptr, &error));
    EXPECT_EQ("Can't add component 'Rigidbody' to Door because such a component is already added to the game object!", error);
    EXPECT_EQ((Names{"Transform", "Rigidbody", "HingeJoint", "HingeJoint"}), ComponentNames(*gameObject));
    DestroyObjectImmediate(gameObject, false);
}

TEST(AddComponent, RefusalsOfAbstractAndNonComponentClasses)
{
    GameObject* boxed = NewGameObject("Boxed");
    GameObject* bare = NewGameObject("Bare");
    AddComponent(*boxed, kClassIDBoxCollider, nullptr, nullptr);
    // The first two rows ask for the same abstract class. "Boxed" already has a BoxCollider, which
    // counts as a Collider, so the duplicate check answers before the abstract one; "Bare" gets as
    // far as the abstract check.
    const struct
    {
        GameObject* gameObject;
        ClassID classID;
        const char* message;
    } cases[] = {
        {boxed, kClassIDCollider, "Can't add component 'Collider' to Boxed because such a component is already added to the game object!"},
        {bare, kClassIDCollider, "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {bare, kClassIDMesh, "Can't add component because 'Mesh' is not derived from Component."},
        {bare, kClassIDMonoBehaviour, "Can't add component because '' is not derived from Component."},
    };
    for (const auto& testCase : cases)
    {
        // Declared inside the loop, so a message from one row cannot satisfy the next.
        std::string error;
        EXPECT_EQ(nullptr, AddComponent(*testCase.gameObject, testCase.classID, nullptr, &error));
        EXPECT_EQ(testCase.message, error);
    }
    // The abstract class's requirement (Transform) was added before the refusal and stays.
    EXPECT_EQ((Names{"Transform"}), ComponentNames(*bare));
    DestroyObjectImmediate(boxed, false);
    DestroyObjectImmediate(bare, false);
}

TEST(AddComponent, AnAbstractRequirementIsLoggedWithItsConcreteClassesAndAddsNothing)
{
    GameObject* gameObject = NewGameObject("Speaker");
    // A marker value: if it is unchanged, the failure was reported through the log and not through
    // the error string.
    std::string error = "untouched";
    LogCapture log;
    EXPECT_EQ(nullptr, AddComponent(*gameObject, AudioLowPassFilter::kClassID, nullptr, &error));
    EXPECT_EQ("untouched", error);
    EXPECT_EQ((Names{"Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Speaker' first."}), log.Messages());
    // Not even a Transform is left behind, unlike the refusal of an abstract class that was asked
    // for directly.
    EXPECT_EQ(0, gameObject->CountComponents());
    DestroyObjectImmediate(gameObject, false);
}

// The "CorvidEngine." prefix is optional and is removed before the lookup, which is why the error
// names 'Lantern' alone.
TEST(AddComponentByName, PrefixNamesAndUnknownClasses)
{
    GameObject* gameObject = NewGameObject("Lamp");
    std::string error;
    Corvid::Component* light = AddComponentByName(*gameObject, "CorvidEngine.Light", &error);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(kClassIDLight, light->GetClassID());
    EXPECT_EQ(nullptr, AddComponentByName(*gameObject, "CorvidEngine.Lantern", &error));
    EXPECT_EQ("Can't add component because class 'Lantern' doesn't exist!", error);
    EXPECT_EQ(nullptr, AddComponentByName(*gameObject, "Mesh", &error));
    EXPECT_EQ("Can't add component because 'Mesh' is not derived from Component.", error);
    DestroyObjectImmediate(gameObject, false);
}

// Removal is refused while another component depends on this one. It is allowed once a second
// component of the same kind can take over that role.
TEST(CanRemoveComponent, DependentsRefuseUnlessAnotherOfTheSameKindStays)
{
    GameObject* gameObject = NewGameObject("Cart");
    Corvid::Component* body = AddComponent(*gameObject, kClassIDRigidbody, nullptr, nullptr);
    AddComponent(*gameObject, kClassIDConstantForce, nullptr, nullptr);
    Transform* transform = gameObject->QueryComponent<Transform>();

    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*body, &error));
    EXPECT_EQ("Can't remove Rigidbody because ConstantForce depends on it", error);
    EXPECT_FALSE(CanRemoveComponent(*transform, &error));
    // A position of 0 means that the message starts with this text; the rest of it is not
    // compared.
    EXPECT_EQ(0u, error.find("Can't destroy Transform component."));
    {
        LogCapture log;
        // Destroying the component directly goes through the same rule, but the refusal is logged,
        // with the component as the message's object.
        DestroyObjectImmediate(body, false);
        EXPECT_EQ((Names{"Can't remove Rigidbody because ConstantForce depends on it"}), log.Messages());
        EXPECT_EQ(body->GetInstanceID(), log.Entries()[0].instanceID);
    }
    // Transform, Rigidbody and ConstantForce are still there, so body remains valid for the steps
    // below.
    ASSERT_EQ(3, gameObject->CountComponents());

    // A second body (attached past the single-component rule) lets the first go.
    Rigidbody* second = NewObject<Rigidbody>();
    gameObject->AttachComponent(*second);
    EXPECT_TRUE(CanRemoveComponent(*body, &error));
    // The string still held the refusal about the Transform, so success must clear it.
    EXPECT_EQ("", error);
    const InstanceID bodyID = body->GetInstanceID();
    DestroyObjectImmediate(body, false);
    EXPECT_EQ(nullptr, LookupInstanceMap(bodyID));
    // The first Rigidbody left from the middle of the list, and the second keeps its place at the
    // end.
    EXPECT_EQ((Names{"Transform", "ConstantForce", "Rigidbody"}), ComponentNames(*gameObject));
    DestroyObjectImmediate(gameObject, false);
}

TEST(DestroyObjectImmediate, HierarchyGoesWithChildrenAndLeavesItsParent)
{
    // The component names are a variable argument list that ends at the null pointer, so the
    // terminator must not be dropped.
    GameObject* parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    GameObject* grandchild = CreateGameObjectWithComponents("Grandchild", "Transform", "BoxCollider", nullptr);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    grandchild->QueryComponent<Transform>()->SetParent(child->QueryComponent<Transform>());
    // Index 1 is the BoxCollider, since the Transform sits at index 0. The IDs are taken while the
    // objects still exist.
    const std::vector<InstanceID> gone = {child->GetInstanceID(), grandchild->GetInstanceID(), grandchild->GetComponentAtIndex(1)->GetInstanceID()};

    DestroyObjectImmediate(child, false);
    for (InstanceID instanceID : gone)
        EXPECT_EQ(nullptr, LookupInstanceMap(instanceID));
    EXPECT_EQ(0, parent->QueryComponent<Transform>()->GetChildrenCount());

    AssetBundle* bundle = NewObject<AssetBundle>();
    {
        LogCapture log;
        // Immediate destruction is switched off only for the parent. It is on again before the
        // bundle is tried, so the bundle's refusal comes from its own rule.
        SetImmediateDestroyDisabled(true);
        DestroyObjectImmediate(parent, false);
        SetImmediateDestroyDisabled(false);
        DestroyObjectImmediate(bundle, false);
        EXPECT_EQ((Names{"Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.",
                      "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle."}),
            log.Messages());
    }
    EXPECT_EQ(bundle, LookupInstanceMap(bundle->GetInstanceID()));
    DestroyObjectNow(bundle);
    // Works now that the switch is back; the earlier refusal left the parent intact.
    DestroyObjectImmediate(parent, false);
}

// A target whose destruction has not begun is destroyed quietly and later passed over. One whose
// destruction is under way, such as an earlier sibling or the root, produces a single message. In
// both cases nothing may remain.
TEST(DestroyObjectImmediate, DestructionCallbacksThatDestroyPartsOfTheHierarchyLeaveNothingBehind)
{
    // Root with children A, B (with child B1) and C; one node's callback destroys another node.
    enum { kRoot, kA, kB, kB1, kC, kNodes };
    const char* const multiple = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    struct Case { int destroyer, target; Names messages; };
    const Case cases[] = {
        {kA, kB, {}},           // a later sibling, with its child
        {kA, kC, {}},           // a later sibling
        {kB, kB1, {}},          // its own child
        {kC, kA, {multiple}},   // an earlier sibling, already being destroyed
        {kB1, kRoot, {multiple}},
    };
    for (const Case& c : cases)
    {
        GameObject* nodes[kNodes];
        const char* const names[kNodes] = {"Root", "A", "B", "B1", "C"};
        // Indexes into nodes, with -1 for no parent. A parent's index is lower than its child's,
        // so the parent exists when the loop links to it.
        const int parents[kNodes] = {-1, kRoot, kRoot, kB, kRoot};
        // Collects the node and its Transform for five nodes, plus the destroyer component: eleven
        // IDs in each case.
        std::vector<InstanceID> ids;
        for (int i = 0; i < kNodes; ++i)
        {
            nodes[i] = CreateGameObjectWithComponents(names[i], "Transform", nullptr);
            if (parents[i] >= 0)
                nodes[i]->QueryComponent<Transform>()->SetParent(nodes[parents[i]]->QueryComponent<Transform>());
            ids.push_back(nodes[i]->GetInstanceID());
            ids.push_back(nodes[i]->GetComponentAtIndex(0)->GetInstanceID());
        }
        DestroysTarget* destroyer = NewObject<DestroysTarget>();
        // The target is kept as an ID, so the callback does not depend on a pointer to an object
        // that may already be gone.
        destroyer->target = nodes[c.target]->GetInstanceID();
        nodes[c.destroyer]->AttachComponent(*destroyer);
        ids.push_back(destroyer->GetInstanceID());

        // Starts after the hierarchy is built, so only messages from its destruction are compared.
        LogCapture log;
        DestroyObjectImmediate(nodes[kRoot], false);
        EXPECT_EQ(c.messages, log.Messages()) << names[c.destroyer] << " destroys " << names[c.target];
        for (InstanceID id : ids)
            EXPECT_EQ(nullptr, LookupInstanceMap(id)) << names[c.destroyer] << " destroys " << names[c.target];
    }
}

// Both objects carry the main camera tag. The camera search skips the disabled one, while the tag
// searches ignore the enabled state and return the first object too.
TEST(FindMainCamera, SkipsADisabledCameraAndNamesTheCamera)
{
    GameObject* first = CreateGameObjectWithComponents("Off", "Camera", nullptr);
    GameObject* second = CreateGameObjectWithComponents("Main", "Camera", nullptr);
    first->SetTag(kMainCameraTag);
    second->SetTag(kMainCameraTag);
    static_cast<Behaviour*>(FindComponentOfScriptClass(*first, kClassIDCamera, nullptr))->SetEnabled(false);

    Behaviour* camera = FindMainCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(second, camera->GetGameObjectPtr());
    EXPECT_EQ(first, FindGameObjectWithTag(kMainCameraTag));
    std::vector<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    EXPECT_EQ((std::vector<GameObject*>{first, second}), tagged);
    EXPECT_EQ("Main (CorvidEngine.Camera)", ObjectToString(camera));
    EXPECT_EQ("null", ObjectToString(nullptr));
    DestroyObjectImmediate(first, false);
    DestroyObjectImmediate(second, false);
}

namespace
{
// Runs inside a delayed-call pass and schedules another call from there, with no delay. The object
// to destroy arrives as user data.
void DestroyTargetLater(Object*, void* target)
{
    DestroyObjectDelayed(static_cast<Object*>(target), 0.0f);
}
}

TEST(DestroyObjectDelayed, DelayZeroWaitsForTheNextPass)
{
    // The test controls the clock, so real elapsed time does not decide which calls are due.
    PlatformUseVirtualClock(true);
    TimeManager time(kMemBaseObject, kCreationModeNormal);
    DelayedCallManager calls(kMemBaseObject, kCreationModeNormal);
    // Both managers are local variables, so the table entries must be cleared before the function
    // returns.
    SetManagerByIndex(kManagerTimeManager, &time);
    SetManagerByIndex(kManagerDelayedCallManager, &calls);
    time.Update();

    GameObject* doomed = CreateGameObjectWithComponents("Doomed", "Light", nullptr);
    const InstanceID doomedID = doomed->GetInstanceID();
    CallDelayed(&DestroyTargetLater, doomed, 0.0f, doomed, 0.0f, nullptr, DelayedCallManager::kRunDynamicFrameRate);
    // Runs the callback, which schedules the destruction. The new call is already due but must
    // wait, so one pass cannot keep feeding itself.
    calls.Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(doomed, LookupInstanceMap(doomedID)) << "scheduled in this pass";
    // A fixed-rate pass does not carry out the pending destruction; the after-fixed-update pass
    // below does.
    calls.Update(DelayedCallManager::kRunFixedFrameRate);
    EXPECT_EQ(doomed, LookupInstanceMap(doomedID));
    calls.Update(DelayedCallManager::kAfterFixedUpdate);
    EXPECT_EQ(nullptr, LookupInstanceMap(doomedID));

    // A second request for an object destroyed meanwhile is dropped.
    GameObject* twice = CreateGameObjectWithComponents("Twice", nullptr);
    DestroyObjectDelayed(twice, 0.0f);
    // The object goes while its delayed destruction is still waiting, so the pointer must not be
    // used again.
    DestroyObjectImmediate(twice, false);
    calls.Update(DelayedCallManager::kRunDynamicFrameRate);
    // An empty queue shows that the request was discarded and is not waiting for an object that no
    // longer exists.
    EXPECT_EQ(0u, calls.GetCallCount());

    // The table is cleared while both managers still exist, so no later test finds a pointer to a
    // dead local.
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    PlatformUseVirtualClock(false);
}
