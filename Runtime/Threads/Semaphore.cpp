#include "Runtime/Threads/Semaphore.h"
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

void Semaphore::Create()
{
    m_NextTicket = 0;
    m_PostCount = 0;
    int result = pthread_mutex_init(&m_Mutex, nullptr);
    if (result == 0)
        result = pthread_cond_init(&m_Posted, nullptr);
    ReportSemaphoreError("open", result, 117);
}

void Semaphore::Destroy()
{
    int result = pthread_cond_destroy(&m_Posted);
    int mutexResult = pthread_mutex_destroy(&m_Mutex);
    ReportSemaphoreError("close", result != 0 ? result : mutexResult, 127);
}

void Semaphore::WaitForSignal()
{
    pthread_mutex_lock(&m_Mutex);
    const uint64_t ticket = m_NextTicket++;
    int result = 0;
    while (m_PostCount <= ticket && result == 0)
        result = pthread_cond_wait(&m_Posted, &m_Mutex);
    pthread_mutex_unlock(&m_Mutex);
    ReportSemaphoreError("wait on", result, 137);
}

void Semaphore::Signal()
{
    pthread_mutex_lock(&m_Mutex);
    ++m_PostCount;
    // Every waiter checks its own ticket, so all must be woken.
    int result = pthread_cond_broadcast(&m_Posted);
    pthread_mutex_unlock(&m_Mutex);
    ReportSemaphoreError("post to", result, 147);
}
