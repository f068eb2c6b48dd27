/*
 * Builds small object graphs, runs GarbageCollectSharedAssets over them and checks both the count
 * it prints and which instance IDs still resolve. A global environment registers the classes and
 * installs the hook tables once, before the first test. Those hooks work on s_Heap, a shared
 * record that the tests also fill and inspect. Each test starts with a silent collection, creates
 * its objects, then calls RunCollector, which captures the printed line and returns the unloaded
 * count. IDs of objects expected to go are saved before the run, because their pointers dangle
 * afterwards.
 */
#include <gtest/gtest.h>
#include "Support/EngineObjects.h"
#include <map>
#include <regex>
#include <set>
#include <string>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Stand-ins under the engine's class IDs: a texture (not traversed), a
// material and a renderer that refer onward, and a script component.
namespace
{
class Texture2D : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Texture2D, NamedObject, kClassIDTexture2D)
    Texture2D(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    // Textures hold no references to other objects here, so the class declares no Transfer and can
    // be skipped when references are followed.
    bool SkipsCollectorTraversal() const override { return true; }
};

class Material : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Material, NamedObject, kClassIDMaterial)
    CORVID_DECLARE_TRANSFER()
    Material(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    // Reachable only through Transfer below; a reference left out there would not keep its texture
    // loaded.
    TaggedObjectRef m_Texture;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    // Base fields go first, then the material's own reference.
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
}

class MeshRenderer : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(MeshRenderer, Corvid::Component, kClassIDMeshRenderer)
    CORVID_DECLARE_TRANSFER()
    MeshRenderer(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}
    TaggedObjectRef m_Material;
};

// Makes the renderer a middle link: the scene's game object leads to it, it leads to the material,
// and the material leads to the texture.
template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Material, "m_Material", "PPtr<Material>");
}

class MonoBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, kClassIDMonoBehaviour)
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    // Both overrides are empty, so enabling or disabling such a component needs no update manager.
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
};
}

// The implementing macros stand outside the unnamed namespace, whose names remain visible in this
// translation unit. Only the two classes that declare a Transfer get the transfer macro as well.
CORVID_IMPLEMENT_CLASS(Texture2D)
CORVID_IMPLEMENT_CLASS(Material)
CORVID_IMPLEMENT_TRANSFER(Material)
CORVID_IMPLEMENT_CLASS(MeshRenderer)
CORVID_IMPLEMENT_TRANSFER(MeshRenderer)
CORVID_IMPLEMENT_CLASS(MonoBehaviour)

