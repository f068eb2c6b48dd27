/*
 * Builds the damaged states that loading can leave behind and checks how CheckConsistency repairs
 * them, starting from the game object or from the component. Loaded reads a hand-made byte stream,
 * so a component list can name missing or foreign objects, while Loose sets a component's owner
 * pointer without touching the owner's list. Later tests cover the stored bytes, creation from
 * scripts and the kept answer of the transform query. The tests move components between the
 * fixture's two lists as ownership changes, since an object reachable from both would be destroyed
 * twice.
 */
#include <gtest/gtest.h>
#include <functional>
#include "SceneTestSupport.h"
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/Serialize/SerializeTestSupport.h"

using namespace TestScene;

namespace
{
class ConsistencyTests : public ::testing::Test
{
protected:
    ~ConsistencyTests() override
    {
        // Game objects go first and take the components in their lists with them. Only components
        // that no list holds may remain in m_Loose.
        for (GameObject* gameObject : m_Made)
            DestroyGameObject(gameObject);
        for (Object* object : m_Loose)
            DestroyObjectNow(object);
    }

    // A game object as loading leaves it: pairs read from a stream, references unresolved.
    GameObject* Loaded(const std::vector<std::pair<ClassID, InstanceID>>& pairs)
    {
        GameObject* go = NewGameObject("Loaded");
        m_Made.push_back(go);
        // The stream is a count, then class ID, instance ID and a zero word for each pair, four
        // bytes each. Layer, name length, padded name, 16-bit tag and active byte follow.
        Bytes stream = LittleEndian(int32_t(pairs.size()));
        for (const auto& pair : pairs)
            stream = Concat({stream, LittleEndian(pair.first), LittleEndian(pair.second), LittleEndian(int32_t(0))});
        // The name's six letters are padded with two zeros to a multiple of four, while the stored
        // length stays 6. The last byte leaves the game object inactive.
        stream = Concat({stream, LittleEndian(uint32_t(0)), LittleEndian(int32_t(6)), {'L', 'o', 'a', 'd', 'e', 'd', 0, 0}, LittleEndian(uint16_t(0)), {0}});
        ReadRecord(stream, *go);
        return go;
    }

    // Makes a link in one direction: the component points at the owner, which may be null, but the
    // owner has no entry for it.
    template<class T>
    T* Loose(GameObject* owner)
    {
        T* component = NewObject<T>();
        component->SetGameObjectInternal(owner);
        m_Loose.push_back(component);
        return component;
    }

    std::vector<GameObject*> m_Made;
    // Components the fixture destroys itself. One that a game object takes over has to be removed
    // from here.
    std::vector<Object*> m_Loose;
};
}

TEST_F(ConsistencyTests, GameObjectRepairsItsComponentList)
{
    GameObject* other = NewGameObject("Other");
    m_Made.push_back(other);
    Transform* own = Loose<Transform>(nullptr);
    RecordingComponent* brokenLink = Loose<RecordingComponent>(nullptr);
    BoxCollider* foreign = Loose<BoxCollider>(other);
    // No object has this ID, so its entry looks like a component that failed to load.
    const InstanceID missing = -9998;

    // In order: an intact transform, a missing object, a component without an owner and one owned
    // by another game object. The last three need three different repairs.
    GameObject* go = Loaded({{kClassIDTransform, own->GetInstanceID()}, {kClassIDSphereCollider, missing},
                             {210, brokenLink->GetInstanceID()}, {kClassIDBoxCollider, foreign->GetInstanceID()}});
    // The transform can point back only once the game object exists. Without this it would count
    // as a broken link too.
    own->SetGameObjectInternal(go);
    LogCapture log;
    go->CheckConsistency();

    // The messages follow the order of the list. For the missing entry the name can come only from
    // the stored class ID, as there is no object to ask.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Component SphereCollider could not be loaded when loading game object. Cleaning up!",
                                  "Component (RecordingComponent) has a broken GameObject reference. Fixing!",
                                  "Failed to load component (BoxCollider)! Removing it!"}));
    for (const LoggedEntry& entry : log.Entries())
    {
        EXPECT_EQ(entry.file, "Runtime/BaseClasses/GameObject");
        EXPECT_EQ(entry.instanceID, go->GetInstanceID());
    }
    // A component with no owner is adopted, while one that points at another game object is
    // dropped, so two of the four entries remain.
    ASSERT_EQ(go->CountComponents(), 2);
    EXPECT_EQ(go->GetComponentAtIndex(0), own);
    EXPECT_EQ(go->GetComponentAtIndex(1), brokenLink);
    EXPECT_EQ(brokenLink->GetGameObjectPtr(), go);
    // The dropped collider is marked and stays alive, so it still has to be destroyed by the
    // fixture.
    EXPECT_EQ(foreign->GetObjectFlags(), kObjectFlagsBrokenComponent);
    m_Loose = {foreign}; // the others now belong to the game object
}

