/*
 * Exercises level loading end to end, from resolving a level's files to the state left behind by a
 * replacing, additive or first load. A test builds objects in memory, writes them as serialized
 * files into a temporary folder and then starts a load, which the main thread carries on through
 * UpdatePreloading or a blocking wait. The outcome is read from live objects, manager slots, open
 * streams, captured logs and a shared list of event strings that test components and service stubs
 * append to. Writing a file clears that list, so files have to be written before the events of
 * interest happen.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "LevelTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Support/EngineObjects.h"
#include "Support/LogCapture.h"

using Corvid::GameObject;
using LevelTest::CountEvents;
using LevelTest::Events;

namespace
{
// Ends the error that names a level. The resolving test puts a prefix such as "Level 'Nowhere'
// (-1) " in front of it, while the LoadLevelAsync check counts this tail on its own.
const char* const kNotInBuild = "couldn't be loaded because it has not been added to the build settings.\nTo add a level to the build settings use the menu File->Build Settings...";

bool Contains(const std::vector<std::string>& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// An event that never happened yields events.size(), which compares greater than the index of each
// recorded one. An ordering check with EXPECT_LT can therefore pass when the later event is
// missing, so its presence has to be checked separately.
size_t IndexOf(const std::vector<std::string>& events, const std::string& event)
{
    return size_t(std::find(events.begin(), events.end(), event) - events.begin());
}

// The clock counts only processor time used by the calling thread, so a sleeping thread adds
// almost nothing while a spinning one adds its full wall time. Seconds and nanoseconds are joined
// into one value: 1 s and 500000000 ns give 1.5.
double ThreadCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Reads a whole file on the loading thread and keeps its objects waiting for a
// while, as a level load does until its main-thread step collects them.
class ReadAndHoldOperation : public PreloadManagerOperation
{
public:
    explicit ReadAndHoldOperation(std::string path) : m_Path(std::move(path)) {}
    void Perform() override
    {
        // Only reads the file; the objects stay pending until IntegrateMainThread collects them,
        // and the sleep below stretches that gap to 0.3 s.
        GetPersistentManager().LoadFileCompletelyThreaded(m_Path, nullptr, nullptr, -1, false, nullptr);
        ThreadSleep(0.3);
    }
    // Asks for the main-thread step, without which the objects read by Perform would stay waiting.
    bool HasIntegrateMainThread() const override { return true; }
    void IntegrateMainThread() override
    {
        GetPersistentManager().IntegrateLoadedObjects();
        // Set only after integration, so the operation does not count as done while its objects
        // are still pending.
        m_Done = true;
    }

private:
    std::string m_Path;
};

// Supplies two ready-made levels, a load helper and a populated current scene. The numbers in the
// file names follow the build settings list made by the base fixture: Forest is entry 1 and lives
// in "level0", Town is entry 2 and lives in "level1".
class LevelLoading : public LevelLoadingTest
{
protected:
    // "level0" (index 1): a root with a child, a scripted object, a scene manager;
    // its shared assets list one texture.
    void WriteForest()
    {
        LevelFileBuilder assets;
        LevelTest::Texture2D* texture = assets.Add(NewObject<LevelTest::Texture2D>("ForestTexture"));
        PreloadData* preload = NewObject<PreloadData>();
        // The texture is referenced from nowhere else in these files, so it is the preload list
        // that ties it to the level.
        preload->m_Assets.push_back(texture);
        assets.Add(preload);
        // PreloadData goes first: local ID 1.
        LevelFileBuilder ordered;
        ordered.Add(preload);
        ordered.Add(texture);
        ordered.Write(PathOf("sharedassets1.assets"));

        LevelFileBuilder level;
        SceneObject root = level.AddGameObject("ForestRoot", true, nullptr, "forest");
        level.AddGameObject("ForestChild", true, root.transform);
        level.Add(NewObject<Corvid::Scene>());
        level.Add(NewObject<LevelTest::RenderSettings>());
        level.Write(PathOf("level0"));
    }

    // "level1" (index 2): one object, managers, and a lightmapped renderer each with index 0, 1 and 255.
    void WriteTown(int lightmaps)
    {
        LevelFileBuilder level;
        SceneObject town = level.AddGameObject("Town", true, nullptr, "town");
        // The script hooks report this string as the component's class name. It is transferred
        // with the component, so it is still there after loading, when the additive test expects
        // this object to get the SetLightmapIndex message.
        town.script->m_ScriptClass = "Terrain";
        for (int index : {0, 1, 255})
        {
            SceneObject lit = level.AddGameObject(("Lit" + std::to_string(index)).c_str());
            level.AddComponent<LevelTest::MeshRenderer>(*lit.gameObject)->m_LightmapIndex = index;
        }
        LevelTest::LightmapSettings* settings = level.Add(NewObject<LevelTest::LightmapSettings>());
        // The value 7 marks entries that came from the file: a count of 3 gives {7, 7, 7}, and 0
        // gives an empty list.
        settings->m_Lightmaps.assign(size_t(lightmaps), 7);
        level.Add(NewObject<LevelTest::RenderSettings>());
        level.Write(PathOf("level1"));
    }

    // Starts a load and, when it must complete in the next frame, runs exactly one
    // UpdatePreloading and expects it to be finished. A null result is reported with EXPECT and
    // then guarded by hand, because ASSERT macros need a function returning void. The caller gets
    // the operation and has to Release it.
    AsyncOperation* Load(const std::string& name, int index, bool additive, bool mustCompleteNextFrame = true)
    {
        AsyncOperation* operation = LoadLevelAsync(name, index, additive, mustCompleteNextFrame);
        EXPECT_NE(operation, nullptr);
        if (operation != nullptr && mustCompleteNextFrame)
        {
            UpdatePreloading();
            EXPECT_TRUE(operation->IsDone());
        }
        return operation;
    }

    // The current scene: a kept object (active, with a component and a child),
    // a kept inactive one, and an object of the old level.
    void MakeScene(SceneObject& keeper, GameObject*& sleeper, GameObject*& old)
    {
        // Components are attached before MakeActive, so the object becomes active with its full
        // set. The labels matter too: a script without one records no deactivation.
        keeper.gameObject = NewObject<GameObject>("Keeper");
        keeper.transform = NewObject<Transform>();
        keeper.gameObject->AttachComponent(*keeper.transform);
        keeper.script = NewObject<LevelTest::MonoBehaviour>();
        keeper.script->m_Label = "keeper";
        keeper.gameObject->AttachComponent(*keeper.script);
        keeper.gameObject->MakeActive();
        GameObject* child = NewObject<GameObject>("KeeperChild");
        Transform* childTransform = NewObject<Transform>();
        child->AttachComponent(*childTransform);
        LevelTest::MonoBehaviour* childScript = NewObject<LevelTest::MonoBehaviour>();
        childScript->m_Label = "keeperChild";
        child->AttachComponent(*childScript);
        child->MakeActive();
        // The child is never marked itself. It survives a replacing load only because its parent
        // is kept, which is what the tests check through the keeperChild events.
        childTransform->SetParent(keeper.transform);

        // Never made active, so it shows whether a load wrongly activates kept objects that were
        // inactive before.
        sleeper = NewObject<GameObject>("Sleeper");
        sleeper->AttachComponent(*NewObject<Transform>());
        old = NewObject<GameObject>("Old");
        old->AttachComponent(*NewObject<Transform>());
        old->MakeActive();
        MarkDontDestroyOnLoad(keeper.gameObject);
        MarkDontDestroyOnLoad(sleeper);
    }
};
}

// Replaces a scene over several frames and checks three things in turn: the order and number of
// the side effects, the state of the kept objects, and the disappearance of the old scene with its
// manager and files.
TEST_F(LevelLoading, ReplacingKeepsMarkedObjectsInactiveDuringTheLoadAndActiveWhenItArrives)
{
    WriteForest();
    SceneObject keeper;
    GameObject* sleeper;
    GameObject* old;
    MakeScene(keeper, sleeper, old);
    // IDs are saved up front because the pointers dangle once the load has destroyed the objects;
    // a lookup by ID then gives null instead.
    const InstanceID oldID = old->GetInstanceID();
    Corvid::Scene* oldScene = NewObject<Corvid::Scene>();
    SetManagerByIndex(kManagerScene, oldScene);
    const InstanceID oldSceneID = oldScene->GetInstanceID();
    // Gets the shared assets file open before the load, so that the closing check at the end of
    // the test shows the load letting go of a file that was open beforehand.
    ASSERT_TRUE(m_Manager->GetSerializedFile("sharedassets1.assets") != nullptr);
    // Drops whatever the setup recorded, so the exact counts below cover the load alone.
    Events().clear();

    // Completion in the next frame is not demanded here, so the frame loop has to carry the load
    // to its end and can watch the progress on the way.
    AsyncOperation* operation = LoadLevelAsync("Forest", -1, false, false);
    ASSERT_NE(operation, nullptr);
    const int frames = RunFramesUntilDone(*operation);
    EXPECT_GE(frames, 1);
    EXPECT_EQ(operation->GetProgress(), 1.0F);
    operation->Release();

    const std::vector<std::string> events = Events();
    EXPECT_TRUE(Contains(events, "deactivate keeper mode 1"));
    EXPECT_TRUE(Contains(events, "deactivate keeperChild mode 1"));
    // The culler stub looks at Keeper at the moment it is called, which proves that the object was
    // inactive in the middle of the load and not merely at some point before it.
    EXPECT_TRUE(Contains(events, "flush culler, keeper inactive"));
    EXPECT_TRUE(Contains(events, "OnLevelWasLoaded 1 keeper active"));
    EXPECT_TRUE(Contains(events, "OnLevelWasLoaded 1 keeperChild active"));
    EXPECT_TRUE(Contains(events, "OnLevelWasLoaded 1 forest active"));
    EXPECT_EQ(CountEvents("collect managed garbage"), 2) << "once for the collector's marks, once after it";
    // Each step has to happen exactly once; a count of 2 would mean that the load repeated it, and
    // 0 that it was skipped.
    for (const char* step : {"hide keyboard", "pause video", "physics recreate", "clear text meshes", "release render textures", "invalidate device", "particle systems", "particle emitters", "pending renderers", "physics wake 0"})
        EXPECT_EQ(CountEvents(step), 1) << step;
    // Both events are known to be present from the checks above, so the comparison is about their
    // order: physics is rebuilt before scripts hear of the new level.
    EXPECT_LT(IndexOf(events, "physics recreate"), IndexOf(events, "OnLevelWasLoaded 1 forest active"));
    // Generator n is seeded with n + 1, so generator 0 gets 1 and generator 4 gets 5.
    for (int generator = 0; generator < 5; ++generator)
        EXPECT_TRUE(Contains(events, "seed " + std::to_string(generator) + " " + std::to_string(generator + 1)));

    // The kept objects with their components and child; the inactive one stays inactive.
    ASSERT_EQ(FindGameObject("Keeper"), keeper.gameObject);
    EXPECT_TRUE(keeper.gameObject->IsActive());
    EXPECT_EQ(LookupInstanceMap(keeper.script->GetInstanceID()), keeper.script);
    ASSERT_EQ(keeper.transform->GetChildrenCount(), 1);
    EXPECT_STREQ(keeper.transform->GetChild(0)->GetGameObject().GetName(), "KeeperChild");
    EXPECT_EQ(FindGameObject("Sleeper"), sleeper);
    EXPECT_FALSE(sleeper->IsActive());
    EXPECT_EQ(keeper.gameObject->GetObjectFlags() & kObjectFlagDontUnload, 0) << "the keep flag is only set during the load";

    // The old scene and its level manager are gone; the new level and its managers are in.
    EXPECT_EQ(LookupInstanceMap(oldID), nullptr);
    EXPECT_EQ(LookupInstanceMap(oldSceneID), nullptr);
    GameObject* root = FindGameObject("ForestRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsActive());
    ASSERT_NE(FindGameObject("ForestChild"), nullptr);
    Object* scene = GetManagerPtrByIndex(kManagerScene);
    ASSERT_NE(scene, nullptr);
    // The sign of an ID tells the origin apart: objects read from a file have positive IDs, those
    // made in code negative ones.
    EXPECT_GT(scene->GetInstanceID(), 0) << "from the level file";
    ASSERT_NE(GetManagerPtrByIndex(kManagerRenderSettings), nullptr);
    EXPECT_LT(GetManagerPtrByIndex(kManagerHaloManager)->GetInstanceID(), 0) << "not in the file: made in code";
    EXPECT_EQ(GetLoadedLevel(), 1);
    EXPECT_EQ(GetLoadedLevelName(), "Forest");
    EXPECT_NEAR(GetTimeManager().GetTimeSinceLevelLoad(), 0.0, 1e-9);

    // Files left without loaded objects were let go: the level's own file and the old shared assets.
    EXPECT_FALSE(m_Manager->IsStreamLoaded("level0"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("sharedassets1.assets"));
}

// The old scene's destroy callbacks remove objects the load still has on its lists. If Old goes
// first, it takes Keeper along, and OtherOld later finds nothing under Old's ID. If OtherOld goes
// first, it destroys Old from inside its own callback, and Old in turn destroys Keeper. Either way
// the load has to skip the vanished objects and finish, leaving Sleeper alone.
TEST_F(LevelLoading, KeptObjectDestroyedByTheOldScenesDestroyCallbackIsSkippedAfterwards)
{
    WriteForest();
    SceneObject keeper;
    GameObject* sleeper;
    GameObject* old;
    MakeScene(keeper, sleeper, old);
    const InstanceID keeperID = keeper.gameObject->GetInstanceID();
    LevelTest::MonoBehaviour* destroyer = NewObject<LevelTest::MonoBehaviour>();
    destroyer->m_DestroyWithMe = PPtr<Object>(keeper.gameObject);
    old->AttachComponent(*destroyer);
    // Another root of the old scene whose destroy callback takes the first with it, or the other way round.
    GameObject* other = NewObject<GameObject>("OtherOld");
    other->AttachComponent(*NewObject<Transform>());
    LevelTest::MonoBehaviour* otherDestroyer = NewObject<LevelTest::MonoBehaviour>();
    otherDestroyer->m_DestroyWithMe = PPtr<Object>(old);
    other->AttachComponent(*otherDestroyer);
    other->MakeActive();

    AsyncOperation* operation = Load("Forest", -1, false);
    operation->Release();
    EXPECT_EQ(FindGameObject("Old"), nullptr);
    EXPECT_EQ(FindGameObject("OtherOld"), nullptr);
    EXPECT_EQ(LookupInstanceMap(keeperID), nullptr);
    EXPECT_EQ(FindGameObject("KeeperChild"), nullptr);
    EXPECT_EQ(CountEvents("OnLevelWasLoaded 1 forest active"), 1);
    EXPECT_EQ(FindGameObject("Sleeper"), sleeper);
}

// An added level brings its lightmaps into the scene's list, so its renderers must move past the
// entries already there. With two entries present, index 0 becomes 2 and index 1 becomes 3, while
// 255 is left as it is.
TEST_F(LevelLoading, AdditiveLoadShiftsLightmapsAndLeavesTheSceneAndLevelIndex)
{
    WriteTown(3);
    // Pretends that level 1 is loaded, so the check after the load can tell an untouched index
    // from one overwritten with Town's 2.
    ResetLevelBookkeeping(1);
    LevelTest::LightmapSettings* sceneLightmaps = NewObject<LevelTest::LightmapSettings>();
    sceneLightmaps->m_Lightmaps = {1, 2};
    SetManagerByIndex(kManagerLightmapSettings, sceneLightmaps);
    LevelTest::RenderSettings* renderSettings = NewObject<LevelTest::RenderSettings>();
    SetManagerByIndex(kManagerRenderSettings, renderSettings);
    GameObject* present = NewObject<GameObject>("Present");
    present->MakeActive();

    AsyncOperation* operation = Load("Town", -1, true);
    operation->Release();

    EXPECT_EQ(GetLoadedLevel(), 1);
    EXPECT_EQ(FindGameObject("Present"), present);
    EXPECT_EQ(CountEvents("OnLevelWasLoaded 2 town active"), 0);
    // The message carries the offset, which is the scene's lightmap count of 2 before the new
    // entries are appended.
    EXPECT_EQ(CountEvents("SetLightmapIndex 2 town"), 1);
    const std::pair<const char*, int> lit[] = {{"Lit0", 2}, {"Lit1", 3}, {"Lit255", 255}};
    for (auto [name, expected] : lit)
    {
        GameObject* gameObject = FindGameObject(name);
        ASSERT_NE(gameObject, nullptr) << name;
        EXPECT_EQ(gameObject->QueryComponent<LevelTest::MeshRenderer>()->m_LightmapIndex, expected) << name;
    }
    // The scene's own entries keep their positions and the three from the file follow, so existing
    // renderers stay valid without a shift.
    EXPECT_EQ(sceneLightmaps->m_Lightmaps, (std::vector<int32_t>{1, 2, 7, 7, 7}));
    EXPECT_EQ(GetManagerPtrByIndex(kManagerLightmapSettings), sceneLightmaps);
    EXPECT_EQ(GetManagerPtrByIndex(kManagerRenderSettings), renderSettings);
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDLightmapSettings, nullptr, false), 1) << "the loaded settings are destroyed";
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDRenderSettings, nullptr, false), 1) << "only the lightmaps come with an added level";
}

// Covers the ways a level can be named: by build settings name, by index with an empty name, or by
// the name of a streamed archive held in memory. It also checks what the caller gets when none of
// them works.
TEST_F(LevelLoading, LevelsResolveByNameIndexOrStreamedArchive)
{
    WriteForest();
    LevelFileBuilder streamed;
    streamed.AddGameObject("Bonus");
    SerializedFileWriter::Bytes bytes = streamed.Build();
    // The stream is handed over as an array of blocks, here a single one that holds the whole
    // file. The bytes stay in scope until the test ends, past the load that reads them.
    uint8_t* blocks[] = {bytes.data()};
    ASSERT_TRUE(m_Manager->LoadMemoryStream("BuildPlayer-Bonus", blocks, 0, uint32_t(bytes.size())));

    struct Case
    {
        const char* name;
        int index;
        bool found;
        const char* levelPath;
        const char* assetPath;
        int levelIndex;
        const char* error;
    };
    // "forest" in lower case still finds Forest. Entry 1 maps to "level0", one lower than its
    // index, while its shared assets keep the number 1. Town is known to the settings, but its
    // file was never written in this test, so it fails, and its message shows the index 2 found by
    // name instead of the -1 passed in.
    const Case cases[] = {
        {"forest", -1, true, "level0", "sharedassets1.assets", 1, nullptr},
        {"", 1, true, "level0", "sharedassets1.assets", 1, nullptr},
        {"Bonus", -1, true, "BuildPlayer-Bonus", "BuildPlayer-Bonus.sharedAssets", -1, nullptr},
        {"Nowhere", -1, false, "", "", -1, "Level 'Nowhere' (-1) "},
        {"", 7, false, "", "", -1, "Level '' (7) "},
        {"Town", -1, false, "", "", -1, "Level 'Town' (2) "},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the messages of earlier failures out of the count.
        LogCapture log;
        // The outputs start with values that no case expects, so a failed lookup must overwrite
        // them with empty paths and -1 rather than leave them alone.
        std::string levelPath = "stale";
        std::string assetPath = "stale";
        int levelIndex = 99;
        EXPECT_EQ(GetLevelPathAndAssetPath(c.name, c.index, levelPath, assetPath, levelIndex), c.found) << c.name << c.index;
        EXPECT_EQ(levelPath, c.levelPath) << c.name << c.index;
        EXPECT_EQ(assetPath, c.assetPath) << c.name << c.index;
        EXPECT_EQ(levelIndex, c.levelIndex) << c.name << c.index;
        if (c.error != nullptr)
            EXPECT_EQ(log.Count(std::string(c.error) + kNotInBuild), 1) << c.name << c.index;
        else
            EXPECT_TRUE(log.Entries().empty()) << c.name << c.index;
    }

    {
        LogCapture log;
        EXPECT_EQ(LoadLevelAsync("Nowhere", -1, false, true), nullptr);
        EXPECT_EQ(log.Count(kNotInBuild), 1);
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued()) << "nothing queued";
    }

    // The fixture starts at -1, the very value expected after a streamed level. Moving to 1 first
    // makes the check below prove that the load changed it.
    ResetLevelBookkeeping(1);
    AsyncOperation* operation = Load("Bonus", -1, false);
    operation->Release();
    EXPECT_EQ(GetLoadedLevel(), -1);
    EXPECT_NE(FindGameObject("Bonus"), nullptr);
    EXPECT_TRUE(m_Manager->HasMemoryStream("BuildPlayer-Bonus")) << "a memory stream stays open";
}

// Passes in the ID of a texture and one of two live scenes. The texture is logged as not being a
// manager, the second scene as a duplicate, and the slots for which nothing is live are filled
// with objects made in code.
TEST_F(LevelLoading, LevelManagersComeFromLiveOnesOrAreMadeInCode)
{
    Corvid::Scene* first = NewObject<Corvid::Scene>();
    Corvid::Scene* second = NewObject<Corvid::Scene>();
    LevelTest::Texture2D* notAManager = NewObject<LevelTest::Texture2D>();
    // Among duplicates the lowest instance ID wins, whichever was created or listed first.
    // Comparing the IDs here keeps the test independent of the order in which they are handed out.
    Object* firstByID = first->GetInstanceID() < second->GetInstanceID() ? static_cast<Object*>(first) : second;
    LogCapture log;
    FindAndSetLevelManagers({notAManager->GetInstanceID(), first->GetInstanceID()});

    EXPECT_EQ(log.Count("manager == NULL"), 1);
    EXPECT_EQ(log.Count("Multiple managers are loaded of type: Scene"), 1);
    EXPECT_EQ(GetManagerPtrByIndex(kManagerScene), firstByID);
    for (int index : {kManagerRenderSettings, kManagerHaloManager, kManagerLightmapSettings, kManagerNavMeshSettings})
    {
        Object* made = GetManagerPtrByIndex(index);
        ASSERT_NE(made, nullptr) << index;
        EXPECT_STREQ(made->GetName(), GetManagerClassName(index));
        EXPECT_LT(made->GetInstanceID(), 0);
    }
    EXPECT_EQ(GetManagerPtrByIndex(kManagerPhysicsManager), m_Physics) << "live global managers keep their slots";
    // LevelEnvironment registers no such class, so its slot cannot be filled even by creating an
    // object.
    EXPECT_EQ(GetManagerPtrByIndex(kManagerPlayerSettings), nullptr) << "a class this program does not register has no slot";
}

// The first level comes from "mainData" and "sharedassets0.assets", and PlayerLoadFirstLevel
// finishes it before returning, with no frames run in between.
TEST_F(LevelLoading, FirstLevelLoadsMainDataWithItsSharedAssetsThenTimeStartsOver)
{
    LevelFileBuilder assets;
    PreloadData* preload = assets.Add(NewObject<PreloadData>());
    preload->m_Assets.push_back(assets.Add(NewObject<LevelTest::Texture2D>("Snow")));
    assets.Write(PathOf("sharedassets0.assets"));
    LevelFileBuilder mainData;
    // Puts a global manager into the level file on purpose. Reading it would add a second
    // TimeManager next to the live one, which the count further down would reveal.
    mainData.Add(NewObject<TimeManager>());
    mainData.AddGameObject("Start", true, nullptr, "start");
    LevelTest::LightmapSettings* lightmaps = mainData.Add(NewObject<LevelTest::LightmapSettings>());
    lightmaps->m_Lightmaps = {4};
    mainData.Write(PathOf("mainData"));

    TimeManager& time = GetTimeManager();
    time.SetTime(5.0);
    // Counted only after both files are written, since writing destroys the objects made for them
    // and the file's own TimeManager would otherwise be included.
    const int timeManagers = FindAllDerivedObjectPointers(kClassIDTimeManager, nullptr, false);
    PlayerLoadFirstLevel();

    EXPECT_EQ(GetLoadedLevel(), 0);
    EXPECT_EQ(time.GetCurTime(), 0.0);
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDTimeManager, nullptr, false), timeManagers) << "global managers in the file are not read again";
    GameObject* start = FindGameObject("Start");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->IsActive());
    LevelTest::LightmapSettings* slot = static_cast<LevelTest::LightmapSettings*>(GetManagerPtrByIndex(kManagerLightmapSettings));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_Lightmaps, (std::vector<int32_t>{4}));
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDLightmapSettings, nullptr, false), 1) << "the one made in code first went";
    EXPECT_EQ(FindAllDerivedObjectPointers(kClassIDTexture2D, nullptr, false), 1) << "the preload list was read";
    // Unlike a later replacing load, the first one sends no OnLevelWasLoaded to its scripts.
    EXPECT_EQ(CountEvents("OnLevelWasLoaded 0 start active"), 0);
    EXPECT_EQ(CountEvents("physics wake 0"), 1);
    EXPECT_FALSE(m_Manager->IsStreamLoaded("mainData"));
}

TEST_F(LevelLoading, ALevelWithSharedAssetsToReadLoadsWithoutSleepingOutThePolls)
{
    WriteForest();
    // The measured span covers queueing, reading on the loading thread and the single update
    // inside Load. Its limit of 0.09 s lies just under one 0.1 s poll, so sleeping through even
    // one poll fails the test.
    const auto started = std::chrono::steady_clock::now();
    AsyncOperation* operation = Load("Forest", -1, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    operation->Release();
    ASSERT_NE(FindGameObject("ForestRoot"), nullptr);
    // The loading thread waits for the shared assets to be integrated first: the main
    // thread is woken to do it, and the loading thread as soon as it is done, not at
    // the next 0.1 s poll (which alone would take longer than the whole load here).
#ifndef CORVID_TSAN
    EXPECT_LT(seconds, 0.09);
#else
    (void)seconds;
#endif
}

TEST_F(LevelLoading, MissingSharedAssetsOrACorruptLevelFileNeverStopTheLoad)
{
    WriteForest();
    // The build settings still list Forest and "level0" still exists, so the level resolves and
    // only its shared assets are absent.
    RemovePathRecursive(PathOf("sharedassets1.assets"));
    AsyncOperation* operation = Load("Forest", -1, false);
    operation->Release();
    EXPECT_NE(FindGameObject("ForestRoot"), nullptr);
    EXPECT_EQ(GetLoadedLevel(), 1);

    // A sound header over metadata that does not read.
    WriteTown(0);
    std::string bytes;
    ASSERT_TRUE(ReadFileToString(PathOf("level1"), bytes));
    // Keeps the first 20 bytes and overwrites at most the next 40, stopping earlier if the file is
    // shorter.
    for (size_t i = 20; i < 60 && i < bytes.size(); ++i)
        bytes[i] = 'x';
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), PathOf("level1")));
    LogCapture log;
    operation = Load("Town", -1, false);
    operation->Release();
    EXPECT_FALSE(log.Entries().empty()) << "the reader says what is wrong with the file";
    // The level index moves on to Town even though nothing could be read from its file.
    EXPECT_EQ(GetLoadedLevel(), 2);
    EXPECT_EQ(FindGameObject("ForestRoot"), nullptr) << "the replaced scene is gone all the same";
}

TEST_F(LevelLoading, UnloadUnusedAssetsOperationRunsTheCollectorOnTheMainThread)
{
    // Nothing refers to this texture, so it is the one asset the collector should find, matching
    // the "1" in the expected output.
    LevelTest::Texture2D* unused = NewObject<LevelTest::Texture2D>();
    const InstanceID unusedID = unused->GetInstanceID();
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::UnloadUnusedAssets();
    // Capturing begins before the wait, because the main-thread step that prints the line runs
    // inside it.
    testing::internal::CaptureStdout();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0F);
    EXPECT_EQ(LookupInstanceMap(unusedID), nullptr);
    EXPECT_NE(out.find("Unloading 1 unused Assets"), std::string::npos) << out;
    operation->Release();
}

// Waits for an operation that leaves its objects pending for 0.3 s and measures the processor time
// this thread spends meanwhile. Wall time would not tell sleeping from polling, as both last
// equally long.
TEST_F(LevelLoading, MainThreadSleepsWhileReadObjectsWaitForTheLevelStep)
{
    WriteForest();
    ReadAndHoldOperation* operation = new ReadAndHoldOperation(PathOf("sharedassets1.assets"));
    GetPreloadManager().AddToQueue(operation);
    // The test gives up its reference right after queueing and does not touch the operation again;
    // the result is checked through the persistent manager instead.
    operation->Release();
    const double started = ThreadCpuSeconds();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Polling the waiting entries would burn the whole 0.3 s hold and fight the loading thread for its locks.
    EXPECT_LT(ThreadCpuSeconds() - started, 0.1);
    EXPECT_FALSE(GetPersistentManager().HasThreadedObjectsToIntegrate());
}
