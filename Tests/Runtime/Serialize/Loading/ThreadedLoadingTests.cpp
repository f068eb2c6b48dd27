#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Support/DataFileTestFixture.h"

namespace
{
class ThreadedLoadingTest : public DataFileTest
{
protected:
    // Transforms at the given local IDs, each the father of the next.
    std::string WriteTransforms(const std::string& name, const std::vector<int32_t>& localIDs)
    {
        SerializedFileWriter writer;
        std::vector<DataTransform*> transforms;
        for (int32_t localID : localIDs)
        {
            DataTransform* transform = CreateDataObject<DataTransform>();
            transform->m_Position[0] = float(localID);
            if (!transforms.empty())
                transform->m_Father = transforms.back();
            transforms.push_back(transform);
            writer.AddObject(localID, *transform);
        }
        const std::string path = WriteFile(name, writer);
        for (DataTransform* transform : transforms)
            DestroyObjectNow(transform);
        return path;
    }

    // Lets the per-frame integration run: the loading thread waits for it on another thread.
    void IntegrateWhileWaiting(const std::function<void()>& mainThreadFrames)
    {
        std::thread loadingThread([this] { Manager().WaitForIntegration(); });
        mainThreadFrames();
        loadingThread.join();
    }

    static bool IsIntegrated(InstanceID instanceID) { return LookupInstanceMap(instanceID) != nullptr; }
};
}

TEST_F(ThreadedLoadingTest, PreallocatedRangeGivesArithmeticIDsThatDoNotMapBack)
{
    const std::string path = WriteTransforms("level1", {1, 2, 5});
    Manager().ReserveInstanceIDRanges();
    int32_t localIDs[] = {1, 2, 5};
    InstanceID instanceIDs[3] = {};
    ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 3, true, nullptr), 0);
    EXPECT_EQ(std::vector<InstanceID>(instanceIDs, instanceIDs + 3), (std::vector<InstanceID>{10004, 10006, 10012}));
    EXPECT_EQ(Manager().GetHighestInstanceID(), 10012);
    EXPECT_EQ(g_LoadingThreadWakeUps, 3);

    int stream;
    int32_t localID;
    EXPECT_FALSE(Manager().InstanceIDToFileAndLocalID(10004, stream, localID));
    EXPECT_EQ(Manager().PathAndFileIDToInstanceID(PathOf("level2"), 1), 10014);

    // Nothing is in the instance map until the main thread integrates.
    EXPECT_FALSE(IsIntegrated(10006));
    EXPECT_TRUE(Manager().HasThreadedObjectsToIntegrate());
    Manager().IntegrateLoadedObjects();
    DataTransform* last = static_cast<DataTransform*>(LookupInstanceMap(10012));
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->IsPersistent());
    EXPECT_EQ(last->m_Position[0], 5.0F);
    // References inside the file used the same arithmetic.
    EXPECT_EQ(last->m_Father.GetInstanceID(), 10006);
    ASSERT_EQ(WakeUpRecords().size(), 3u);
    EXPECT_EQ(WakeUpRecords()[0].mode, kWakeUpIntegratedFromLoadingThread);
    // Registered under their own class: walks by class find them.
    std::vector<InstanceID> transforms;
    FindAllDerivedObjects(DataTransform::kClassID, &transforms, true);
    EXPECT_EQ(transforms, (std::vector<InstanceID>{10004, 10006, 10012}));
}

TEST_F(ThreadedLoadingTest, AwakeQueueWakesInClassGroupsThenByInstanceID)
{
    const std::pair<ClassID, InstanceID> objects[] = {{kClassIDMonoBehaviour, 20}, {kClassIDTransform, 8}, {kClassIDTexture2D, 30},
        {kClassIDGameObject, 6}, {kClassIDRigidbody, 12}, {kClassIDTexture2D, 24}};
    AwakeFromLoadQueue queue;
    AwakeFromLoadQueue unsorted;
    queue.Reserve(6);
    for (const auto& [classID, instanceID] : objects)
    {
        Object* object = CreateObjectOfClass(classID, instanceID, kMemBaseObject, kCreationModeNormal);
        queue.Add(*object);
        unsorted.Add(*object);
    }

    queue.AwakeAll(kWakeUpIntegratedFromLoadingThread);
    std::vector<InstanceID> order;
    for (const WakeUpRecord& record : WakeUpRecords())
        order.push_back(record.instanceID);
    EXPECT_EQ(order, (std::vector<InstanceID>{24, 30, 12, 6, 8, 20}));

    WakeUpRecords().clear();
    unsorted.AwakeAllUnsorted(kWakeUpIntegratedFromLoadingThread);
    order.clear();
    for (const WakeUpRecord& record : WakeUpRecords())
        order.push_back(record.instanceID);
    EXPECT_EQ(order, (std::vector<InstanceID>{30, 24, 12, 8, 6, 20}));
}