TEST_F(ConsistencyTests, MissingTransformIsAdded)
{
    RecordingComponent* component = Loose<RecordingComponent>(nullptr);
    GameObject* go = Loaded({{210, component->GetInstanceID()}});
    component->SetGameObjectInternal(go);
    // The game object lists this component and will destroy it.
    m_Loose.clear();
    LogCapture log;
    go->CheckConsistency();
    // The listed component is intact, so the missing transform is the only thing reported.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}));
    EXPECT_NE(go->QueryComponentExactClass(kClassIDTransform), nullptr);
}

TEST_F(ConsistencyTests, ComponentReattachesOrIsRecordedInvalid)
{
    GameObject* go = NewGameObject("Go");
    m_Made.push_back(go);
    RecordingComponent* unlisted = NewObject<RecordingComponent>();
    // The opposite of a broken link: the component names its game object, whose list does not know
    // it.
    unlisted->SetGameObjectInternal(go);
    {
        LogCapture log;
        unlisted->CheckConsistency();
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."}));
        // The component has put itself into the list, and from here on the game object destroys
        // it.
        EXPECT_EQ(go->IndexOfComponent(unlisted), 0);
    }

    RecordingComponent* orphan = NewObject<RecordingComponent>();
    TestBehaviour* orphanBehaviour = NewObject<TestBehaviour>();
    // Kept by value, because the registry is asked about this ID again after the component is
    // gone.
    const InstanceID orphanID = orphan->GetInstanceID();
    auto recorded = [](InstanceID id) {
        int count = 0;
        // Counts matches instead of stopping at the first, so a duplicate record would show up as
        // 2.
        for (const Corvid::InvalidObjectRecord& record : Corvid::GetInvalidObjectRegistry())
            count += record.instanceID == id && std::string(record.reason) == "GameObject pointer is invalid";
        return count;
    };
    orphan->CheckConsistency();
    // A repeated check must find the existing record and not add another.
    orphan->CheckConsistency();
    orphanBehaviour->CheckConsistency();
    EXPECT_EQ(recorded(orphanID), 1);
    EXPECT_EQ(recorded(orphanBehaviour->GetInstanceID()), 0) << "behaviours are not recorded";
    DestroyObjectNow(orphan);
    EXPECT_EQ(recorded(orphanID), 0) << "the record leaves with the component";
    DestroyObjectNow(orphanBehaviour);
}

TEST_F(ConsistencyTests, AStoredGameObjectLinkToAnotherKindOfObjectIsNone)
{
    RecordingComponent* other = NewObject<RecordingComponent>();
    m_Loose.push_back(other);
    RecordingComponent* component = NewObject<RecordingComponent>();
    m_Loose.push_back(component);
    // A component stores its link as an instance ID and a zero word. This one names a live object
    // that is a component, so resolving it finds the wrong kind.
    ReadRecord(Concat({LittleEndian(int32_t(other->GetInstanceID())), LittleEndian(int32_t(0))}), *component);
    // Asked again, the link is still none, and it still names what was stored.
    for (int ask = 0; ask < 2; ++ask)
    {
        EXPECT_EQ(component->GetGameObjectPtr(), nullptr) << ask;
        EXPECT_EQ(TaggedObjectRefToInstanceID(component->GetGameObjectReference()), other->GetInstanceID()) << ask;
    }
    EXPECT_FALSE(component->IsGameObjectActive());
    // Without a game object to take a name from, the component answers with its class name.
    EXPECT_STREQ(component->GetName(), "RecordingComponent");
}