namespace
{
// A managed heap in miniature: wrappers live while a script holds them or a
// strong handle does; weak handles lose their target in a collection.
struct FakeHeap
{
    // A collection sets the target of a dead weak handle to null but leaves its entry, so the
    // handle can still be looked up and freed.
    std::map<GCHandle, std::pair<ScriptingObject*, bool>> handles; // target, strong
    // Roots of the heap besides strong handles. Tests add and clear entries by hand.
    std::set<ScriptingObject*> heldByScripts;
    // Starts at 1, so 0 is not handed out as a handle.
    GCHandle next = 1;
    // Not reset between tests, so a test compares it with a value taken beforehand.
    int collections = 0;
    // One entry per callback, in call order. A vector keeps repeats, which shows a callback that
    // ran twice.
    std::vector<InstanceID> disabled;
    // The component with this ID destroys itself inside its disable callback.
    InstanceID destroyOnDisable = kInstanceIDNone;
};
// The hook lambdas capture nothing, so their state has to live at file scope.
FakeHeap s_Heap;

// Stores the target under the current number and returns that same number. The first call files
// its target under 1, returns 1 and leaves next at 2.
GCHandle NewHandle(ScriptingObject* target, bool strong)
{
    s_Heap.handles[s_Heap.next] = {target, strong};
    return s_Heap.next++;
}

// Filled by position, so the order must follow the fields of ManagedWrapperHooks: make a strong
// handle, make a weak one, look up, free, and a last hook that does nothing. The lookup asks count
// first because operator[] would insert an entry for an unknown handle.
const ManagedWrapperHooks s_WrapperHooks = {
    [](ScriptingObject* wrapper) { return NewHandle(wrapper, true); },
    [](ScriptingObject* wrapper, bool) { return NewHandle(wrapper, false); },
    [](GCHandle handle) { return s_Heap.handles.count(handle) != 0 ? s_Heap.handles[handle].first : nullptr; },
    [](GCHandle handle) { s_Heap.handles.erase(handle); },
    [](ScriptingObject*) {},
};

// Builds the default table, in which no component has a script or a script instance. A test that
// needs scripted components copies the table and replaces those two entries.
ScriptComponentHooks MakeScriptHooks()
{
    ScriptComponentHooks hooks{};
    hooks.GetScript = [](Corvid::Component&) -> Object* { return nullptr; };
    hooks.HasScriptInstance = [](Corvid::Component&) { return false; };
    // The ID is recorded before the component may be destroyed. After DestroyObjectNow the
    // reference is dead, and the false result is what distinguishes that case from a component
    // that still exists.
    hooks.RunDisableCallbacks = [](Corvid::Component& component) {
        s_Heap.disabled.push_back(component.GetInstanceID());
        if (component.GetInstanceID() == s_Heap.destroyOnDisable)
        {
            DestroyObjectNow(&component);
            return false;
        }
        return true;
    };
    hooks.RebuildWithoutInstance = [](Corvid::Component&) {};
    // Gathers what is alive first and clears weak handles in a second loop. One loop would not do:
    // if handle 1 is weak and handle 2 is strong on the same wrapper, the weak one is met before
    // the wrapper is known to be alive.
    hooks.CollectGarbage = [] {
        ++s_Heap.collections;
        std::set<ScriptingObject*> alive = s_Heap.heldByScripts;
        for (auto& entry : s_Heap.handles)
            if (entry.second.second)
                alive.insert(entry.second.first);
        for (auto& entry : s_Heap.handles)
            if (!entry.second.second && alive.count(entry.second.first) == 0)
                entry.second.first = nullptr;
    };
    return hooks;
}
const ScriptComponentHooks s_ScriptHooks = MakeScriptHooks();

// An instance is registered during static initialisation, so googletest runs SetUp ahead of the
// first test. The framework owns the instance and deletes it.
class UnusedAssetsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The class ID limit is set first, base classes are registered before those derived from
        // them, and the registry is initialised after the last registration. Message tables are
        // built at the end, once the classes and message identifiers are in place.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Corvid::GameObject>();
        RegisterTestClass<Corvid::Component>();
        // Behaviour is registered through its own three callbacks instead of the helper. TearDown
        // calls the same cleanup function directly.
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterTestClass<Transform>();
        RegisterTestClass<AssetBundle>();
        RegisterTestClass<Texture2D>();
        RegisterTestClass<Material>();
        RegisterTestClass<MeshRenderer>();
        RegisterTestClass<MonoBehaviour>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        // Both tables are passed by address, so they are file-scope constants that outlive every
        // test.
        SetManagedWrapperHooks(&s_WrapperHooks);
        SetScriptComponentHooks(&s_ScriptHooks);
    }
    void TearDown() override { Behaviour::CleanupClass(); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new UnusedAssetsEnvironment);

// Attaches a Transform before activation. Each call therefore adds two objects, which matters when
// unloaded objects are counted.
Corvid::GameObject* NewGameObject(const char* name)
{
    Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>(name);
    gameObject->AttachComponent(*NewObject<Transform>());
    gameObject->MakeActive();
    return gameObject;
}

// Compares addresses only and does not read the object, so the pointer may already dangle as long
// as the ID was saved earlier.
bool Alive(const Object* object, InstanceID instanceID)
{
    return LookupInstanceMap(instanceID) == object;
}

// The unloaded count of the printed line; fails when the line is not there.
int RunCollector(bool includeScriptReferences)
{
    // The collector reports on standard output, so the capture has to enclose the call.
    testing::internal::CaptureStdout();
    GarbageCollectSharedAssets(includeScriptReferences);
    const std::string out = testing::internal::GetCapturedStdout();
    std::smatch match;
    // The count may carry a minus sign, so a negative number would reach the caller's comparison
    // instead of failing to match.
    const std::regex line("\nUnloading (-?\\d+) unused Assets to reduce memory usage\\. Loaded Objects now: (\\d+)\\. Operation took [0-9.]+ ms\\.\n");
    // EXPECT is used because ASSERT cannot return from a function with a result. The check below
    // then returns -1 and avoids converting an empty match, which would throw.
    EXPECT_TRUE(std::regex_search(out, match, line)) << out;
    if (match.empty())
        return -1;
    // The second number must agree with the registry's own count of loaded objects; no result list
    // is requested.
    EXPECT_EQ(std::stoi(match[2]), FindAllDerivedObjectPointers(kClassIDObject, nullptr, false));
    return std::stoi(match[1]);
}