TEST_F(ThreadedLoadingTest, PerFrameIntegrationWaitsForTheLoadingThreadAndKeepsItsBudget)
{
    const std::string path = WriteTransforms("level1", {1, 2, 3, 4});
    ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr), 0);

    // Outside WaitForIntegration nothing is integrated, even when finished.
    Manager().IntegrateThreadedObjectsWithTimeout(1.0F);
    EXPECT_TRUE(WakeUpRecords().empty());

    g_WakeUpDelaySeconds = 0.001;
    IntegrateWhileWaiting([&] {
        // A budget of 0 still integrates the first finished entry, and only that one.
        while (WakeUpRecords().empty())
        {
            Manager().IntegrateThreadedObjectsWithTimeout(0.0F);
            ThreadSleep(0.001);
        }
        EXPECT_EQ(WakeUpRecords().size(), 1u);
        Manager().IntegrateThreadedObjectsWithTimeout(0.0F);
        EXPECT_EQ(WakeUpRecords().size(), 2u);
        Manager().IntegrateThreadedObjectsWithTimeout(10.0F);
        EXPECT_EQ(WakeUpRecords().size(), 4u);
    });
    EXPECT_FALSE(Manager().HasThreadedObjectsToIntegrate());
    const InstanceID first = Manager().PathAndFileIDToInstanceID(path, 1);
    EXPECT_EQ(WakeUpRecords()[0].instanceID, first);
    EXPECT_TRUE(IsIntegrated(first));
    EXPECT_TRUE(static_cast<Object*>(LookupInstanceMap(first))->IsPersistent());
}

// The loading thread asks for integration once it may happen, and goes on as soon as the
// main thread has taken the last entry: a level load does not sleep out the 0.1 s poll.
TEST_F(ThreadedLoadingTest, WaitForIntegrationReturnsAsSoonAsTheLastEntryIsIntegrated)
{
    static std::atomic<int> s_Requests;
    s_Requests = 0;
    for (int round = 1; round <= 3; ++round)
    {
        const std::string path = WriteTransforms("level" + std::to_string(round), {1, 2});
        ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr), 0);
        ASSERT_TRUE(Manager().HasThreadedObjectsToIntegrate()) << "round " << round;
        std::atomic<bool> returned(false);
        std::thread loadingThread([&] {
            Manager().WaitForIntegration([] { ++s_Requests; });
            returned = true;
        });
        while (s_Requests < round)
            std::this_thread::yield();
        // The per-frame integration only tries the lock, and the loading thread may hold it.
        while (Manager().HasThreadedObjectsToIntegrate())
            Manager().IntegrateThreadedObjectsWithTimeout(10.0F);
        const auto integrated = std::chrono::steady_clock::now();
        while (!returned)
            std::this_thread::yield();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - integrated).count(), 0.05) << "round " << round;
        loadingThread.join();
        EXPECT_TRUE(IsIntegrated(Manager().PathAndFileIDToInstanceID(path, 2)));
    }
}

