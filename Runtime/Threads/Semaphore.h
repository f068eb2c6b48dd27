#pragma once
#include <pthread.h>
#include <cstdint>

// Counting semaphore, initial count 0. Waiters are served first in, first
// out: the n-th wait to arrive consumes the n-th post.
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

private:
    void Create();
    void Destroy();

    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Posted;
    // Tickets: waits taken in arrival order, and posts made so far. The wait
    // holding ticket t may leave once more than t posts were made.
    uint64_t m_NextTicket;
    uint64_t m_PostCount;
};
