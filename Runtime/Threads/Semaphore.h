#pragma once
#include <pthread.h>

// Counting semaphore, initial count 0. Waiters are served first in, first
// out: each post releases the longest-waiting thread, and only that one.
class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Post once.
    void Signal();
    // Block until a post is available and consume it.
    void WaitForSignal();
    // Block until a post is available or the time is up; true when a post was consumed.
    bool WaitForSignal(double timeoutSeconds);
    // Consume a post when one is available; never blocks.
    bool TryWaitForSignal();
    // Threads blocked in WaitForSignal right now (for tests and diagnostics).
    int GetWaitingThreadCount();

private:
    struct Waiter;

    void Create();
    void Destroy();
    // Waits until released, or until the monotonic deadline when one is given.
    bool Wait(const timespec* deadline);
    // Takes out a waiter whose wait failed before a post released it.
    void RemoveWaiter(Waiter* waiter);

    pthread_mutex_t m_Mutex;
    // Posts nobody has consumed yet; non-zero only while no thread waits.
    unsigned m_Count;
    // Blocked threads, oldest first; each lives on its waiter's stack.
    Waiter* m_FirstWaiter;
    Waiter* m_LastWaiter;
};
