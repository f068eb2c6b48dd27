/*
 * Wraps a POSIX thread whose object outlives the run. Start fills in the fields and creates the
 * thread, RunThreadBody runs the entry function between setting up and tearing down the thread's
 * temporary allocator, and Join collects the thread and clears the handle. m_Running is set by the
 * starter and cleared by the new thread, so it tells whether the entry function is still at work.
 * The free functions below handle thread identity and sleeping.
 */
#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cmath>
#include <cstring>

namespace
{
const char* const kThreadFile = "Runtime/Threads/Thread";
// pthread_setname_np refuses names longer than this.
const size_t kMaxSystemThreadName = 15;

// Starts as the thread that runs static initialisation, until SetMainThreadHandle replaces it.
ThreadHandle s_MainThread = pthread_self();

void ReportThreadError(const char* message, int line)
{
    ReportLogMessage(message, 0, kThreadFile, line, kLogModeError, 0);
}

void GiveCurrentThreadSystemName(const char* name)
{
    char systemName[kMaxSystemThreadName + 1];
    strncpy(systemName, name, kMaxSystemThreadName);
    // strncpy leaves no terminator when it fills the limit: "JobSchedulerWorker" is cut to
    // "JobSchedulerWor" and ended here.
    systemName[kMaxSystemThreadName] = '\0';
    pthread_setname_np(pthread_self(), systemName);
}
}

Thread::Thread()
    : m_Thread()
    , m_CreationPriority(0)
    , m_ProcessorHint(-1)
    , m_UserData(nullptr)
    , m_EntryFunction(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_PriorityClass(kNormalPriority)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
    // A finished thread keeps its handle until Join, so it must be joined too. The destructor only
    // reports; it does not wait.
    if (m_Running || HasHandle())
        ReportThreadError("***Thread was not cleaned up!***", 400);
}

void* Thread::RunThreadBody(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    CreateThreadTempAllocator(kThreadTempAllocatorSize);
    if (thread->m_Name != nullptr)
        GiveCurrentThreadSystemName(thread->m_Name);
    void* result = thread->m_EntryFunction(thread->m_UserData);
    // Sequentially consistent store: a joiner that sees the flag clear also
    // sees everything the entry function wrote.
    thread->m_Running = false;
    // The flag is already clear while this runs, so a clear flag does not mean that the thread has
    // ended; only the join does.
    DestroyThreadTempAllocator();
    return result;
}

void Thread::Start(ThreadEntryFunction entry, void* userData, size_t stackSize, int processorHint)
{
    m_UserData = userData;
    m_EntryFunction = entry;
    m_QuitRequested = false;
    // Set before pthread_create, as the new thread may finish at once; setting it afterwards could
    // overwrite the cleared flag. The entry and its argument must be in place by then for the same
    // reason.
    m_Running = true;
    m_CreationPriority = 0;

    pthread_attr_t attributes;
    pthread_attr_t* usedAttributes = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        usedAttributes = &attributes;
    }
    const int result = pthread_create(&m_Thread, usedAttributes, &Thread::RunThreadBody, this);
    if (usedAttributes != nullptr)
        pthread_attr_destroy(usedAttributes);
    if (result != 0)
    {
        // No thread will ever clear the flag; leave the object as never started.
        ReportLogMessageString(FormatString("Failed to create thread: %d", result), 0, kThreadFile, 0, kLogModeError, 0);
        m_Thread = ThreadHandle();
        m_Running = false;
        return;
    }

    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_CreationPriority = parameters.sched_priority;
    m_ProcessorHint = processorHint;

    if (m_PriorityClass != kNormalPriority)
    {
        // SetPriority acts only on a change, and the class set before the
        // start is already stored: apply it as a change from normal.
        const int wanted = m_PriorityClass;
        m_PriorityClass = kNormalPriority;
        SetPriority(wanted);
    }
}

void Thread::Join(bool requestQuit)
{
    // Quitting is only a request: the join below blocks until the entry function returns by
    // itself.
    if (m_Running && requestQuit)
        m_QuitRequested = true;
    if (HasHandle())
    {
        const int result = pthread_join(m_Thread, nullptr);
        if (result != 0)
            ReportLogMessageString(FormatString("Error joining threads: %d", result), 0, kThreadFile, 455, kLogModeError, 0);
        // Clearing the handle makes a second Join skip pthread_join, which must not be called
        // twice for one thread.
        m_Thread = ThreadHandle();
    }
    if (m_Running)
        ReportThreadError("Thread shouldn't be running anymore", 461);
    m_Running = false;
}

// With a range of 15 to 47 and a creation priority of 31, below normal gives 15 + (31 - 15) / 2 =
// 23, normal 31 and high 47. Classes not listed get the minimum, 15.
int PriorityForClass(int priorityClass, int creationPriority, int minimumPriority, int maximumPriority)
{
    switch (priorityClass)
    {
    case kBelowNormalPriority:
        return minimumPriority + (creationPriority - minimumPriority) / 2;
    case kNormalPriority:
        return creationPriority;
    case kHighPriority:
        return maximumPriority;
    default:
        return minimumPriority;
    }
}

void Thread::SetPriority(int priorityClass)
{
    // Before the start the class is only stored, and Start applies it later.
    if (m_Running && priorityClass != m_PriorityClass)
    {
        int policy;
        sched_param parameters;
        if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        {
            ReportThreadError("pthread_getschedparam(m_Thread, &policy, &param)", 139);
        }
        else
        {
            // The limits depend on the scheduling policy, so they are asked for the one the thread
            // has now.
            parameters.sched_priority = PriorityForClass(priorityClass, m_CreationPriority,
                sched_get_priority_min(policy), sched_get_priority_max(policy));
            if (pthread_setschedparam(m_Thread, policy, &parameters) != 0)
                ReportThreadError("pthread_setschedparam(m_Thread, policy, &param)", 172);
        }
    }
    m_PriorityClass = priorityClass;
}

ThreadHandle CurrentThreadHandle()
{
    return pthread_self();
}

bool IsCurrentThread(ThreadHandle handle)
{
    // Handles are opaque in POSIX, so pthread_equal compares them.
    return pthread_equal(handle, pthread_self()) != 0;
}

void SetMainThreadHandle()
{
    s_MainThread = pthread_self();
}

ThreadHandle GetMainThreadHandle()
{
    return s_MainThread;
}

timespec SleepIntervalForSeconds(double seconds)
{
    // Splits 1.25 into 1 s and 250000 microseconds, thus 250000000 ns. Rounding down keeps the
    // fraction from being negative; anything below a microsecond is dropped.
    const double wholeSeconds = std::floor(seconds);
    const long microseconds = static_cast<long>((seconds - wholeSeconds) * 1000000.0);
    timespec interval;
    interval.tv_sec = static_cast<time_t>(wholeSeconds);
    interval.tv_nsec = microseconds * 1000;
    return interval;
}

void ThreadSleep(double seconds)
{
    const timespec interval = SleepIntervalForSeconds(seconds);
    nanosleep(&interval, nullptr);
}