TEST_F(ConsistencyTests, StoredLayoutAndLeftOutLinks)
{
    GameObject* go = NewGameObject("Ab");
    m_Made.push_back(go);
    // A component with only the base class's stored fields.
    RecordingComponent* component = AddNew<RecordingComponent>(*go);
    go->SetLayer(3);
    go->SetTag(7);
    go->MakeActive();
    // The stored name length is 2 and leaves out the two padding bytes. Layer 3 and tag 7 differ,
    // so swapped fields would be noticed.
    const Bytes expected = Concat({LittleEndian(int32_t(1)), LittleEndian(int32_t(RecordingComponent::kClassID)), LittleEndian(component->GetInstanceID()), LittleEndian(int32_t(0)),
                                   LittleEndian(uint32_t(3)), LittleEndian(int32_t(2)), {'A', 'b', 0, 0}, LittleEndian(uint16_t(7)), {1}});
    EXPECT_EQ(WriteRecord(*go), expected);
    // Leaving out links drops the count and the one pair, 4 + 12 = 16 bytes, and nothing after
    // them changes.
    EXPECT_EQ(WriteRecord(*go, kTransferLeaveOutLinks), Bytes(expected.begin() + 16, expected.end()));
    EXPECT_EQ(WriteRecord(*component), Concat({LittleEndian(go->GetInstanceID()), LittleEndian(int32_t(0))}));
    // The link is all this component stores, so without it the record is empty.
    EXPECT_TRUE(WriteRecord(*component, kTransferLeaveOutLinks).empty());
}

TEST(GameObjectExportTests, ScriptSideCreationWithAndWithoutScriptHost)
{
    // This has to come before the hooks are set, since they are global and creation without them
    // gives null.
    EXPECT_EQ(CreateGameObjectForScript(nullptr), nullptr) << "no script host yet";

    // Static, so that the pointer passed to the setter stays valid for as long as it is held. The
    // casts only pass addresses through, so the results may be compared but not dereferenced.
    static const GameObjectScriptingHooks hooks = {
        [](ScriptingString*) { return std::string("Named"); },
        [](ScriptingType* type) { return reinterpret_cast<ScriptingClass*>(type); },
        [](ScriptingClass*) { return true; },
        [](ScriptingClass*) { return std::string("NoSuchClass"); },
        [](ScriptingClass*) -> Object* { return nullptr; },
        [](Object* object) { return reinterpret_cast<ScriptingObject*>(object); },
    };
    SetGameObjectScriptingHooks(&hooks);
    GameObject* unnamed = CreateGameObjectForScript(nullptr);
    ASSERT_NE(unnamed, nullptr);
    // A null name gives the default name, not the "Named" that the first hook would return.
    EXPECT_STREQ(unnamed->GetName(), "New Game Object");
    ASSERT_EQ(unnamed->CountComponents(), 1);
    EXPECT_EQ(unnamed->GetComponentClassIDAtIndex(0), kClassIDTransform);
    // Creation from a script adds the transform and activates the game object in one call.
    EXPECT_TRUE(unnamed->IsActive());

    // Any address but null will do, because the hooks do not read it. They name a class the
    // registry does not know, so the add fails with one error.
    ScriptingType* someType = reinterpret_cast<ScriptingType*>(0x10);
    LogCapture log;
    EXPECT_EQ(AddComponentByScriptType(*unnamed, nullptr), nullptr);
    EXPECT_TRUE(log.Entries().empty()) << "a null type is no error";
    EXPECT_EQ(AddComponentByScriptType(*unnamed, someType), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].file, "Runtime/Export/GameObjectExport");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeScriptCreation);
    EXPECT_EQ(log.Entries()[0].instanceID, unnamed->GetInstanceID());
    // The failed add leaves the transform as the only component.
    EXPECT_EQ(unnamed->CountComponents(), 1);

    // Takes the global hooks away again, so later tests start without a script host.
    SetGameObjectScriptingHooks(nullptr);
    DestroyGameObject(unnamed);
}