class UnusedAssets : public ::testing::Test
{
protected:
    // Earlier tests' leftovers go first, so counts are this test's own.
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        // Passing false also removes objects that only a script wrapper would keep. Its output is
        // captured and dropped.
        GarbageCollectSharedAssets(false);
        testing::internal::GetCapturedStdout();
    }
};

// Covers each way to survive: being in a scene, being referenced from there, carrying the
// don't-unload flag, being a bundle, or sitting in the manager table. Everything else must go in
// one run.
TEST_F(UnusedAssets, KeepsWhatRootsReachAndDeletesTheRest)
{
    Corvid::GameObject* scene = NewGameObject("Scene");
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    scene->AttachComponent(*renderer);
    Material* used = NewObject<Material>("Used");
    Texture2D* usedTexture = NewObject<Texture2D>("UsedTex");
    renderer->m_Material.SetObject(used);
    used->m_Texture.SetObject(usedTexture);
    Material* unused = NewObject<Material>("Unused");
    Texture2D* unusedTexture = NewObject<Texture2D>("UnusedTex");
    unused->m_Texture.SetObject(unusedTexture);
    // A reference to an object that is not loaded is not followed.
    Material* dangling = NewObject<Material>("Dangling");
    dangling->m_Texture = TaggedObjectRef();
    Texture2D* kept = NewObject<Texture2D>("Kept");
    kept->SetObjectFlags(kObjectFlagDontUnload);
    // No flag is set here, since a new AssetBundle already carries the don't-unload flag.
    AssetBundle* bundle = NewObject<AssetBundle>("Bundle");
    Texture2D* manager = NewObject<Texture2D>("Manager");
    // Nothing refers to this texture, so its slot in the manager table is the only thing that
    // keeps it.
    SetManagerByIndex(kManagerCount - 1, manager);
    // Persistent objects are not roots, unlike the scene's. The flag is set on the game object and
    // again on its Transform, and both are unloaded.
    Corvid::GameObject* persistent = NewGameObject("Persistent");
    persistent->SetIsPersistent(true);
    persistent->QueryComponent<Transform>()->SetIsPersistent(true);
    const InstanceID persistentTransform = persistent->QueryComponent<Transform>()->GetInstanceID();

    const InstanceID ids[] = {used->GetInstanceID(), usedTexture->GetInstanceID(), unused->GetInstanceID(), unusedTexture->GetInstanceID(), dangling->GetInstanceID(), persistent->GetInstanceID()};
    // Five are unloaded: the unused material, its texture, the dangling material, the persistent
    // game object and its Transform. The unused pair shows that a reference from an unreachable
    // object keeps nothing.
    EXPECT_EQ(RunCollector(true), 5);

    EXPECT_TRUE(Alive(scene, scene->GetInstanceID()));
    EXPECT_TRUE(Alive(renderer, renderer->GetInstanceID()));
    EXPECT_TRUE(Alive(used, ids[0]));
    EXPECT_TRUE(Alive(usedTexture, ids[1]));
    EXPECT_TRUE(Alive(kept, kept->GetInstanceID()));
    EXPECT_TRUE(Alive(bundle, bundle->GetInstanceID()));
    EXPECT_TRUE(Alive(manager, manager->GetInstanceID()));
    for (InstanceID gone : {ids[2], ids[3], ids[4], ids[5], persistentTransform})
        EXPECT_EQ(LookupInstanceMap(gone), nullptr) << gone;
    // Takes away the texture's only protection, so the next run can unload it.
    SetManagerByIndex(kManagerCount - 1, nullptr);

    // Once the renderer's game object is gone, its material and texture follow
    // (and the former manager, out of the table now).
    DestroyGameObjectLocked(*scene);
    EXPECT_EQ(RunCollector(true), 3);
    EXPECT_EQ(LookupInstanceMap(ids[0]), nullptr);
    EXPECT_EQ(LookupInstanceMap(ids[1]), nullptr);
    // Nothing is left over, so the previous run took the material and its texture together. The
    // flagged texture and the bundle stay loaded.
    EXPECT_EQ(RunCollector(true), 0);
}

