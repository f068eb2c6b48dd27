#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/AtomicOps.h"
#include <ctime>
#include <sched.h>
#include "Runtime/Utilities/LogAssert.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

namespace
{
const char* const kJobSchedulerFile = "Runtime/Threads/JobScheduler";
const int kGlobalGroupCount = 4;
const int kJobsPerBubble = 128;

JobScheduler* s_GlobalScheduler = nullptr;

// How long a worker with nothing to do, and a thread waiting for its group,
// watch before they sleep: the batches of a frame follow each other within a
// millisecond or so, and a wake-up through the kernel costs tens to hundreds
// of microseconds.
const double kWorkerWatchSeconds = 1e-3;
const double kWaiterWatchSeconds = 200e-6;
const int kPausesBeforeYield = 256;

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// True as soon as done() holds; false when it still does not after the given
// time. After a few pauses the watcher yields its processor at each look, so
// on a busy machine it does not keep threads with real work from running.
template<class Done>
bool WatchFor(double seconds, Done done)
{
    const double deadline = MonotonicSeconds() + seconds;
    for (int spins = 0;; ++spins)
    {
        if (done())
            return true;
        if (spins < kPausesBeforeYield)
        {
            __builtin_ia32_pause();
            continue;
        }
        if (MonotonicSeconds() > deadline)
            return false;
        sched_yield();
    }
}

// Holds the scheduler mutex, taken without sleeping in the kernel: its holders
// only move a job between lists, and a thread asleep on it would make the
// submitting thread's every unlock a system call.
class SpinningLock
{
public:
    explicit SpinningLock(Mutex& mutex) : m_Mutex(mutex)
    {
        for (int spins = 0; !m_Mutex.TryLock(); ++spins)
        {
            if (spins < kPausesBeforeYield)
                __builtin_ia32_pause();
            else
                sched_yield();
        }
    }
    ~SpinningLock() { m_Mutex.Unlock(); }
    SpinningLock(const SpinningLock&) = delete;
    SpinningLock& operator=(const SpinningLock&) = delete;

private:
    Mutex& m_Mutex;
};

// Sequence numbers wrap; the sign of the difference keeps their order.
bool IsEarlierSequence(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}
}

struct JobScheduler::Job
{
    Job() : node(this) {}

    ListNode<Job> node;
    JobFunction function;
    void* userData;
    void** resultSlot;
    int groupId;
    int32_t sequence;
};

JobScheduler::JobScheduler(int workerCount, int groupCount, int processorHint)
    : m_Groups(new JobGroup[groupCount])
    , m_GroupCount(groupCount)
    , m_WorkerCount(workerCount > 0 ? workerCount : 0)
    , m_Workers(nullptr)
    , m_NextSequence(0)
    , m_Quit(false)
    , m_WaitingJobCount(0)
    , m_SleepingWorkers(0)
    , m_JobPool(false, "JobScheduler", sizeof(Job), sizeof(Job) * kJobsPerBubble)
{
    if (m_WorkerCount == 0)
        return;
    m_Workers = new Thread[m_WorkerCount];
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i].SetName("CorvidWorker");
        m_Workers[i].Start(&JobScheduler::WorkerLoop, this, 0, processorHint < 0 ? -1 : processorHint + i);
    }
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount > 0)
    {
        m_Quit = true;
        for (int i = 0; i < m_WorkerCount; ++i)
            m_WorkSemaphore.Signal();
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].Join(true);
        delete[] m_Workers;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        for (int i = 0; i < m_GroupCount; ++i)
        {
            while (!m_Groups[i].waiting.IsEmpty())
                FreeJob(m_Groups[i].waiting.First()->GetOwner());
        }
    }
    delete[] m_Groups;
}

void JobScheduler::FreeJob(Job* job)
{
    job->~Job();
    m_JobPool.Deallocate(job);
}

void JobScheduler::Create()
{
    s_GlobalScheduler = new JobScheduler(QueryProcessorCount() - 1, kGlobalGroupCount, -1);
}

void JobScheduler::Destroy()
{
    delete s_GlobalScheduler;
    s_GlobalScheduler = nullptr;
}

JobScheduler* GetJobScheduler()
{
    return s_GlobalScheduler;
}

int JobScheduler::AcquireGroup(int priority)
{
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        if (m_Groups[i].free)
        {
            m_Groups[i].free = false;
            m_Groups[i].priority = static_cast<int16_t>(priority);
            return i;
        }
    }
    ReportLogMessage("JobScheduler: too many job groups", 0, kJobSchedulerFile, 219, kLogModeError, 0);
    return -1;
}