// An object whose loading-thread wake-up loads another: the first entry is
// unfinished while the second is done, so integration stalls on the first.
TEST_F(ThreadedLoadingTest, UnfinishedFirstEntryStallsIntegration)
{
    const std::string path = WriteTransforms("level1", {1, 2});
    const InstanceID first = Manager().PathAndFileIDToInstanceID(path, 1);
    const InstanceID second = Manager().PathAndFileIDToInstanceID(path, 2);

    std::atomic<int> stage{0};
    g_OnLoadingThreadWakeUp = [&](InstanceID instanceID) {
        if (instanceID != first)
            return;
        Manager().LoadObjectThreaded(second);
        stage = 1;
        while (stage != 2)
            ThreadSleep(0.001);
    };
    std::thread loader([&] { Manager().LoadObjectThreaded(first); });
    while (stage != 1)
        ThreadSleep(0.001);

    IntegrateWhileWaiting([&] {
        LogCapture log;
        while (log.Count("Stalling Integration because ThreadAwake for object is not completed") == 0)
        {
            Manager().IntegrateThreadedObjectsWithTimeout(1.0F);
            ThreadSleep(0.001);
        }
        EXPECT_FALSE(IsIntegrated(first));
        EXPECT_FALSE(IsIntegrated(second));
        stage = 2;
        loader.join();
        g_OnLoadingThreadWakeUp = nullptr;
        while (Manager().HasThreadedObjectsToIntegrate())
            Manager().IntegrateThreadedObjectsWithTimeout(1.0F);
    });
    EXPECT_TRUE(IsIntegrated(first));
    EXPECT_TRUE(IsIntegrated(second));
}

TEST_F(ThreadedLoadingTest, SingleLoadsAreReadOnceAndTakenOverByTheMainThread)
{
    const std::string path = WriteTransforms("level1", {1, 2, 3});
    const InstanceID second = Manager().PathAndFileIDToInstanceID(path, 2);
    Object* loaded = nullptr;
    Object* again = nullptr;
    std::thread loader([&] {
        loaded = Manager().LoadObjectThreaded(second);
        again = Manager().LoadObjectThreaded(second);
    });
    loader.join();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(again, loaded);
    EXPECT_EQ(g_LoadingThreadWakeUps, 1);
    EXPECT_TRUE(Manager().IsObjectQueued(second));
    EXPECT_TRUE(Manager().IsObjectAvailable(second));

    // A bulk load skips the ID that is queued already, still counting it, and empties the loading set.
    float shown = 0;
    LoadProgress progress;
    progress.output = &shown;
    ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, &progress), 0);
    EXPECT_EQ(progress.total, 3.0F);
    EXPECT_EQ(shown, 1.0F);
    EXPECT_EQ(g_LoadingThreadWakeUps, 3);

    // The main thread's load on demand takes the queued object over.
    EXPECT_EQ(Manager().LoadObject(second), loaded);
    EXPECT_TRUE(IsIntegrated(second));
    ASSERT_EQ(WakeUpRecords().size(), 1u);
    EXPECT_EQ(WakeUpRecords()[0].mode, kWakeUpIntegratedFromLoadingThread);
    Manager().IntegrateLoadedObjects();
    EXPECT_FALSE(Manager().IsObjectQueued(second));
    EXPECT_EQ(WakeUpRecords().size(), 3u);
}

TEST_F(ThreadedLoadingTest, BulkLoadsLeaveOutWhatIsLoadedAndSkipWhatCannotOpen)
{
    const std::string path = WriteTransforms("level1", {1, 2});
    const InstanceID first = Manager().PathAndFileIDToInstanceID(path, 1);
    ASSERT_NE(Manager().LoadObject(first), nullptr);

    int32_t localIDs[] = {1, 2};
    InstanceID instanceIDs[2] = {};
    ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 2, false, nullptr), 0);
    EXPECT_EQ(instanceIDs[0], 0);
    EXPECT_EQ(instanceIDs[1], Manager().PathAndFileIDToInstanceID(path, 2));
    EXPECT_EQ(Manager().LoadFileCompletelyThreaded(PathOf("missing"), nullptr, nullptr, -1, false, nullptr), 1);

    const InstanceID missing = Manager().PathAndFileIDToInstanceID(PathOf("missing"), 1);
    const InstanceID ids[] = {first, 0, missing, instanceIDs[1]};
    float shown = 0;
    LoadProgress progress;
    progress.output = &shown;
    progress.total = 4;
    Manager().LoadObjectsThreaded(ids, 4, &progress);
    EXPECT_EQ(shown, 1.0F);
    // The second transform is queued once, from the first bulk load.
    Manager().IntegrateLoadedObjects();
    EXPECT_EQ(g_LoadingThreadWakeUps, 1);
    EXPECT_TRUE(IsIntegrated(instanceIDs[1]));
}

