/*
 * Runs real engine threads and checks their start, join, quit request, destruction and priority
 * handling. The entry functions get a record or the Thread itself through the user data pointer.
 * The tests read plain record fields only after Join, which orders the worker's writes before
 * those reads. Log output is captured where a test must show that a complaint was, or was not,
 * made.
 */
#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Support/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>

namespace
{
// Input is set before the thread starts; the worker fills in the other fields, and the test reads
// them after Join. The record must outlive the thread.
struct EntryRecord
{
    int input = 0;
    int output = 0;
    std::string systemName;
    bool ranOnOtherThread = false;
    size_t tempArenaBytes = 0;
};

void* RecordingEntry(void* userData)
{
    EntryRecord* record = static_cast<EntryRecord*>(userData);
    record->output = record->input * 2;
    // Linux limits a thread name to 16 bytes with its terminator, so 32 bytes are enough for
    // pthread_getname_np to succeed.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    record->systemName = name;
    record->ranOnOtherThread = !IsCurrentThread(GetMainThreadHandle());
    // Asked on the worker itself so that the size is that of the worker's own arena, not the main
    // thread's.
    record->tempArenaBytes = GetMemoryManagerInstance().GetTempAllocator()->GetReservedBytes();
    return record;
}

// Takes the running Thread as its user data and returns only after a quit request, so a plain Join
// without one would wait forever.
void* PollUntilQuitRequested(void* userData)
{
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
        ThreadSleep(0.001);
    return nullptr;
}

void* ReturnAtOnce(void*)
{
    return nullptr;
}
}

TEST(Thread, RunsEntryWithUserDataAndIsCleanAfterJoin)
{
    EntryRecord record;
    record.input = 21;
    // The capture is declared outside the inner block so that it is still recording when the
    // Thread destructor runs at the block's end.
    LogCapture log;
    {
        Thread thread;
        thread.SetName("CorvidWorkerWithALongName");
        thread.Start(&RecordingEntry, &record);
        thread.Join();
        EXPECT_FALSE(thread.IsRunning());
    }
    EXPECT_EQ(record.output, 42);
    EXPECT_TRUE(record.ranOnOtherThread);
    EXPECT_EQ(record.tempArenaBytes, 131072u) << "every engine thread has its own temp arena";
    EXPECT_EQ(record.systemName, "CorvidWorkerWit") << "the system keeps 15 characters";
    EXPECT_TRUE(log.Take().empty()) << "a joined thread is destroyed without complaint";
}

TEST(Thread, JoinWithQuitRequestStopsALoopingThread)
{
    Thread thread;
    thread.Start(&PollUntilQuitRequested, &thread, 256 * 1024);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    // Passing true requests the quit as well as waiting, which is what lets the polling loop end.
    thread.Join(true);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, DestroyingAnUnjoinedThreadReportsIt)
{
    LogCapture log;
    Thread* thread = new Thread;
    thread->Start(&ReturnAtOnce, nullptr);
    // Waiting for the entry to finish first makes the missing Join the only thing left to report
    // when the object is destroyed.
    while (thread->IsRunning())
        ThreadSleep(0.001);
    // The handle is copied while the object exists. The direct pthread_join then releases the
    // system thread, which the deleted Thread left unjoined.
    const ThreadHandle handle = thread->GetHandle();
    delete thread;
    pthread_join(handle, nullptr);

    const std::vector<LogCapture::Entry> entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "***Thread was not cleaned up!***");
    EXPECT_EQ(entries[0].file, "Runtime/Threads/Thread");
    EXPECT_EQ(entries[0].line, 400);
}

