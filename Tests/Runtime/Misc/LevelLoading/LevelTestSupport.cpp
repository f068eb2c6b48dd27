/*
 * Provides the small engine the level tests run on: component and manager classes that can be
 * written to files, stubs for the loader's services and script hooks, a file builder and a
 * fixture. Calls made by the loader end up as strings in one shared event list, which the tests
 * then search or count. A global environment registers the classes once, before the first test,
 * while the fixture gives each test its own folder, persistent manager and set of global managers.
 * The list outlives single tests and is therefore cleared in the fixture's setup as well as after
 * each file is built.
 */
#include "LevelTestSupport.h"
#include <algorithm>
#include <cstdlib>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/LevelLoadingServices.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Support/EngineObjects.h"

using Corvid::GameObject;

namespace LevelTest
{
CORVID_IMPLEMENT_CLASS(MonoBehaviour)
CORVID_IMPLEMENT_TRANSFER(MonoBehaviour)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Renderer)
CORVID_IMPLEMENT_TRANSFER(Renderer)
CORVID_IMPLEMENT_CLASS(MeshRenderer)
CORVID_IMPLEMENT_CLASS(Texture2D)
CORVID_IMPLEMENT_CLASS(NavMeshSettings)
CORVID_IMPLEMENT_CLASS(LightmapSettings)
CORVID_IMPLEMENT_TRANSFER(LightmapSettings)
CORVID_IMPLEMENT_CLASS(PhysicsManager)

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Compares whole strings, so an event that differs only in its mode, level number or active state
// is not counted.
int CountEvents(const std::string& event)
{
    return int(std::count(Events().begin(), Events().end(), event));
}

namespace
{
// A component without a game object is reported as inactive instead of being dereferenced.
std::string ActiveText(Corvid::Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() ? "active" : "inactive";
}

// Records level number, label and state at the time of the call, for example "OnLevelWasLoaded 1
// forest active". The cast holds because the handler is registered for MonoBehaviour alone.
void OnLevelWasLoaded(Object* receiver, int, MessageData& data)
{
    MonoBehaviour& script = *static_cast<MonoBehaviour*>(receiver);
    Events().push_back("OnLevelWasLoaded " + std::to_string(data.GetInt()) + " " + script.m_Label + " " + ActiveText(script));
}

void OnSetLightmapIndex(Object* receiver, int, MessageData& data)
{
    Events().push_back("SetLightmapIndex " + std::to_string(data.GetInt()) + " " + static_cast<MonoBehaviour*>(receiver)->m_Label);
}
}

// Binds the two handlers to the class. The declared argument type must stay an int, since both
// handlers read the message with GetInt.
void MonoBehaviour::InitializeClass()
{
    AddMessageCallback(kClassIDMonoBehaviour, kOnLevelWasLoaded, &OnLevelWasLoaded, kIntMessageArgument);
    AddMessageCallback(kClassIDMonoBehaviour, kSetLightmapIndex, &OnSetLightmapIndex, kIntMessageArgument);
}

// The target is looked up by ID at this moment, so one that was destroyed earlier is simply not
// found and nothing happens. When the target has a callback like this too, the destruction runs on
// as a chain.
void MonoBehaviour::OnWillDestroy()
{
    if (Object* target = LookupInstanceMap(m_DestroyWithMe.GetInstanceID()))
        DestroyObjectImmediate(target, true);
}

// Unlabelled scripts stay silent, which keeps helper components out of the event list.
void MonoBehaviour::OnDeactivate(int mode)
{
    if (!m_Label.empty())
        Events().push_back("deactivate " + m_Label + " mode " + std::to_string(mode));
}

// The same function serves writing and reading, so a field left out here would come back from a
// level file with its default value. The label and script class set by the builders depend on it.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Label, "m_Label");
    transfer.Transfer(m_DestroyWithMe, "m_DestroyWithMe");
    transfer.Transfer(m_ScriptClass, "m_ScriptClass");
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex");
}
CORVID_INSTANTIATE_TRANSFER(Renderer)

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
}

void PhysicsManager::WakeUp(int mode)
{
    Events().push_back("physics wake " + std::to_string(mode));
}

void PhysicsManager::RecreateSimulationScene()
{
    Events().push_back("physics recreate");
}

