#include <gtest/gtest.h>
#include "Support/EngineObjects.h"
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/TempRemapTable.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Stand-ins under the engine's class IDs: a script component with a reference
// field, a rigid body, and a material referring to a texture.
namespace
{
std::vector<std::string> s_Wakes;

// Entries look like "Rigidbody:Kid". A component reports the name of its game object, so the log
// tells which copy woke and whether it already had its final name.
void RecordWake(const char* kind, Object& object)
{
    s_Wakes.push_back(std::string(kind) + ":" + object.GetName());
}

class Rigidbody : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Rigidbody, Corvid::Component, kClassIDRigidbody)
    Rigidbody(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
    void WakeUp(int mode) override { RecordWake("Rigidbody", *this); }
};

class MonoBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, kClassIDMonoBehaviour)
    CORVID_DECLARE_TRANSFER()
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode), m_Value(0) {}
    // The base class wakes first, so the log entry is made once Behaviour has finished its own
    // work.
    void WakeUp(int mode) override
    {
        Behaviour::WakeUp(mode);
        RecordWake("Script", *this);
    }
    // Empty overrides keep these scripts out of per-frame updating, which the cloning tests do not
    // need.
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}

    // This reference is what the tests follow to see whether cloning redirected it; the plain
    // number beside it shows that ordinary fields are copied as they are.
    TaggedObjectRef m_Target;
    int32_t m_Value;
};

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // Base fields go first, then the script's own. A field left out here would not take part in
    // serialization, so a new member that clones should keep needs a line of its own.
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Target, "m_Target", "PPtr<Object>");
    transfer.Transfer(m_Value, "m_Value");
}

// Its factory makes nothing, so a copy of it cannot be produced.
class Uncopyable : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Uncopyable, Corvid::Component, 212)
    Uncopyable(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
};

class Texture2D : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Texture2D, NamedObject, kClassIDTexture2D)
    Texture2D(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
};

class Material : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Material, NamedObject, kClassIDMaterial)
    CORVID_DECLARE_TRANSFER()
    Material(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    void WakeUp(int mode) override { RecordWake("Material", *this); }

    TaggedObjectRef m_Texture;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
}
}

CORVID_IMPLEMENT_CLASS(Rigidbody)
CORVID_IMPLEMENT_CLASS(MonoBehaviour)
CORVID_IMPLEMENT_TRANSFER(MonoBehaviour)
Object* Uncopyable::Produce(MemoryLabel, CreationMode) { return nullptr; }
// Uncopyable writes its own Produce just above, so it uses the registration macro, where the other
// classes use CORVID_IMPLEMENT_CLASS.
CORVID_IMPLEMENT_CLASS_REGISTRATION(Uncopyable, false)
CORVID_IMPLEMENT_CLASS(Texture2D)
CORVID_IMPLEMENT_CLASS(Material)
CORVID_IMPLEMENT_TRANSFER(Material)

