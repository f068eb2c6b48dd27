#pragma once
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/MemoryPool.h"
#include <atomic>
#include <cstdint>

typedef void* (*JobFunction)(void* userData);

// A small pool of worker threads running function jobs in prioritised groups.
// Typical use: acquire a group, submit one job per slice of work, then wait
// for the group; the waiting thread works through the group's queue itself.
// Without workers every job runs at once on the submitting thread. Workers
// keep taking jobs while any wait and watch for new ones a little while
// before they sleep; a sleeping worker is woken only when a job comes for it.
class JobScheduler
{
public:
    JobScheduler(int workerCount, int groupCount, int processorHint);
    // Stops the workers; jobs still waiting are dropped without running.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // The global scheduler: one worker per processor but one, 4 groups.
    static void Create();
    static void Destroy();

    // Index of a group now in use, or -1 when every group is taken.
    int AcquireGroup(int priority);
    // True when the job was queued or run. resultSlot may be null.
    bool SubmitJob(int groupId, JobFunction function, void* userData, void** resultSlot);
    // Returns when every job of the group has finished; the group is free again.
    void WaitForGroup(int groupId);

    int GetWorkerCount() const { return m_WorkerCount; }

private:
    struct Job;
    struct JobGroup
    {
        bool free = true;
        int16_t priority = 0;
        List<Job> waiting;   // oldest first
        List<Job> running;
        // Jobs waiting or running, for a waiter that watches without the mutex.
        std::atomic<int> unfinished{0};
        // Set while the group's waiter sleeps on the completion semaphore, the
        // only time a finished job signals it.
        bool waiterSleeping = false;
        Semaphore completion;
    };

    static void* WorkerLoop(void* scheduler);
    bool IsValidGroup(int groupId) const { return groupId >= 0 && groupId < m_GroupCount; }
    // Both need the scheduler mutex held; they move the job to its group's running list.
    Job* FetchNextJob();
    Job* StartOldestWaitingJob(JobGroup& group);
    void ExecuteJob(Job* job);
    // Sleeps until a job is submitted, unless one waits already. Needs the mutex held.
    void SleepUntilSubmit();
    // Needs the scheduler mutex held.
    void FreeJob(Job* job);

    JobGroup* m_Groups;
    int m_GroupCount;
    int m_WorkerCount;
    Thread* m_Workers;
    int32_t m_NextSequence;
    std::atomic<bool> m_Quit;
    // Jobs waiting in all groups, for workers that watch without the mutex.
    std::atomic<int> m_WaitingJobCount;
    // Workers asleep on the work semaphore, each to be woken by one signal;
    // under the scheduler mutex.
    int m_SleepingWorkers;
    Mutex m_Mutex;
    Semaphore m_WorkSemaphore;
    // Job records, under the scheduler mutex.
    MemoryPool m_JobPool;
};

// Null before JobScheduler::Create and after JobScheduler::Destroy.
JobScheduler* GetJobScheduler();
