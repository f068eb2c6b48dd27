/*
 * Drives the preload manager through its queue, its loading thread and the steps made on the main
 * thread. Test operations write "perform" and "integrate" entries to a shared journal, and their
 * coroutine callbacks write "resume" and "cleanup", so a test can compare what ran and in which
 * order. The test's own thread plays the main thread by calling the update methods. The manager
 * holds its own reference to a queued operation, so a test gives up the one it got from new, at
 * once or after its last look at the operation. The journal is declared before the manager because
 * operations still write to it while they are being destroyed.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Support/EngineObjects.h"

namespace
{
// Stands in for the script component whose coroutine waits.
class MonoBehaviour : public Object
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Object, kClassIDMonoBehaviour)
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Object(label, mode) {}
};
}
CORVID_IMPLEMENT_CLASS(MonoBehaviour)

namespace
{
// Prepares the class registry once, before the first test runs, because the tests create
// MonoBehaviour objects. Google Test owns the environment after it is added.
class PreloadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The order matters: the highest class ID and the test class have to be known before the
        // registry is initialised.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<MonoBehaviour>();
        InitializeClassRegistry();
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new PreloadEnvironment);

// What the operations and their coroutines did, from either thread.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> events;
    // Atomic because an operation is destroyed on whichever thread drops the last reference, and
    // the destructor doesn't take the mutex.
    std::atomic<int> deleted{0};

    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Returns a copy, so a caller can walk or edit the entries while the loading thread adds more.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    int Count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(events.begin(), events.end(), event));
    }
};

// An operation whose priority, blocking behaviour and main-thread part are chosen by the test.
// Without a main-thread part it is done at the end of Perform; with one it is done only after
// IntegrateMainThread.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(Journal& journal, std::string name, int priority = 0, bool mustCompleteNextFrame = false, bool mainThreadPart = false)
        : m_Journal(journal), m_Name(std::move(name)), m_MustComplete(mustCompleteNextFrame), m_MainThreadPart(mainThreadPart)
    {
        SetPriority(priority);
    }
    ~TestOperation() override { ++m_Journal.deleted; }

    void Perform() override
    {
        while (m_Hold)
            ThreadSleep(0.001);
        // Logged after the hold is lifted, so a "perform" entry means that the operation got past
        // it. It also comes before m_Done, so a test that sees the operation done finds the entry.
        m_Journal.Add("perform " + m_Name);
        if (!m_MainThreadPart)
            m_Done = true;
    }
    void IntegrateMainThread() override
    {
        m_Journal.Add("integrate " + m_Name);
        m_Done = true;
    }
    bool HasIntegrateMainThread() const override { return m_MainThreadPart; }
    bool MustCompleteNextFrame() const override { return m_MustComplete; }

    // While held, Perform waits on the loading thread.
    std::atomic<bool> m_Hold{false};

private:
    Journal& m_Journal;
    std::string m_Name;
    bool m_MustComplete;
    bool m_MainThreadPart;
};

// Passed to the callbacks as their untyped user data. The test owns it and must keep it alive
// until cleanup has run.
struct CoroutineRecord
{
    Journal* journal;
    std::string name;
};

void ResumeCoroutine(Object* behaviour, void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    record->journal->Add("resume " + record->name);
}

// Only logs. The record lives on the test's stack or in its vector, so there is nothing to free
// here.
void CleanupCoroutine(void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    record->journal->Add("cleanup " + record->name);
}

// The extra step is needed because an operation can count as finished while its callback has still
// to run; that step delivers it on the calling thread.
void RunUntilIdle(PreloadManager& manager)
{
    manager.WaitForAllAsyncOperationsToComplete();
    manager.UpdatePreloadingSingleStep();
}

std::vector<std::string> Performed(Journal& journal)
{
    std::vector<std::string> performed;
    // Finding the prefix at position 0 is a starts-with test, and the prefix has 8 characters, so
    // "perform b5" gives "b5".
    for (const std::string& event : journal.Events())
        if (event.rfind("perform ", 0) == 0)
            performed.push_back(event.substr(8));
    return performed;
}
}

TEST(PreloadManager, RunsHigherPriorityFirstAndEqualPrioritiesInQueueOrder)
{
    Journal journal;
    PreloadManager manager;
    // Queued before the thread starts, so it chooses among all four.
    for (auto [name, priority] : std::vector<std::pair<const char*, int>>{{"a0", 0}, {"b5", 5}, {"c0", 0}, {"d5", 5}})
    {
        TestOperation* operation = new TestOperation(journal, name, priority);
        manager.AddToQueue(operation);
        // Drops the reference from new. The manager's is then the last one, which is why the count
        // of deleted operations can reach 4 at the end.
        operation->Release();
    }
    RunUntilIdle(manager);
    EXPECT_EQ(Performed(journal), (std::vector<std::string>{"b5", "d5", "a0", "c0"}));
    EXPECT_EQ(journal.deleted, 4) << "the manager's references went when the operations completed";
}

TEST(PreloadManager, SynchronousLoadBehindAsynchronousOneMakesTheFrameWaitForBoth)
{
    Journal journal;
    PreloadManager manager;
    TestOperation* background = new TestOperation(journal, "background", 0, false, true);
    manager.AddToQueue(background);

    // Alone, the asynchronous one does not hold the frame up.
    background->m_Hold = true;
    // The first update starts the loading thread, so the hold set after queueing is still in time.
    // This call must return while the operation is held: a wait here would not end, as only this
    // thread lifts the hold.
    manager.UpdatePreloading();
    EXPECT_FALSE(background->IsDone());

    // Equal priority keeps it behind the background operation, so completing it within the frame
    // means completing both.
    TestOperation* synchronous = new TestOperation(journal, "synchronous", 0, true, true);
    manager.AddToQueue(synchronous);
    // Lifted before the update, which now blocks until both are done.
    background->m_Hold = false;
    manager.UpdatePreloading();
    EXPECT_TRUE(background->IsDone());
    EXPECT_TRUE(synchronous->IsDone());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    // The second operation is performed only after the first one's main-thread part, so the
    // loading thread waits for that handoff before it goes on.
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"perform background", "integrate background", "perform synchronous", "integrate synchronous"}));
    // These references were kept until now so that IsDone could still be asked after the manager
    // had finished with the operations.
    background->Release();
    synchronous->Release();
}

TEST(PreloadManager, IsLoadingOrQueuedTurnsFalseBeforeTheCallbackRuns)
{
    Journal journal;
    PreloadManager manager;
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    CoroutineRecord record{&journal, "load"};
    TestOperation* operation = new TestOperation(journal, "load");
    operation->SetAsyncOperationCallback(&ResumeCoroutine, behaviour, &record, &CleanupCoroutine);
    operation->m_Hold = true;
    manager.AddToQueue(operation);
    EXPECT_TRUE(manager.IsLoadingOrQueued()) << "queued";

    manager.UpdatePreloadingSingleStep();
    EXPECT_TRUE(manager.IsLoadingOrQueued()) << "being performed";
    operation->m_Hold = false;
    // Polls without stepping the manager. The operation has no main-thread part, so the loading
    // thread can finish it alone, while the callback waits for the step below.
    while (manager.IsLoadingOrQueued())
        ThreadSleep(0.001);
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"perform load"})) << "finished, callback not yet run";

    manager.UpdatePreloadingSingleStep();
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"perform load", "resume load", "cleanup load"}));
    operation->Release();
    DestroyObjectNow(behaviour);
}

TEST(PreloadManager, CoroutineOfADestroyedBehaviourIsCleanedUpWithoutResuming)
{
    struct Case
    {
        bool destroyBehaviour;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{false, {"resume op", "cleanup op"}}, Case{true, {"cleanup op"}}})
    {
        Journal journal;
        PreloadManager manager;
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        CoroutineRecord record{&journal, "op"};
        TestOperation* operation = new TestOperation(journal, "op");
        operation->SetAsyncOperationCallback(&ResumeCoroutine, behaviour, &record, &CleanupCoroutine);
        manager.AddToQueue(operation);
        operation->Release();
        // Destroyed after queueing but before the first update, so the operation completes with
        // its behaviour already gone.
        if (c.destroyBehaviour)
            DestroyObjectNow(behaviour);
        RunUntilIdle(manager);
        std::vector<std::string> coroutine = journal.Events();
        // Removes the leading "perform op" entry, which leaves only what the callbacks wrote.
        coroutine.erase(coroutine.begin());
        EXPECT_EQ(coroutine, c.expected) << "destroyed " << c.destroyBehaviour;
        if (!c.destroyBehaviour)
            DestroyObjectNow(behaviour);
    }
}

TEST(PreloadManager, StopDropsQueuedWorkAndServesAWaitingHandoff)
{
    Journal journal;
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    CoroutineRecord started{&journal, "started"};
    CoroutineRecord queued{&journal, "queued"};
    {
        // The inner scope ends the manager's life before the last cleanup check.
        PreloadManager manager;
        TestOperation* first = new TestOperation(journal, "started", 1, false, true);
        first->SetAsyncOperationCallback(&ResumeCoroutine, behaviour, &started, &CleanupCoroutine);
        // Held until the step that starts the thread is over, so that step cannot serve the handoff.
        first->m_Hold = true;
        manager.AddToQueue(first);
        manager.UpdatePreloadingSingleStep();
        first->m_Hold = false;
        first->Release();
        // Once this entry is there, the thread has only the handoff to the main thread left for
        // this operation, and no step is made to serve it.
        while (journal.Count("perform started") == 0)
            ThreadSleep(0.001);

        // The thread waits for the first one's main-thread part: the stop comes before this runs.
        TestOperation* second = new TestOperation(journal, "queued");
        second->SetAsyncOperationCallback(&ResumeCoroutine, behaviour, &queued, &CleanupCoroutine);
        // Nothing lifts this hold, so a Perform of the second operation would not return.
        second->m_Hold = true;
        manager.AddToQueue(second);
        second->Release();
        // No update follows, so Stop itself must serve the first operation's main-thread part and
        // callback. The queued one is dropped: its coroutine is cleaned up but not resumed.
        manager.Stop();
        EXPECT_EQ(journal.Count("perform queued"), 0);
        EXPECT_EQ(journal.Count("resume queued"), 0);
        EXPECT_EQ(journal.Count("cleanup queued"), 1);
        EXPECT_EQ(journal.Count("integrate started"), 1);
        EXPECT_EQ(journal.Count("resume started"), 1);
        EXPECT_EQ(journal.deleted, 2);
        EXPECT_FALSE(manager.IsLoadingOrQueued());
    }
    EXPECT_EQ(journal.Count("cleanup queued"), 1) << "deleting the stopped manager cleans up nothing twice";
    DestroyObjectNow(behaviour);
}

TEST(PreloadManager, IntegrationBudgetFollowsTheThreadPriority)
{
    // The bare numbers 3, -1 and 9 show the fallback of 4 milliseconds, the same budget as the
    // below-normal class.
    const std::pair<int, int> budgets[] = {{kLowPriority, 2}, {kBelowNormalPriority, 4}, {kNormalPriority, 10}, {kHighPriority, 50}, {3, 4}, {-1, 4}, {9, 4}};
    for (auto [priorityClass, milliseconds] : budgets)
        EXPECT_EQ(GetIntegrationBudgetMilliseconds(priorityClass), milliseconds) << priorityClass;
}

TEST(PreloadManager, ThreadsQueueingWhileFramesRunLoseNothing)
{
    Journal journal;
    PreloadManager manager;
    const int kThreads = 4;
    const int kPerThread = 40;
    std::atomic<int> queued{0};
    // Sized up front because the operations keep pointers to the elements. Each producer fills its
    // own slots: thread 2 at i = 5 writes 2 * 40 + 5 = 85.
    std::vector<CoroutineRecord> records(kThreads * kPerThread);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes it; the rest is captured
        // by reference and outlives the producers, which are joined below.
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                const std::string name = std::to_string(t) + "." + std::to_string(i);
                records[t * kPerThread + i] = CoroutineRecord{&journal, name};
                TestOperation* operation = new TestOperation(journal, name, i % 3, false, i % 2 == 0);
                operation->SetAsyncOperationCallback(&ResumeCoroutine, behaviour, &records[t * kPerThread + i], &CleanupCoroutine);
                manager.AddToQueue(operation);
                // A script wrapper dropping its reference from another thread.
                operation->Release();
                // Counted after AddToQueue and Release, so a total of 160 means that all
                // operations are in the manager's hands.
                ++queued;
            }
        });
    }
    // The count is tested first: an idle manager proves nothing while producers still have work to
    // queue.
    while (queued < kThreads * kPerThread || manager.IsLoadingOrQueued())
        manager.UpdatePreloadingSingleStep();
    for (std::thread& producer : producers)
        producer.join();
    // Delivers callbacks of operations that had finished when the loop saw the manager idle.
    manager.UpdatePreloadingSingleStep();

    EXPECT_EQ(journal.deleted, kThreads * kPerThread);
    for (const CoroutineRecord& record : records)
    {
        ASSERT_EQ(journal.Count("perform " + record.name), 1) << record.name;
        ASSERT_EQ(journal.Count("resume " + record.name), 1) << record.name;
        ASSERT_EQ(journal.Count("cleanup " + record.name), 1) << record.name;
    }
    DestroyObjectNow(behaviour);
}

TEST(AsyncOperation, ReferencesTakenAndDroppedOnManyThreadsDeleteOnce)
{
    Journal journal;
    TestOperation* operation = new TestOperation(journal, "shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([operation] {
            for (int i = 0; i < 10000; ++i)
            {
                // The reference from new is held throughout, so these 40000 pairs must not bring
                // the count to zero. A lost update would show as an early deletion or as none
                // after the last Release.
                operation->Retain();
                operation->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(journal.deleted, 0);
    operation->Release();
    EXPECT_EQ(journal.deleted, 1);
}