namespace
{
// GoogleTest takes ownership of a registered environment, runs SetUp before the first test and
// TearDown after the last. The object is therefore created with new and not deleted here.
class CloningEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Corvid::GameObject>();
        RegisterTestClass<Corvid::Component>();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterTestClass<Transform>();
        RegisterTestClass<Rigidbody>();
        RegisterTestClass<MonoBehaviour>();
        RegisterTestClass<Uncopyable>();
        RegisterTestClass<Texture2D>();
        RegisterTestClass<Material>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
    void TearDown() override { Behaviour::CleanupClass(); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new CloningEnvironment);

// The Transform is attached first and so takes component index 0; the index checks in the tests
// rely on this. Passing false leaves the object inactive, as the wake-up test needs.
Corvid::GameObject* NewGameObject(const char* name, bool active = true)
{
    Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>(name);
    gameObject->AttachComponent(*NewObject<Transform>());
    if (active)
        gameObject->MakeActive();
    return gameObject;
}

template<class T>
T* Add(Corvid::GameObject& gameObject)
{
    T* component = NewObject<T>();
    gameObject.AttachComponent(*component);
    return component;
}

// Needs an object that has a Transform, as those from NewGameObject do; the pointer is
// dereferenced without a check.
Transform& TransformOf(Corvid::GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

// Root (rigid body, script) > Child (script) > Grandchild, and an outside object.
struct Scene
{
    Corvid::GameObject* root = NewGameObject("Root");
    Corvid::GameObject* child = NewGameObject("Child");
    Corvid::GameObject* grandchild = NewGameObject("Grandchild");
    Corvid::GameObject* outside = NewGameObject("Outside");
    Material* material = NewObject<Material>("Mat");
    // Members are initialised in declaration order, so the game objects must stay above the
    // components added to them. Adding the body before the script puts them at indices 1 and 2 of
    // Root.
    Rigidbody* body = Add<Rigidbody>(*root);
    MonoBehaviour* rootScript = Add<MonoBehaviour>(*root);
    MonoBehaviour* childScript = Add<MonoBehaviour>(*child);

    Scene()
    {
        TransformOf(*child).SetParent(&TransformOf(*root));
        TransformOf(*grandchild).SetParent(&TransformOf(*child));
        TransformOf(*child).SetLocalPosition(Vector3f(1, 2, 3));
        // The two targets cover both sides of the remapping: the root script points at a Transform
        // inside the hierarchy, the child script at an object outside it.
        rootScript->m_Target.SetObject(&TransformOf(*child));
        rootScript->m_Value = 7;
        childScript->m_Target.SetObject(outside);
    }
};

Object* Resolve(TaggedObjectRef& reference)
{
    return ResolveTaggedObjectRef(reference);
}

TEST(TempRemapTable, KeepsSourcesSortedAndUniqueAndRemapsOnlyTheirIDs)
{
    TempRemapTable table;
    // Sources go in as 10, -4, 6 and must come out sorted. The second insert for 6 is refused and
    // the first mapping, -24, stays.
    EXPECT_TRUE(table.Insert(10, -20));
    EXPECT_TRUE(table.Insert(-4, -22));
    EXPECT_TRUE(table.Insert(6, -24));
    EXPECT_FALSE(table.Insert(6, -26));
    std::vector<InstanceID> sources;
    for (const TempRemapTable::Pair& pair : table)
        sources.push_back(pair.first);
    EXPECT_EQ(sources, (std::vector<InstanceID>{-4, 6, 10}));
    EXPECT_EQ(table.Find(6), -24);

    RemapFunctorTempRemapTable remap(table);
    // A source in the table is replaced by its copy. An ID without an entry, such as 8, passes
    // through unchanged, which is how references to objects outside the clone survive, and 0 stays
    // 0.
    EXPECT_EQ(remap.GenerateInstanceID(10, 0x40), -20);
    EXPECT_EQ(remap.GenerateInstanceID(8, 0), 8);
    EXPECT_EQ(remap.GenerateInstanceID(0, 0), 0);
}

TEST(CloneObject, CopiesTheHierarchyAndRedirectsOnlyReferencesInsideIt)
{
    Scene scene;
    // A quarter turn about y, since 0.7071068 is both the sine and the cosine of 45 degrees.
    const Quaternionf rotation = Quaternionf(0, 0.7071068f, 0, 0.7071068f);
    Corvid::GameObject* clone = static_cast<Corvid::GameObject*>(InstantiateObject(*scene.root, Vector3f(5, 0, 0), rotation));

    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, scene.root);
    // The suffix goes to the root copy alone: the children checked below keep their plain names.
    EXPECT_STREQ(clone->GetName(), "Root(Clone)");
    EXPECT_STREQ(scene.root->GetName(), "Root");
    ASSERT_EQ(clone->CountComponents(), 3);
    EXPECT_EQ(clone->GetComponentClassIDAtIndex(1), kClassIDRigidbody);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(clone->GetComponentAtIndex(i), scene.root->GetComponentAtIndex(i));
        // The copied components must point back to the new owner; keeping the old pointer would
        // tie them to the source object.
        EXPECT_EQ(clone->GetComponentAtIndex(i)->GetGameObjectPtr(), clone);
    }