// The first transform's loading-thread wake-up loads the second on demand: the
// bulk load passes over it instead of reading and queuing it a second time.
TEST_F(ThreadedLoadingTest, BulkLoadPassesOverAnObjectAWakeUpLoadedOnDemand)
{
    const std::string path = WriteTransforms("level1", {1, 2, 3});
    const InstanceID first = Manager().PathAndFileIDToInstanceID(path, 1);
    const InstanceID second = Manager().PathAndFileIDToInstanceID(path, 2);
    g_OnLoadingThreadWakeUp = [&](InstanceID instanceID) {
        if (instanceID == first)
            Manager().LoadObjectThreaded(second);
    };
    int result = -1;
    std::thread([&] { result = Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr); }).join();
    g_OnLoadingThreadWakeUp = nullptr;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(g_LoadingThreadWakeUps, 3);

    AwakeFromLoadQueue queue;
    Manager().CollectLoadedObjects(queue);
    Manager().AwakeLoadedObjects(queue);
    EXPECT_EQ(WakeUpRecords().size(), 3u);
    EXPECT_TRUE(IsIntegrated(second));
    EXPECT_FALSE(Manager().HasThreadedObjectsToIntegrate());
}

// A worker that missed the object in the instance map just before the main
// thread integrated it gets the integrated object, not a second copy.
TEST_F(ThreadedLoadingTest, SingleLoadAfterIntegrationReturnsTheIntegratedObject)
{
    const std::string path = WriteTransforms("level1", {1});
    const InstanceID id = Manager().PathAndFileIDToInstanceID(path, 1);
    Object* loaded = nullptr;
    std::thread([&] { loaded = Manager().LoadObjectThreaded(id); }).join();
    Manager().IntegrateLoadedObjects();
    ASSERT_TRUE(IsIntegrated(id));

    Object* again = nullptr;
    std::thread([&] { again = Manager().LoadObjectThreaded(id); }).join();
    EXPECT_EQ(again, loaded);
    EXPECT_FALSE(Manager().HasThreadedObjectsToIntegrate());
    EXPECT_EQ(g_LoadingThreadWakeUps, 1);
}

// One stray huge local ID must not use up the instance IDs: the file loads the
// ordinary way, and IDs keep counting from where they were.
TEST_F(ThreadedLoadingTest, HugeLocalIDsInABulkLoadDoNotUseUpTheIDSpace)
{
    const std::string path = WriteTransforms("level1", {1, 1070000000});
    Manager().ReserveInstanceIDRanges();
    ASSERT_EQ(Manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, nullptr), 0);
    Manager().IntegrateLoadedObjects();
    EXPECT_LT(Manager().GetHighestInstanceID(), 20000);
    EXPECT_GT(Manager().PathAndFileIDToInstanceID(PathOf("level2"), 1), 10000);
}

TEST(InstanceIDRemapperTest, StopsHandingOutIDsBeforeTheCounterPassesItsLimit)
{
    LogCapture log;
    InstanceIDRemapper remapper;
    remapper.SetHighestInstanceID(InstanceIDRemapper::kLastInstanceID - 3);
    EXPECT_EQ(remapper.FileAndLocalIDToInstanceID(0, 1), InstanceIDRemapper::kLastInstanceID - 1);
    EXPECT_EQ(remapper.FileAndLocalIDToInstanceID(0, 2), kInstanceIDNone);
    EXPECT_EQ(remapper.FileAndLocalIDToInstanceID(0, 3), kInstanceIDNone);
    // Known places keep their IDs.
    EXPECT_EQ(remapper.FileAndLocalIDToInstanceID(0, 1), InstanceIDRemapper::kLastInstanceID - 1);
    EXPECT_EQ(log.Count("All instance IDs for objects in data files are used up"), 1);
    EXPECT_FALSE(remapper.BeginPreallocatedRange(0, 1));
}

TEST(LoadProgressTest, ShowsScaledShareOfTotal)
{
    float shown = -1;
    LoadProgress progress;
    progress.output = &shown;
    progress.scale = 0.9F;
    progress.total = 4;
    const float expected[] = {0.225F, 0.45F, 0.675F, 0.9F, 0.9F};
    for (float value : expected)
    {
        progress.Add(1);
        EXPECT_FLOAT_EQ(shown, value);
    }
    LoadProgress empty;
    empty.output = &shown;
    empty.Add(1);
    EXPECT_EQ(shown, 1.0F);
}
