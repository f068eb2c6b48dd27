/*
 * Checks a scheduler that runs jobs in groups. AcquireGroup hands out an ID, SubmitJob queues a
 * function with its data and an optional place for the result, and WaitForGroup returns once the
 * group's jobs are done and frees the ID. Several tests hold the only worker at a Gate, so that
 * the jobs behind it stay queued until the test chooses. The gate has to open before its job can
 * end, and job data must live until the job has run.
 */
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Support/LogCapture.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct Slice
{
    int input = 0;
    int output = 0;
    std::atomic<int> runs { 0 };
    std::thread::id ranOn;
};

void* SquareSlice(void* userData)
{
    Slice* slice = static_cast<Slice*>(userData);
    slice->output = slice->input * slice->input;
    slice->ranOn = std::this_thread::get_id();
    // Counted last: a test that sees the new count may then read output and ranOn, which were
    // written before the atomic increment.
    ++slice->runs;
    return slice;
}

// Holds a worker until the test opens it.
struct Gate
{
    std::atomic<bool> entered { false };
    std::atomic<bool> open { false };
    char threadName[32] = {};
};

void* WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    // Written before entered is set, so the name can be read once WaitUntil has returned.
    pthread_getname_np(pthread_self(), gate->threadName, sizeof(gate->threadName));
    gate->entered = true;
    while (!gate->open)
        ThreadSleep(0.001);
    return nullptr;
}

struct OrderLog
{
    std::mutex mutex;
    std::vector<int> order;
};

struct OrderedJob
{
    OrderLog* log;
    int id;
};

// The lock is needed because WaitForRecords reads the list while a worker may be adding to it.
void* RecordOrder(void* userData)
{
    OrderedJob* job = static_cast<OrderedJob*>(userData);
    std::lock_guard<std::mutex> lock(job->log->mutex);
    job->log->order.push_back(job->id);
    return nullptr;
}

// There is no time limit: a flag that is never set hangs the test.
void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag)
        ThreadSleep(0.001);
}

// Occupies a single-worker scheduler's worker at the gate; returns the gate's group.
int HoldTheOnlyWorker(JobScheduler& scheduler, Gate& gate)
{
    const int group = scheduler.AcquireGroup(0);
    EXPECT_TRUE(scheduler.SubmitJob(group, &WaitAtGate, &gate, nullptr));
    // Returning only when the worker is inside the job makes sure that jobs submitted later find
    // no free worker.
    WaitUntil(gate.entered);
    return group;
}

// Polls instead of calling WaitForGroup, because a waiting thread runs its group's jobs itself and
// would disturb the order in which the worker takes them.
void WaitForRecords(OrderLog& log, size_t count)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            if (log.order.size() >= count)
                return;
        }
        ThreadSleep(0.001);
    }
}
}

TEST(JobScheduler, WithoutWorkersJobsRunAtOnceOnTheCaller)
{
    JobScheduler scheduler(0, 4, -1);
    const int group = scheduler.AcquireGroup(0);
    ASSERT_EQ(group, 0);

    Slice slice;
    slice.input = 7;
    void* result = nullptr;
    ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, &result));
    // Done before the submit returned, on this thread, result stored.
    EXPECT_EQ(slice.output, 49);
    EXPECT_EQ(slice.ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, &slice);
    // The place for the result may be null when the caller has no use for it.
    EXPECT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, nullptr));
    EXPECT_EQ(slice.runs, 2);

    // Waiting only frees the group.
    scheduler.WaitForGroup(group);
    EXPECT_EQ(scheduler.AcquireGroup(0), group);
}

TEST(JobScheduler, GroupTableHoldsFourGroupsAndReusesFreedOnes)
{
    LogCapture log;
    JobScheduler scheduler(1, 4, -1);
    for (int expected = 0; expected < 4; ++expected)
        EXPECT_EQ(scheduler.AcquireGroup(0), expected);
    // The table has four entries, so the fifth request fails with -1 and one logged error.
    EXPECT_EQ(scheduler.AcquireGroup(0), -1);

    std::vector<LogCapture::Entry> entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "JobScheduler: too many job groups");
    EXPECT_EQ(entries[0].file, "Runtime/Threads/JobScheduler");
    EXPECT_EQ(entries[0].line, 219);
    EXPECT_EQ(entries[0].mode, kLogModeError);

    // Waiting for a group without jobs returns and frees it. As 2 is then the only free entry, the
    // next request must get it.
    scheduler.WaitForGroup(2);
    EXPECT_EQ(scheduler.AcquireGroup(0), 2);
}