bool JobScheduler::SubmitJob(int groupId, JobFunction function, void* userData, void** resultSlot)
{
    if (m_WorkerCount == 0)
    {
        void* result = function(userData);
        if (resultSlot != nullptr)
            *resultSlot = result;
        return true;
    }
    // -1 is what AcquireGroup hands out when the table is full.
    if (!IsValidGroup(groupId))
    {
        ReportLogMessage("Invalid job group ID", 0, kJobSchedulerFile, 184, kLogModeError, 0);
        return false;
    }

    bool wakeWorker;
    {
        SpinningLock lock(m_Mutex);
        void* record = m_JobPool.Allocate();
        if (record == nullptr)
            return false; // the pool reported it
        Job* job = new (record) Job;
        job->function = function;
        job->userData = userData;
        job->resultSlot = resultSlot;
        job->groupId = groupId;
        job->sequence = m_NextSequence;
        m_NextSequence = static_cast<int32_t>(static_cast<uint32_t>(m_NextSequence) + 1);
        JobGroup& group = m_Groups[groupId];
        group.waiting.PushBack(job->node);
        group.unfinished.fetch_add(1, std::memory_order_relaxed);
        m_WaitingJobCount.fetch_add(1, std::memory_order_relaxed);
        wakeWorker = m_SleepingWorkers > 0;
        if (wakeWorker)
            --m_SleepingWorkers;
    }
    if (wakeWorker)
        m_WorkSemaphore.Signal();
    return true;
}

JobScheduler::Job* JobScheduler::StartOldestWaitingJob(JobGroup& group)
{
    Job* job = group.waiting.First()->GetOwner();
    group.running.PushBack(job->node);
    m_WaitingJobCount.fetch_sub(1, std::memory_order_relaxed);
    return job;
}

JobScheduler::Job* JobScheduler::FetchNextJob()
{
    JobGroup* best = nullptr;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (group.waiting.IsEmpty())
            continue;
        if (best == nullptr || group.priority > best->priority
            || (group.priority == best->priority && IsEarlierSequence(group.waiting.First()->GetOwner()->sequence, best->waiting.First()->GetOwner()->sequence)))
            best = &group;
    }
    return best != nullptr ? StartOldestWaitingJob(*best) : nullptr;
}

void JobScheduler::ExecuteJob(Job* job)
{
    void* result = job->function(job->userData);
    if (job->resultSlot != nullptr)
    {
        // A waiter that sees the result must also see the job's other writes.
        FullMemoryBarrier();
        *job->resultSlot = result;
    }
    {
        SpinningLock lock(m_Mutex);
        UnlinkListNode(job->node);
        JobGroup& group = m_Groups[job->groupId];
        // Release: a waiter that sees the count drop also sees the job's writes.
        group.unfinished.fetch_sub(1, std::memory_order_release);
        if (group.waiterSleeping)
            group.completion.Signal();
        FreeJob(job);
    }
}

void JobScheduler::SleepUntilSubmit()
{
    if (m_WaitingJobCount.load(std::memory_order_relaxed) > 0 || m_Quit)
        return;
    // A submit that comes before the wait leaves its signal for it.
    ++m_SleepingWorkers;
    m_Mutex.Unlock();
    m_WorkSemaphore.WaitForSignal();
    m_Mutex.Lock();
}

void* JobScheduler::WorkerLoop(void* argument)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(argument);
    while (!scheduler->m_Quit)
    {
        Job* job;
        {
            SpinningLock lock(scheduler->m_Mutex);
            job = scheduler->FetchNextJob();
        }
        if (job != nullptr)
        {
            scheduler->ExecuteJob(job);
            continue;
        }
        if (WatchFor(kWorkerWatchSeconds, [scheduler] { return scheduler->m_WaitingJobCount.load(std::memory_order_relaxed) > 0 || scheduler->m_Quit; }))
            continue;
        Mutex::AutoLock lock(scheduler->m_Mutex);
        scheduler->SleepUntilSubmit();
    }
    return nullptr;
}

void JobScheduler::WaitForGroup(int groupId)
{
    if (!IsValidGroup(groupId))
    {
        ReportLogMessage("Invalid job group ID", 0, kJobSchedulerFile, 234, kLogModeError, 0);
        return;
    }
    JobGroup& group = m_Groups[groupId];
    m_Mutex.Lock();
    if (m_WorkerCount > 0)
    {
        // Help with the group's own queue instead of blocking on it.
        while (!group.waiting.IsEmpty())
        {
            Job* job = StartOldestWaitingJob(group);
            m_Mutex.Unlock();
            ExecuteJob(job);
            m_Mutex.Lock();
        }
        if (!group.running.IsEmpty())
        {
            m_Mutex.Unlock();
            WatchFor(kWaiterWatchSeconds, [&group] { return group.unfinished.load(std::memory_order_acquire) == 0; });
            m_Mutex.Lock();
        }
        // Jobs that finish between the waiter's wake-up and its lock signal
        // too, so the running list, not the count of signals, decides.
        while (!group.running.IsEmpty())
        {
            group.waiterSleeping = true;
            m_Mutex.Unlock();
            group.completion.WaitForSignal();
            m_Mutex.Lock();
            group.waiterSleeping = false;
        }
        while (group.completion.TryWaitForSignal())
        {
        }
    }
    group.free = true;
    m_Mutex.Unlock();
}
