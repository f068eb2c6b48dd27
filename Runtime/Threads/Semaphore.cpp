/*
 * Builds a first-in, first-out semaphore from one mutex and a condition variable per blocked
 * thread. A signal goes straight to the oldest waiter by unlinking it and setting its released
 * flag; only with an empty queue does it raise m_Count. A thread arriving later therefore cannot
 * take a post already given to a waiter. The count, the queue and the flags are all guarded by
 * m_Mutex.
 */
#include "Runtime/Threads/Semaphore.h"
#include <cerrno>
#include <ctime>
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSemaphoreFile = "Runtime/Threads/Semaphore";

void ReportSemaphoreError(const char* verb, int result, int line)
{
    if (result != 0)
        ReportLogMessageString(FormatString("Failed to %s a semaphore (errno:%d)\n", verb, result), 0, kSemaphoreFile, line, kLogModeError, 0);
}
}

// A thread of its own condition variable, so a post wakes exactly one thread.
struct Semaphore::Waiter
{
    pthread_cond_t wakeUp;
    bool released;
    Waiter* next;
};

void Semaphore::Create()
{
    m_Count = 0;
    m_FirstWaiter = nullptr;
    m_LastWaiter = nullptr;
    ReportSemaphoreError("open", pthread_mutex_init(&m_Mutex, nullptr), 117);
}

void Semaphore::Destroy()
{
    ReportSemaphoreError("close", pthread_mutex_destroy(&m_Mutex), 127);
}

void Semaphore::WaitForSignal()
{
    Wait(nullptr);
}

bool Semaphore::WaitForSignal(double timeoutSeconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // A negative timeout becomes 0, which still consumes a post that is already there.
    const double seconds = timeoutSeconds > 0.0 ? timeoutSeconds : 0.0;
    // The fraction may carry into the seconds: 1.25 s added to a tv_nsec of 900000000 makes
    // 1150000000, so tv_sec grows by 1 + 1 and tv_nsec becomes 150000000.
    const long long nanoseconds = deadline.tv_nsec + (long long)((seconds - double((long long)seconds)) * 1e9);
    deadline.tv_sec += time_t(seconds) + time_t(nanoseconds / 1000000000LL);
    deadline.tv_nsec = long(nanoseconds % 1000000000LL);
    return Wait(&deadline);
}

bool Semaphore::Wait(const timespec* deadline)
{
    pthread_mutex_lock(&m_Mutex);
    if (m_Count > 0)
    {
        --m_Count;
        pthread_mutex_unlock(&m_Mutex);
        return true;
    }
    Waiter waiter;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // The deadline is read from the monotonic clock, so the timed wait must measure against the
    // same one.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    int result = pthread_cond_init(&waiter.wakeUp, &attributes);
    pthread_condattr_destroy(&attributes);
    bool released = false;
    if (result == 0)
    {
        waiter.released = false;
        waiter.next = nullptr;
        if (m_LastWaiter != nullptr)
            m_LastWaiter->next = &waiter;
        else
            m_FirstWaiter = &waiter;
        m_LastWaiter = &waiter;
        // Condition variables can wake without a signal, so the flag, not the wake-up, ends the
        // wait.
        while (!waiter.released && result == 0)
            result = deadline != nullptr ? pthread_cond_timedwait(&waiter.wakeUp, &m_Mutex, deadline) : pthread_cond_wait(&waiter.wakeUp, &m_Mutex);
        // A post may release this waiter after the time is up but before it has the mutex back.
        // The flag decides then, so the post counts as consumed and is not lost.
        released = waiter.released;
        // The record lives on this stack frame and must leave the queue before the function
        // returns.
        if (!released)
            RemoveWaiter(&waiter);
        pthread_cond_destroy(&waiter.wakeUp);
    }
    pthread_mutex_unlock(&m_Mutex);
    if (result != ETIMEDOUT)
        ReportSemaphoreError("wait on", result, 137);
    return released;
}

bool Semaphore::TryWaitForSignal()
{
    pthread_mutex_lock(&m_Mutex);
    bool taken = m_Count > 0;
    if (taken)
        --m_Count;
    pthread_mutex_unlock(&m_Mutex);
    return taken;
}

void Semaphore::RemoveWaiter(Waiter* waiter)
{
    Waiter* previous = nullptr;
    for (Waiter* current = m_FirstWaiter; current != nullptr; previous = current, current = current->next)
    {
        if (current != waiter)
            continue;
        if (previous != nullptr)
            previous->next = current->next;
        else
            m_FirstWaiter = current->next;
        if (m_LastWaiter == current)
            m_LastWaiter = previous;
        return;
    }
}

int Semaphore::GetWaitingThreadCount()
{
    pthread_mutex_lock(&m_Mutex);
    int count = 0;
    for (Waiter* current = m_FirstWaiter; current != nullptr; current = current->next)
        ++count;
    pthread_mutex_unlock(&m_Mutex);
    return count;
}

void Semaphore::Signal()
{
    pthread_mutex_lock(&m_Mutex);
    int result = 0;
    Waiter* waiter = m_FirstWaiter;
    if (waiter != nullptr)
    {
        m_FirstWaiter = waiter->next;
        if (m_FirstWaiter == nullptr)
            m_LastWaiter = nullptr;
        // Unlinking and flagging happen under the mutex, and so does the wake-up: the waiter needs
        // the mutex to return, so its condition variable still exists during the signal call.
        waiter->released = true;
        result = pthread_cond_signal(&waiter->wakeUp);
    }
    else
    {
        ++m_Count;
    }
    pthread_mutex_unlock(&m_Mutex);
    ReportSemaphoreError("post to", result, 147);
}