TEST(JobScheduler, InvalidGroupIdsAreReportedAndNothingRuns)
{
    LogCapture log;
    JobScheduler scheduler(2, 4, -1);
    Slice slice;
    // -1 is what a failed AcquireGroup hands back.
    for (int groupId : { 4, 100, -1 })
    {
        EXPECT_FALSE(scheduler.SubmitJob(groupId, &SquareSlice, &slice, nullptr)) << groupId;
        scheduler.WaitForGroup(groupId);
        // Take also empties the capture, so each round sees just its own two entries, one from the
        // submit and one from the wait.
        const std::vector<LogCapture::Entry> entries = log.Take();
        ASSERT_EQ(entries.size(), 2u) << groupId;
        EXPECT_EQ(entries[0].message, "Invalid job group ID");
        EXPECT_EQ(entries[0].line, 184);
        EXPECT_EQ(entries[1].message, "Invalid job group ID");
        EXPECT_EQ(entries[1].line, 234);
    }
    EXPECT_EQ(slice.runs, 0);
}

TEST(JobScheduler, WaitReturnsWithEveryJobOfTheGroupDoneOnce)
{
    JobScheduler scheduler(3, 4, -1);
    const int kSlices = 200;
    for (int round = 0; round < 3; ++round)
    {
        // Sized once: the atomic makes Slice impossible to copy, and the queued jobs hold pointers
        // to the elements.
        std::vector<Slice> slices(kSlices);
        std::vector<void*> results(kSlices, nullptr);
        const int group = scheduler.AcquireGroup(0);
        ASSERT_GE(group, 0);
        for (int i = 0; i < kSlices; ++i)
        {
            slices[i].input = i + round;
            ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slices[i], &results[i]));
        }
        scheduler.WaitForGroup(group);
        // Plain reads are fine here because the wait has returned and no job of the group is still
        // running.
        for (int i = 0; i < kSlices; ++i)
        {
            EXPECT_EQ(slices[i].runs, 1) << i;
            EXPECT_EQ(slices[i].output, (i + round) * (i + round)) << i;
            EXPECT_EQ(results[i], &slices[i]) << i;
        }
    }
}

TEST(JobScheduler, WaitingThreadRunsItsGroupWhenNoWorkerIsFree)
{
    JobScheduler scheduler(1, 4, -1);
    Gate gate;
    const int blocked = HoldTheOnlyWorker(scheduler, gate);
    EXPECT_STREQ(gate.threadName, "CorvidWorker");

    std::vector<Slice> slices(5);
    const int group = scheduler.AcquireGroup(0);
    for (Slice& slice : slices)
        ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, nullptr));
    // The sole worker is held, so this thread has to run all five jobs itself for the wait to end.
    scheduler.WaitForGroup(group);
    for (const Slice& slice : slices)
    {
        EXPECT_EQ(slice.runs, 1);
        EXPECT_EQ(slice.ranOn, std::this_thread::get_id());
    }

    // Must come before the wait: the gate's job is already running on the worker, so this thread
    // cannot take it over.
    gate.open = true;
    scheduler.WaitForGroup(blocked);
}

TEST(JobScheduler, WorkersTakeHigherPriorityFirstThenSubmissionOrderAcrossGroups)
{
    JobScheduler scheduler(1, 4, -1);
    Gate gate;
    const int gateGroup = HoldTheOnlyWorker(scheduler, gate);

    // Queued while the only worker is held: two equal-priority groups fed
    // alternately, then a group of higher priority submitted last.
    OrderLog log;
    const int groupA = scheduler.AcquireGroup(0);
    const int groupB = scheduler.AcquireGroup(0);
    const int urgent = scheduler.AcquireGroup(5);
    std::vector<OrderedJob> jobs;
    // All records are added before any address is taken, as a growing vector would move them.
    for (int id = 0; id < 8; ++id)
        jobs.push_back({ &log, id });
    // Even IDs go to group A and odd ones to B, so running one group after the other would give 0,
    // 2, 4, 1, 3, 5.
    for (int id = 0; id < 6; ++id)
        ASSERT_TRUE(scheduler.SubmitJob(id % 2 == 0 ? groupA : groupB, &RecordOrder, &jobs[id], nullptr));
    ASSERT_TRUE(scheduler.SubmitJob(urgent, &RecordOrder, &jobs[6], nullptr));
    ASSERT_TRUE(scheduler.SubmitJob(urgent, &RecordOrder, &jobs[7], nullptr));

    gate.open = true;
    WaitForRecords(log, 8);
    // 6 and 7 were submitted last but have priority 5 against 0. The rest keep the order of
    // submission across both groups.
    EXPECT_EQ(log.order, (std::vector<int> { 6, 7, 0, 1, 2, 3, 4, 5 }));
    for (int group : { gateGroup, groupA, groupB, urgent })
        scheduler.WaitForGroup(group);
}