namespace
{
// The entries are matched to the members of LevelLoadingServices by position. Several share the
// same signature, so swapping two of them would still compile but record the wrong step.
const LevelLoadingServices kServices = {
    [] { Events().push_back("hide keyboard"); },
    [] { Events().push_back("pause video"); },
    [] {},
    [] { Events().push_back("release render textures"); },
    [] { Events().push_back("invalidate device"); },
    [] {
        // Looks for Keeper among the live objects on each call, so the event shows its state at
        // that very moment; with no such object it says "gone".
        GameObject* kept = nullptr;
        std::vector<Object*> gameObjects;
        FindAllDerivedObjectPointers(kClassIDGameObject, &gameObjects, false);
        for (Object* object : gameObjects)
            if (std::string(object->GetName()) == "Keeper")
                kept = static_cast<GameObject*>(object);
        Events().push_back(std::string("flush culler, keeper ") + (kept == nullptr ? "gone" : kept->IsActive() ? "active" : "inactive"));
    },
    [](Object& settings) { return int(static_cast<LightmapSettings&>(settings).m_Lightmaps.size()); },
    [](Object& scene, Object& loaded) {
        std::vector<int32_t>& lightmaps = static_cast<LightmapSettings&>(scene).m_Lightmaps;
        const std::vector<int32_t>& added = static_cast<LightmapSettings&>(loaded).m_Lightmaps;
        // Appending leaves the scene's entries where they were: {1, 2} and {7, 7, 7} become {1, 2,
        // 7, 7, 7}. The two settings must be different objects, as a vector cannot insert a range
        // of its own elements this way.
        lightmaps.insert(lightmaps.end(), added.begin(), added.end());
    },
    [](Object& renderer) { return int(static_cast<Renderer&>(renderer).m_LightmapIndex); },
    [](Object& renderer, int index) { static_cast<Renderer&>(renderer).m_LightmapIndex = index; },
    [] { Events().push_back("particle systems"); },
    [] { Events().push_back("particle emitters"); },
    [] { Events().push_back("pending renderers"); },
    [] { Events().push_back("clear text meshes"); },
    [](int generator, uint32_t seed) { Events().push_back("seed " + std::to_string(generator) + " " + std::to_string(seed)); },
};

// The script of a reporting script is the component itself; its class is named by m_ScriptClass.
ScriptComponentHooks MakeScriptHooks()
{
    ScriptComponentHooks hooks{};
    hooks.GetScript = [](Corvid::Component& component) -> Object* { return &component; };
    hooks.HasScriptInstance = [](Corvid::Component&) { return false; };
    // The component's own address serves as the class handle, and GetClassName casts it back to
    // read m_ScriptClass. The round trip works only for a MonoBehaviour whose Object base lies at
    // the same address.
    hooks.GetScriptClass = [](Object& script) { return reinterpret_cast<ScriptingClass*>(&script); };
    hooks.GetClassName = [](ScriptingClass* klass) { return reinterpret_cast<MonoBehaviour*>(klass)->m_ScriptClass; };
    hooks.RebuildWithoutInstance = [](Corvid::Component&) {};
    hooks.CollectGarbage = [] { Events().push_back("collect managed garbage"); };
    return hooks;
}
const ScriptComponentHooks kScriptHooks = MakeScriptHooks();

// Sets up the class registry once for the whole test program. The static pointer below adds it
// before main runs, and GoogleTest takes ownership of the object.
class LevelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Registration comes first, with base classes ahead of those derived from them, such as
        // Component before Transform and Renderer before MeshRenderer. The registry, message
        // identifiers, manager class IDs and handler tables are then built from it, so a class
        // added later would be missing from them.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<GameObject>();
        RegisterTestClass<Corvid::Component>();
        RegisterTestClass<Transform>();
        // Registered with explicit callbacks so that InitializeClass can add the message handlers
        // before the handler tables are built.
        RegisterClassCallbacks(kClassIDMonoBehaviour, &MonoBehaviour::RegisterClass, &MonoBehaviour::InitializeClass, nullptr);
        RegisterTestClass<Renderer>();
        RegisterTestClass<MeshRenderer>();
        RegisterTestClass<Texture2D>();
        RegisterTestClass<PreloadData>();
        RegisterTestClass<Corvid::Scene>();
        RegisterTestClass<RenderSettings>();
        RegisterTestClass<HaloManager>();
        RegisterTestClass<NavMeshSettings>();
        RegisterTestClass<LightmapSettings>();
        RegisterTestClass<PhysicsManager>();
        RegisterTestClass<TimeManager>();
        RegisterTestClass<DelayedCallManager>();
        RegisterTestClass<BuildSettings>();
        RegisterTestClass<TagManager>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        ResolveManagerClassIDs();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        RegisterDefaultTagsAndLayers();
        InstallGameObjectUtilityServices();
        SetLevelLoadingServices(&kServices);
        SetScriptComponentHooks(&kScriptHooks);
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new LevelEnvironment);
}
}