// Runs the same heap through both settings: with script references counted, the wrapper held by a
// script saves its texture; without them it does not.
TEST_F(UnusedAssets, ScriptHeldWrappersKeepTheirObjectsOnlyWhenScriptReferencesCount)
{
    auto wrapped = [](const char* name, bool heldByScript) {
        Texture2D* texture = NewObject<Texture2D>(name);
        // The texture's own address serves as its wrapper. The fake heap only compares and stores
        // such pointers, so nothing reads a real managed object through them.
        ScriptingObject* wrapper = reinterpret_cast<ScriptingObject*>(texture);
        texture->SetManagedWrapper(wrapper);
        if (heldByScript)
            s_Heap.heldByScripts.insert(wrapper);
        return texture;
    };
    Texture2D* held = wrapped("Held", true);
    Texture2D* dropped = wrapped("Dropped", false);
    const InstanceID heldID = held->GetInstanceID();
    const InstanceID droppedID = dropped->GetInstanceID();
    const int collections = s_Heap.collections;

    // A strong handle would keep both wrappers alive, so the handles have to be weak during the
    // managed collection. "Dropped" then loses its wrapper and is unloaded, while "Held" survives
    // through heldByScripts.
    EXPECT_EQ(RunCollector(true), 1);
    EXPECT_EQ(s_Heap.collections, collections + 1);
    EXPECT_TRUE(Alive(held, heldID));
    EXPECT_EQ(held->GetManagedWrapper(), reinterpret_cast<ScriptingObject*>(held)) << "the handle is strong again";
    EXPECT_EQ(LookupInstanceMap(droppedID), nullptr);

    // The wrapper is still in heldByScripts, yet its texture is unloaded.
    EXPECT_EQ(RunCollector(false), 1);
    EXPECT_EQ(LookupInstanceMap(heldID), nullptr);
    // The set still holds the address of a deleted texture. If it stayed, a later object at the
    // same address would count as held.
    s_Heap.heldByScripts.clear();
}

// Neither component is attached to a game object, so nothing reaches them. One of them destroys
// itself during its callback, which the collector must survive without touching it again.
TEST_F(UnusedAssets, ScriptComponentsWithoutGameObjectRunTheirDisableCallbacksOnce)
{
    MonoBehaviour* orphan = NewObject<MonoBehaviour>();
    MonoBehaviour* selfDestroying = NewObject<MonoBehaviour>();
    s_Heap.disabled.clear();
    s_Heap.destroyOnDisable = selfDestroying->GetInstanceID();
    const InstanceID orphanID = orphan->GetInstanceID();
    const InstanceID selfID = selfDestroying->GetInstanceID();
    // A local copy, so the shared table stays unchanged. It is registered by address and must be
    // replaced before this test returns.
    ScriptComponentHooks hooks = s_ScriptHooks;
    // Any non-null object will do as the script, so the component returns itself.
    hooks.GetScript = [](Corvid::Component& component) -> Object* { return &component; };
    hooks.HasScriptInstance = [](Corvid::Component&) { return true; };
    SetScriptComponentHooks(&hooks);

    // The count includes the component that destroyed itself in its callback.
    EXPECT_EQ(RunCollector(true), 2);
    SetScriptComponentHooks(&s_ScriptHooks);
    s_Heap.destroyOnDisable = kInstanceIDNone;
    EXPECT_EQ(LookupInstanceMap(orphanID), nullptr);
    EXPECT_EQ(LookupInstanceMap(selfID), nullptr);
    // The order of the callbacks is left open, so both lists are sorted. A repeated callback would
    // still show as an extra entry.
    std::sort(s_Heap.disabled.begin(), s_Heap.disabled.end());
    std::vector<InstanceID> expected = {orphanID, selfID};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s_Heap.disabled, expected);
}
}