// The transform query keeps its last answer: every change of the component list
// must drop it. Each case starts from the list (component, transform) with the
// answer kept, then changes the list; components taken out stay alive until the
// end, so that a stale answer cannot pass for a new transform at the same address.
TEST_F(ConsistencyTests, TransformQueryFollowsEveryChangeOfTheComponentList)
{
    struct Case
    {
        const char* change;
        // Returns the transform the query must now give.
        std::function<Component*(GameObject& go, Transform& first)> apply;
    };
    const Case cases[] = {
        {"removed", [](GameObject& go, Transform&) -> Component* {
             // Index 1 is the transform, because the loop below attaches the other component
             // first.
             go.RemoveComponentAtIndex(1);
             return nullptr;
         }},
        {"replaced", [](GameObject& go, Transform&) -> Component* {
             go.RemoveComponentAtIndex(1);
             return AddNew<Transform>(go);
         }},
        {"a second one attached", [](GameObject& go, Transform& first) -> Component* {
             // With two transforms the earlier entry wins, so the answer stays the same after
             // being looked up again.
             AddNew<Transform>(go);
             return &first;
         }},
        {"the component before it removed", [](GameObject& go, Transform& first) -> Component* {
             // The transform moves from index 1 to 0, which would break an answer kept as an
             // index.
             go.RemoveComponentAtIndex(0);
             return &first;
         }},
        {"links cleared", [](GameObject& go, Transform&) -> Component* {
             go.ClearBaseLinks();
             return nullptr;
         }},
        {"claimed by another game object", [this](GameObject& go, Transform& first) -> Component* {
             m_Made.push_back(NewGameObject("Other"));
             // Changes only the transform's owner pointer. The old list still names it until the
             // next call drops such entries.
             first.SetGameObjectInternal(m_Made.back());
             go.RemoveEntriesOwnedElsewhere();
             return nullptr;
         }},
        {"dropped by the repair after loading", [this](GameObject& go, Transform& first) -> Component* {
             m_Made.push_back(NewGameObject("Other"));
             first.SetGameObjectInternal(m_Made.back());
             LogCapture log;
             // The repair changes the list twice, dropping the claimed transform and then adding a
             // new one, and the query must not stop at the state in between.
             go.CheckConsistency();
             EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Failed to load component (Transform)! Removing it!",
                                           "Transform component could not be found on game object. Adding one!"}));
             // The repair adds a transform at the end.
             return go.GetComponentAtIndex(go.CountComponents() - 1);
         }},
        {"list read from a stream", [](GameObject& go, Transform&) -> Component* {
             Transform* stored = NewObject<Transform>();
             stored->SetGameObjectInternal(&go);
             const Bytes list = Concat({LittleEndian(int32_t(1)), LittleEndian(int32_t(kClassIDTransform)), LittleEndian(stored->GetInstanceID()), LittleEndian(int32_t(0))});
             // Reading replaces the whole list with one entry, so both earlier components fall out
             // of it.
             ReadRecord(Concat({list, LittleEndian(uint32_t(0)), LittleEndian(int32_t(2)), {'G', 'o', 0, 0}, LittleEndian(uint16_t(0)), {1}}), go);
             return stored;
         }},
        {"deactivated and made active again", [](GameObject& go, Transform& first) -> Component* {
             // The list itself does not change here, so the query must still find the same
             // transform.
             go.MakeInactive(0);
             go.MakeActive();
             return &first;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        GameObject* go = NewGameObject("Go");
        m_Made.push_back(go);
        Component* other = AddNew<RecordingComponent>(*go);
        Transform* first = AddNew<Transform>(*go);
        go->MakeActive();
        // This query fills the kept answer. Without it a stale one could not show up after the
        // change.
        ASSERT_EQ(go->QueryComponent<Transform>(), first);
        Component* expected = c.apply(*go, *first);
        EXPECT_EQ(go->QueryComponentExactClass(kClassIDTransform), expected);
        if (expected != nullptr)
            EXPECT_EQ(expected->GetClassID(), kClassIDTransform);
        // What the list no longer holds is destroyed at the end; the rest goes with the game object.
        for (Component* component : {other, static_cast<Component*>(first)})
        {
            // The list decides, not the owner pointer: a claimed transform points at the other
            // game object, which does not list it and so would not destroy it.
            if (go->IndexOfComponent(component) == -1)
                m_Loose.push_back(component);
        }
    }
}