// Adds a game object that always has a transform, and a script only when a label is given;
// otherwise the returned script is null. Activation comes last, after the components and the
// parent are in place.
SceneObject LevelFileBuilder::AddGameObject(const char* name, bool active, Transform* parent, const char* label)
{
    GameObject* gameObject = Add(NewObject<GameObject>(name));
    Transform* transform = AddComponent<Transform>(*gameObject);
    if (parent != nullptr)
        transform->SetParent(parent);
    LevelTest::MonoBehaviour* script = nullptr;
    if (label != nullptr)
    {
        script = AddComponent<LevelTest::MonoBehaviour>(*gameObject);
        script->m_Label = label;
    }
    if (active)
        gameObject->MakeActive();
    return SceneObject{gameObject, transform, script};
}

// Returns the file as bytes for use as a memory stream, and destroys the source objects just as
// Write does.
SerializedFileWriter::Bytes LevelFileBuilder::Build()
{
    SerializedFileWriter::Bytes bytes = m_Writer.Build();
    DestroyMade();
    return bytes;
}

void LevelFileBuilder::Write(const std::string& path)
{
    // Uses EXPECT so that the objects are destroyed even if the file could not be written.
    EXPECT_TRUE(m_Writer.WriteFile(path));
    DestroyMade();
}

// Removes the source objects, so that whatever a test finds after loading came from the file.
// Pointers to them are invalid from then on. The events are cleared last, because destroying
// labelled scripts can itself record some.
void LevelFileBuilder::DestroyMade()
{
    for (Object* object : m_Made)
        DestroyObjectNow(object);
    m_Made.clear();
    LevelTest::Events().clear();
}

void LevelLoadingTest::SetUp()
{
    // Has to be a writable array, since mkdtemp replaces the X characters in place with the name
    // it chose.
    char folder[] = "/tmp/corvid-levels-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_Folder = folder;
    m_PreviousDirectory = GetCurrentDirectoryPath();
    // File names such as "level0" are relative, so the new folder must be the current directory
    // for the loader to find them. The previous one is remembered for TearDown.
    SetCurrentDirectoryPath(m_Folder);
    m_Manager = new PathNamePersistentManager(2);

    SetManagerByIndex(kManagerTagManager, NewObject<TagManager>());
    SetManagerByIndex(kManagerTimeManager, NewObject<TimeManager>());
    SetManagerByIndex(kManagerDelayedCallManager, NewObject<DelayedCallManager>());
    m_Physics = NewObject<LevelTest::PhysicsManager>();
    SetManagerByIndex(kManagerPhysicsManager, m_Physics);
    BuildSettings* buildSettings = static_cast<BuildSettings*>(CreateObjectOfClass(kClassIDBuildSettings, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // Positions in this list are the level indices: Main is 0, Forest 1 and Town 2. The list is
    // filled before WakeUp, so the object wakes with its levels known.
    buildSettings->levels = {"Assets/Main.scene", "Assets/Forest.scene", "Assets/Town.scene"};
    buildSettings->WakeUp(kWakeUpCreatedByCode);
    SetManagerByIndex(kManagerBuildSettings, buildSettings);
    ResetLevelBookkeeping(-1);
    // TearDown destroys objects without clearing the list, so events of the previous test may
    // still be in it.
    LevelTest::Events().clear();
}

void LevelLoadingTest::TearDown()
{
    // The preload manager goes first, so no operation is left running while the objects are
    // destroyed. The persistent manager follows the objects, and the folder is removed only after
    // the working directory has moved out of it.
    DeletePreloadManager();
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
    for (Object* object : objects)
        DestroyObjectNow(object);
    delete m_Manager;
    SetCurrentDirectoryPath(m_PreviousDirectory);
    RemovePathRecursive(m_Folder);
}

// Returns the first live object with that name, active or not, and null if there is none.
GameObject* LevelLoadingTest::FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    FindAllDerivedObjectPointers(kClassIDGameObject, &gameObjects, false);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return static_cast<GameObject*>(object);
    return nullptr;
}

int LevelLoadingTest::CountGameObjects()
{
    return FindAllDerivedObjectPointers(kClassIDGameObject, nullptr, false);
}

// Runs one update per frame until the operation is done and returns how many were needed, which is
// 0 if it was done already. Progress may stand still between frames but must never drop. The 1 ms
// sleep leaves the loading thread time to work.
int LevelLoadingTest::RunFramesUntilDone(AsyncOperation& operation)
{
    int frames = 0;
    float progress = 0.0F;
    while (!operation.IsDone())
    {
        UpdatePreloading();
        ++frames;
        // Scripts read the progress every frame while the loading thread advances it.
        EXPECT_GE(operation.GetProgress(), progress);
        progress = operation.GetProgress();
        ThreadSleep(0.001);
    }
    return frames;
}