    Transform& cloneRoot = TransformOf(*clone);
    EXPECT_EQ(cloneRoot.GetParent(), nullptr);
    // The requested position goes to the root copy, while the child further down keeps its local
    // (1, 2, 3) relative to that root.
    EXPECT_EQ(cloneRoot.GetPosition(), Vector3f(5, 0, 0));
    ASSERT_EQ(cloneRoot.GetChildrenCount(), 1);
    Transform* cloneChild = cloneRoot.GetChild(0);
    ASSERT_NE(cloneChild, &TransformOf(*scene.child));
    EXPECT_STREQ(cloneChild->GetName(), "Child");
    EXPECT_EQ(cloneChild->GetParent(), &cloneRoot);
    EXPECT_EQ(cloneChild->GetLocalPosition(), Vector3f(1, 2, 3));
    ASSERT_EQ(cloneChild->GetChildrenCount(), 1);
    EXPECT_STREQ(cloneChild->GetChild(0)->GetName(), "Grandchild");
    // The source hierarchy is untouched.
    EXPECT_EQ(TransformOf(*scene.root).GetChildrenCount(), 1);
    EXPECT_EQ(TransformOf(*scene.child).GetParent(), &TransformOf(*scene.root));

    MonoBehaviour* rootScript = static_cast<MonoBehaviour*>(clone->GetComponentAtIndex(2));
    EXPECT_EQ(rootScript->m_Value, 7);
    // Same stored field, two outcomes: the reference to the child now leads to the child's copy,
    // while the child script below still refers to the shared outside object.
    EXPECT_EQ(Resolve(rootScript->m_Target), cloneChild);
    MonoBehaviour* childScript = cloneChild->GetGameObject().QueryComponent<MonoBehaviour>();
    ASSERT_NE(childScript, nullptr);
    EXPECT_NE(childScript, scene.childScript);
    EXPECT_EQ(Resolve(childScript->m_Target), scene.outside);
}

TEST(CloneObject, ComponentOfAChildCopiesThatSubtreeAsARoot)
{
    Scene scene;
    scene.childScript->m_Target.SetObject(scene.root);
    // Instantiating a component copies the game object that owns it and everything beneath, then
    // returns the matching component of the copy, not the game object.
    Object* clone = InstantiateObject(*scene.childScript, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));

    MonoBehaviour* script = static_cast<MonoBehaviour*>(clone);
    ASSERT_NE(script, scene.childScript);
    ASSERT_EQ(script->GetClassID(), kClassIDMonoBehaviour);
    Corvid::GameObject& copy = script->GetGameObject();
    EXPECT_STREQ(copy.GetName(), "Child(Clone)");
    EXPECT_STREQ(scene.child->GetName(), "Child");
    EXPECT_EQ(TransformOf(copy).GetParent(), nullptr);
    // The source child sits at local (1, 2, 3). The copy has no parent and takes the position
    // passed in, so the old offset is gone.
    EXPECT_EQ(TransformOf(copy).GetLocalPosition(), Vector3f(0, 0, 0));
    ASSERT_EQ(TransformOf(copy).GetChildrenCount(), 1);
    EXPECT_STREQ(TransformOf(copy).GetChild(0)->GetName(), "Grandchild");
    // The parent is outside the copied set.
    EXPECT_EQ(Resolve(script->m_Target), scene.root);
}

TEST(CloneObject, InactiveSourceGivesAnActiveCloneWokenInClassOrder)
{
    // Both objects start inactive and the script is added before the rigid body, so the expected
    // wake order cannot come from the order of attachment.
    Corvid::GameObject* source = NewGameObject("Sleeper", false);
    Add<MonoBehaviour>(*source)->SetName("Sleeper");
    Add<Rigidbody>(*source);
    Corvid::GameObject* child = NewGameObject("Kid", false);
    TransformOf(*child).SetParent(&TransformOf(*source));
    Add<Rigidbody>(*child);

    TempRemapTable table;
    s_Wakes.clear();
    Corvid::GameObject* clone = static_cast<Corvid::GameObject*>(CloneObject(*source, Vector3f(), Quaternionf(0, 0, 0, 1), table));
    EXPECT_TRUE(s_Wakes.empty()) << "copies stay inert until they are woken";
    // Game objects and components have separate entries: Sleeper brings itself, a Transform, a
    // script and a body, and Kid brings itself, a Transform and a body, so 4 + 3 = 7.
    EXPECT_EQ(table.Size(), 7u);
    // Waking needs the filled table from the call above, because it lists the copies to wake. It
    // also activates them, child included, while the source stays inactive.
    AwakeClonedObjects(table);

    EXPECT_TRUE(clone->IsActive());
    EXPECT_TRUE(TransformOf(*clone).GetChild(0)->GetGameObject().IsActive());
    EXPECT_FALSE(source->IsActive());
    // Rigid bodies by ascending source ID (run-time IDs count down: the child's
    // was made later), then the rest, the script last.
    EXPECT_EQ(s_Wakes, (std::vector<std::string>{"Rigidbody:Kid", "Rigidbody:Sleeper(Clone)", "Script:Sleeper(Clone)"}));
}