TEST(JobScheduler, ShutdownDropsQueuedJobsWithoutRunningThem)
{
    // The gate, slice and opener are declared outside the inner block because they are used until
    // after the scheduler is destroyed at its end.
    Gate gate;
    Slice slice;
    std::thread opener;
    {
        JobScheduler scheduler(1, 4, -1);
        const int group = HoldTheOnlyWorker(scheduler, gate);
        ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, nullptr));
        // The worker is released only after shutdown has begun.
        opener = std::thread([&] {
            // The delay gives the destructor time to start while the worker is still held; opening
            // at once could let the queued job run.
            ThreadSleep(0.05);
            gate.open = true;
        });
    }
    opener.join();
    EXPECT_EQ(slice.runs, 0);
}

TEST(JobScheduler, JobRecordsComeFromAPoolThatShutdownReturns)
{
    BaseAllocator& pools = *GetMemoryManagerInstance().AllocatorForLabel(kMemPoolAlloc);
    // Measured before the scheduler exists, so the last check can ask for exactly this figure
    // again.
    const size_t before = pools.GetAllocatedBytes();
    Gate gate;
    std::vector<Slice> slices(300);
    std::thread opener;
    {
        JobScheduler scheduler(1, 4, -1);
        const int group = HoldTheOnlyWorker(scheduler, gate);
        // With the worker held, all 300 records stay queued, and the pool must have grown by the
        // next check.
        for (Slice& slice : slices)
            ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, nullptr));
        EXPECT_GT(pools.GetAllocatedBytes(), before);
        opener = std::thread([&] {
            ThreadSleep(0.05);
            gate.open = true;
        });
    }
    opener.join();
    EXPECT_EQ(pools.GetAllocatedBytes(), before) << "queued records are dropped with the pool";
}

TEST(JobScheduler, GlobalSchedulerLeavesOneProcessorToTheMainThread)
{
    // Expects that no earlier test has left a global scheduler behind.
    EXPECT_EQ(GetJobScheduler(), nullptr);
    JobScheduler::Create();
    ASSERT_NE(GetJobScheduler(), nullptr);
    EXPECT_EQ(GetJobScheduler()->GetWorkerCount(), QueryProcessorCount() - 1);
    // The global scheduler also has four groups. None is waited for here, so Destroy has to cope
    // with groups still acquired.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetJobScheduler()->AcquireGroup(0), i);
    JobScheduler::Destroy();
    EXPECT_EQ(GetJobScheduler(), nullptr);
}

TEST(JobScheduler, ASleepingWorkerWakesForAJobNobodyWaitsFor)
{
    JobScheduler scheduler(1, 4, -1);
    // One group serves all the rounds, since it takes further jobs until it is waited for.
    const int group = scheduler.AcquireGroup(0);
    for (int round = 0; round < 20; ++round)
    {
        ThreadSleep(0.002); // long past the workers' watch, so they sleep
        Slice slice;
        ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slice, nullptr));
        // Nobody waits for the group: only a woken worker can run the job.
        for (int tries = 0; slice.runs == 0 && tries < 5000; ++tries)
            ThreadSleep(0.001);
        ASSERT_EQ(slice.runs, 1) << round;
        EXPECT_NE(slice.ranOn, std::this_thread::get_id());
    }
    scheduler.WaitForGroup(group);
}

TEST(JobScheduler, ThreadsFeedingTheirOwnGroupsAtOnceGetEveryJobDoneOnce)
{
    JobScheduler scheduler(3, 4, -1);
    std::vector<std::thread> feeders;
    // Each feeder holds one group at a time, so at most three of the four are in use and
    // AcquireGroup should not fail.
    for (int feeder = 0; feeder < 3; ++feeder)
    {
        feeders.emplace_back([&scheduler, feeder] {
            for (int round = 0; round < 100; ++round)
            {
                // Between 16 and 22 jobs, changing from round to round.
                std::vector<Slice> slices(16 + round % 7);
                // The feeder's number is also its priority, so groups of priority 0, 1 and 2
                // compete for the workers.
                const int group = scheduler.AcquireGroup(feeder);
                ASSERT_GE(group, 0);
                for (size_t i = 0; i < slices.size(); ++i)
                {
                    slices[i].input = int(i);
                    ASSERT_TRUE(scheduler.SubmitJob(group, &SquareSlice, &slices[i], nullptr));
                }
                if (round % 10 == 0)
                    ThreadSleep(0.001); // let the workers run out of work and sleep
                // Has to finish before slices goes out of scope at the end of the round, as the
                // jobs write into it.
                scheduler.WaitForGroup(group);
                for (size_t i = 0; i < slices.size(); ++i)
                {
                    ASSERT_EQ(slices[i].runs, 1) << feeder << " " << round << " " << i;
                    ASSERT_EQ(slices[i].output, int(i * i));
                }
            }
        });
    }
    for (std::thread& feeder : feeders)
        feeder.join();
}
