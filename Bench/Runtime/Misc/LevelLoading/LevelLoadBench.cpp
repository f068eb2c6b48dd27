/*
 * Times two level loads, a blocking first load and an asynchronous load stepped frame by frame,
 * and sets each against two baselines from the same iteration: reading the same files as plain
 * bytes, and building equal objects in code. A folder object, made on first use, prepares the
 * engine and writes the level files from the code-built objects, so the loads and the creation
 * baseline handle the same content. Each benchmark sums load, read and create seconds over its
 * iterations, and the ratios are formed from those sums at the end.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using Corvid::GameObject;

namespace
{
// Game objects with one transform each: 10,000 objects, in chains of ten under roots.
const int kGameObjectCount = 5000;
// Gives 5000 / 10 = 500 roots, each heading a chain ten transforms deep.
const int kChainLength = 10;
// Frames of the asynchronous load are paced as the player's at 60 per second.
const double kFrameSeconds = 1.0 / 60.0;
typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Defaults are applied here because the callers set only the fields that matter to them before
// using or writing the object.
template<class T>
T* Make()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    return object;
}

// The best simple alternative to a load: the same objects made, registered,
// linked and woken by code.
std::vector<Object*> MakeLevelByCode()
{
    std::vector<Object*> made;
    made.reserve(kGameObjectCount * 2);
    Transform* parent = nullptr;
    for (int i = 0; i < kGameObjectCount; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->SetName("Node");
        Transform* transform = Make<Transform>();
        gameObject->AttachComponent(*transform);
        // Indexes 0, 10, 20 and so on stay roots. Index 13 hangs under 12, which hangs under 11,
        // which hangs under root 10.
        if (i % kChainLength != 0)
            transform->SetParent(parent);
        // Set for roots too, so that the next object joins the new chain and not the previous one.
        parent = transform;
        gameObject->MakeActive();
        // The order fixes the file identifiers in WriteLevel: node i lands at positions 2i and 2i
        // + 1, so node 0 gets identifiers 1 and 2.
        made.push_back(gameObject);
        made.push_back(transform);
    }
    return made;
}

void DestroyAll(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        DestroyObjectNow(object);
}

// Pointers are gathered in full before anything is destroyed, so the searches never run over a
// registry that is changing.
void DestroySceneObjects()
{
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDGameObject, &objects, false);
    FindAllDerivedObjectPointers(kClassIDTransform, &objects, false);
    DestroyAll(objects);
}

// The collector and the stream unloading print a line per load.
class QuietStdout
{
public:
    QuietStdout() : m_Saved(dup(STDOUT_FILENO))
    {
        // Text buffered before this point must reach the real output, so it is flushed before the
        // descriptor is redirected.
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // The duplicate on STDOUT_FILENO keeps the device open, so this descriptor is no longer
        // needed.
        close(null);
    }
    ~QuietStdout()
    {
        // Flushed while output still goes to /dev/null. After the dup2 below, text left in the
        // buffer would appear on the real output.
        fflush(stdout);
        dup2(m_Saved, STDOUT_FILENO);
        // One object is made per iteration, so without this a descriptor would leak each time.
        close(m_Saved);
    }

private:
    int m_Saved;
};

// A data folder with "mainData", "level0" and their shared assets, the engine
// set up as start-up leaves it.
struct LevelFolder
{
    std::string folder;
    int64_t levelBytes = 0;
    int64_t assetBytes = 0;

    LevelFolder()
    {
        // The class registrations come first, then the registry and message identifiers, and last
        // the tables built from them. Objects are made only after this block, since Make relies on
        // registered classes.
        RegisterMaximumClassID(kPlayerClassCount);
        for (ClassCallback* registration : {&GameObject::RegisterClass, &Corvid::Component::RegisterClass, &Transform::RegisterClass, &PreloadData::RegisterClass,
                 &TimeManager::RegisterClass, &DelayedCallManager::RegisterClass, &BuildSettings::RegisterClass, &TagManager::RegisterClass})
            registration();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        ResolveManagerClassIDs();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        RegisterDefaultTagsAndLayers();
        InstallGameObjectUtilityServices();

        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a string literal.
        char name[] = "/tmp/corvid-levelbench-XXXXXX";
        folder = mkdtemp(name);
        // The load calls in the benchmarks pass no folder, so the data folder is made current
        // before any of them runs.
        SetCurrentDirectoryPath(folder);
        new PathNamePersistentManager(2);
        WriteLevel("mainData", "sharedassets0.assets");
        WriteLevel("level0", "sharedassets1.assets");
        levelBytes = GetFileSize(folder + "/level0");
        assetBytes = GetFileSize(folder + "/sharedassets1.assets");

        SetManagerByIndex(kManagerTagManager, Make<TagManager>());
        SetManagerByIndex(kManagerTimeManager, Make<TimeManager>());
        SetManagerByIndex(kManagerDelayedCallManager, Make<DelayedCallManager>());
        BuildSettings* buildSettings = Make<BuildSettings>();
        // The benchmark that loads "Slope", the second entry, takes its baselines from "level0"
        // and "sharedassets1.assets".
        buildSettings->levels = {"Assets/Main.scene", "Assets/Slope.scene"};
        buildSettings->WakeUp(kWakeUpCreatedByCode);
        SetManagerByIndex(kManagerBuildSettings, buildSettings);
    }

    // Runs at process exit, as the folder is a function-local static. The preload manager is
    // drained before the files it may be reading are removed.
    ~LevelFolder()
    {
        DrainPreloadManager();
        RemovePathRecursive(folder);
    }

    // Writes the asset file, holding a single PreloadData, and then the level file. The source
    // objects are destroyed after each write, so none of them are left over when a load is timed.
    void WriteLevel(const std::string& levelName, const std::string& assetName)
    {
        SerializedFileWriter assets;
        PreloadData* preload = Make<PreloadData>();
        assets.AddObject(1, *preload);
        assets.WriteFile(folder + "/" + assetName);
        DestroyObjectNow(preload);

        std::vector<Object*> made = MakeLevelByCode();
        SerializedFileWriter level;
        // Identifiers start at 1, so the 10,000 objects take 1 to 10,000.
        for (size_t i = 0; i < made.size(); ++i)
            level.AddObject(int32_t(i + 1), *made[i]);
        level.WriteFile(folder + "/" + levelName);
        DestroyAll(made);
    }

    // Covers opening, allocating and reading both files, with no parsing. The file cache is not
    // flushed, so repeated reads may be served from memory.
    double ReadBytesSeconds(const std::string& levelName, const std::string& assetName)
    {
        const Clock::time_point start = Clock::now();
        for (const std::string& name : {levelName, assetName})
        {
            std::string bytes;
            ReadFileToString(folder + "/" + name, bytes);
            benchmark::DoNotOptimize(bytes.data());
        }
        return SecondsSince(start);
    }

    double CreateByCodeSeconds()
    {
        const Clock::time_point start = Clock::now();
        std::vector<Object*> made = MakeLevelByCode();
        // Taken before DestroyAll, so that only creation is counted.
        const double seconds = SecondsSince(start);
        DestroyAll(made);
        return seconds;
    }

    // Both baselines of one iteration, outside its timing.
    void MeasureBaselines(benchmark::State& state, const std::string& levelName, const std::string& assetName, double& readSeconds, double& createSeconds)
    {
        // The pause keeps the baselines out of the library's time. The load seconds are measured
        // separately by the caller's own clock.
        state.PauseTiming();
        readSeconds += ReadBytesSeconds(levelName, assetName);
        createSeconds += CreateByCodeSeconds();
        state.ResumeTiming();
    }
};

// A function-local static delays the engine set-up until the first benchmark asks for it, and both
// benchmarks then share it.
LevelFolder& Folder()
{
    static LevelFolder folder;
    return folder;
}

// Ratios of totals equal ratios of means, as all three sums cover the same iterations. For
// example, 0.5 s of loading over 10 iterations reports a load_ms of 50, and 0.1 s of reading makes
// x_read 5.
void ReportRatios(benchmark::State& state, double loadSeconds, double readSeconds, double createSeconds)
{
    state.counters["objects"] = kGameObjectCount * 2;
    state.counters["x_read"] = loadSeconds / readSeconds;
    state.counters["x_create"] = loadSeconds / createSeconds;
    state.counters["load_ms"] = 1000.0 * loadSeconds / double(state.iterations());
}

// Start-up's load: "mainData" with its shared assets, the main thread waiting.
void BM_FirstLevelLoad(benchmark::State& state)
{
    LevelFolder& folder = Folder();
    double loadSeconds = 0;
    double readSeconds = 0;
    double createSeconds = 0;
    for (auto _ : state)
    {
        {
            // Lives only in this inner block, so output is restored before the baselines run. The
            // clock starts after the redirection, leaving its cost out of loadSeconds.
            QuietStdout quiet;
            const Clock::time_point start = Clock::now();
            PlayerLoadFirstLevel();
            loadSeconds += SecondsSince(start);
        }
        state.PauseTiming();
        // Removes the loaded objects so that they don't pile up from one iteration to the next.
        DestroySceneObjects();
        state.ResumeTiming();
        folder.MeasureBaselines(state, "mainData", "sharedassets0.assets", readSeconds, createSeconds);
    }
    ReportRatios(state, loadSeconds, readSeconds, createSeconds);
}
// Wall time is reported because the main thread may wait for work done elsewhere, which its own
// processor time would miss.
BENCHMARK(BM_FirstLevelLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A script's asynchronous level change: the loading thread reads, frames integrate.
void BM_ReplacingLoad(benchmark::State& state)
{
    LevelFolder& folder = Folder();
    double loadSeconds = 0;
    double readSeconds = 0;
    double createSeconds = 0;
    double longestStep = 0;
    int frames = 0;
    for (auto _ : state)
    {
        {
            QuietStdout quiet;
            const Clock::time_point start = Clock::now();
            AsyncOperation* operation = LoadLevelAsync("Slope", -1, false, false);
            while (!operation->IsDone())
            {
                // Times the integration step alone. The sleep that fills the frame is not part of
                // longestStep.
                const Clock::time_point step = Clock::now();
                UpdatePreloading();
                const double spent = SecondsSince(step);
                longestStep = std::max(longestStep, spent);
                ++frames;
                // A step of 4 ms sleeps about 12.7 ms to fill the 16.7 ms frame. A step longer
                // than the frame goes straight on to the next.
                if (spent < kFrameSeconds)
                    ThreadSleep(kFrameSeconds - spent);
            }
            // Includes the pacing sleeps, so x_read and x_create here reflect the elapsed time of
            // the change and not only its work.
            loadSeconds += SecondsSince(start);
            // The operation is read by IsDone until the loop ends, so the reference is given up
            // only now. The further update falls outside loadSeconds.
            operation->Release();
            UpdatePreloading();
        }
        folder.MeasureBaselines(state, "level0", "sharedassets1.assets", readSeconds, createSeconds);
    }
    ReportRatios(state, loadSeconds, readSeconds, createSeconds);
    state.counters["frames"] = double(frames) / double(state.iterations());
    // The maximum over all iterations, whereas "frames" is a mean per iteration.
    state.counters["longest_step_ms"] = 1000.0 * longestStep;
}
BENCHMARK(BM_ReplacingLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
}