TEST(Thread, PriorityClassesMapOntoThePolicyRange)
{
    // Below normal lies halfway from the minimum to the creation priority: 15 + (31 - 15) / 2 =
    // 23, and with 30 it is 15 + 15 / 2 = 22. Normal keeps the creation priority, while high takes
    // the maximum and low the minimum.
    struct Case { int priorityClass; int creation; int minimum; int maximum; int expected; };
    const Case cases[] = {
        { kBelowNormalPriority, 31, 15, 47, 23 },
        { kBelowNormalPriority, 30, 15, 47, 22 },   // integer halving rounds down
        { kNormalPriority, 31, 15, 47, 31 },
        { kHighPriority, 31, 15, 47, 47 },
        { kLowPriority, 31, 15, 47, 15 },
        { 3, 31, 15, 47, 15 },                      // unknown classes fall to the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(PriorityForClass(c.priorityClass, c.creation, c.minimum, c.maximum), c.expected) << "class " << c.priorityClass;
}

// The class is set once before Start and once while the thread runs. GetPriority must return the
// class last asked for, and the empty log shows that neither call complains, even where the system
// refuses the change.
TEST(Thread, PriorityClassIsKeptWhetherOrNotTheSystemAppliesIt)
{
    LogCapture log;
    Thread thread;
    thread.SetPriority(kHighPriority);
    thread.Start(&PollUntilQuitRequested, &thread);
    EXPECT_EQ(thread.GetPriority(), kHighPriority);
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(thread.GetPriority(), kBelowNormalPriority);
    EXPECT_TRUE(thread.IsRunning());
    thread.Join(true);
    EXPECT_TRUE(log.Take().empty());
}

namespace
{
// The flag is atomic because both threads use it while running. The two plain fields are written
// by the worker and read by the test only after Join. The -1 values show up if the worker never
// stored its scheduling.
struct SchedulingProbe
{
    std::atomic<bool> started{false};
    int policy = -1;
    int priority = -1;
};

// Reads its own scheduling once Start has returned.
void* RecordOwnScheduling(void* userData)
{
    SchedulingProbe* probe = static_cast<SchedulingProbe*>(userData);
    while (!probe->started)
        ThreadSleep(0.001);
    sched_param parameters;
    pthread_getschedparam(pthread_self(), &probe->policy, &parameters);
    probe->priority = parameters.sched_priority;
    return nullptr;
}
}

// Under the default policy every class maps to priority 0, so the threads are
// made from one running round-robin at 10 (they inherit it); needs the right
// to raise scheduling, else skipped.
TEST(Thread, APriorityClassSetBeforeStartReachesTheThread)
{
    bool permitted = true;
    // The real-time policy is set on a temporary thread so that it ends with that thread and does
    // not stay on the one running the other tests.
    std::thread([&] {
        sched_param creator = {};
        creator.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &creator) != 0)
        {
            permitted = false;
            return;
        }
        // On Linux the round-robin range is 1 to 99, so below normal comes to 1 + (10 - 1) / 2 =
        // 5.
        const int minimum = sched_get_priority_min(SCHED_RR);
        const int maximum = sched_get_priority_max(SCHED_RR);
        struct Case { int priorityClass; int expected; };
        const Case cases[] = { { kHighPriority, maximum }, { kBelowNormalPriority, minimum + (10 - minimum) / 2 }, { kLowPriority, minimum }, { kNormalPriority, 10 } };
        for (const Case& c : cases)
        {
            SchedulingProbe probe;
            Thread thread;
            thread.SetPriority(c.priorityClass);
            thread.Start(&RecordOwnScheduling, &probe);
            // Set only after Start has returned, so the worker reads its scheduling when all that
            // Start does to it is done.
            probe.started = true;
            thread.Join();
            EXPECT_EQ(probe.policy, SCHED_RR);
            EXPECT_EQ(probe.priority, c.expected) << "class " << c.priorityClass;
        }
    }).join();
    // The skip has to be made here in the test body, since GTEST_SKIP returns from the enclosing
    // function and inside the lambda would leave only the lambda.
    if (!permitted)
        GTEST_SKIP() << "no right to use a real-time policy here";
}