TEST(CloneObject, ComponentThatCannotBeCopiedIsLeftOutOfTheClone)
{
    Corvid::GameObject* source = NewGameObject("Odd");
    // Built directly and given an ID by hand, because the class's Produce returns null and could
    // not supply even the source object.
    Uncopyable* odd = static_cast<Uncopyable*>(AssignNewInstanceID(CORVID_NEW(Uncopyable, kMemBaseObject)(kMemBaseObject, kCreationModeNormal)));
    source->AttachComponent(*odd);
    Add<Rigidbody>(*source);

    Corvid::GameObject* clone = static_cast<Corvid::GameObject*>(InstantiateObject(*source, Vector3f(), Quaternionf(0, 0, 0, 1)));
    // The failed component leaves no gap: the source has Transform, Uncopyable and Rigidbody, and
    // the clone's body moves up from index 2 to 1.
    ASSERT_EQ(clone->CountComponents(), 2);
    EXPECT_EQ(clone->GetComponentClassIDAtIndex(0), kClassIDTransform);
    EXPECT_EQ(clone->GetComponentClassIDAtIndex(1), kClassIDRigidbody);
    for (int i = 0; i < clone->CountComponents(); ++i)
        EXPECT_EQ(clone->GetComponentAtIndex(i)->GetGameObjectPtr(), clone);
    // The source must keep its component; dropping it from the copy may not detach it from the
    // original.
    EXPECT_EQ(odd->GetGameObjectPtr(), source);
    EXPECT_EQ(source->CountComponents(), 3);
}

TEST(CloneObject, AssetCloneIsRenamedAndSharesItsReferences)
{
    Material* material = NewObject<Material>("Mat");
    Texture2D* texture = NewObject<Texture2D>("Tex");
    material->m_Texture.SetObject(texture);
    s_Wakes.clear();

    // A material has no Transform, so the checks cover the name and reference and not the position
    // passed in.
    Material* clone = static_cast<Material*>(InstantiateObject(*material, Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1)));

    ASSERT_NE(clone, material);
    EXPECT_STREQ(clone->GetName(), "Mat(Clone)");
    // The texture is not part of the copied set, so both materials refer to the same one and no
    // second texture is made.
    EXPECT_EQ(Resolve(clone->m_Texture), texture);
    EXPECT_EQ(s_Wakes, (std::vector<std::string>{"Material:Mat(Clone)"}));
}

TEST(CloneObject, DynamicCastsFollowTheClassHierarchy)
{
    Corvid::GameObject* gameObject = NewGameObject("Cast");
    MonoBehaviour* script = Add<MonoBehaviour>(*gameObject);
    Object* transform = gameObject->QueryComponent<Transform>();
    // The casts accept the class itself and classes derived from it, as with a Transform seen as a
    // Component. An unrelated class gives null, and a null input gives null back.
    EXPECT_EQ(DynamicCastGameObject(gameObject), gameObject);
    EXPECT_EQ(DynamicCastGameObject(transform), nullptr);
    EXPECT_EQ(DynamicCastComponent(transform), transform);
    EXPECT_EQ(DynamicCastComponent(gameObject), nullptr);
    EXPECT_EQ(DynamicCastMonoBehaviour(script), script);
    EXPECT_EQ(DynamicCastMonoBehaviour(transform), nullptr);
    EXPECT_EQ(DynamicCastComponent(nullptr), nullptr);
}
}
