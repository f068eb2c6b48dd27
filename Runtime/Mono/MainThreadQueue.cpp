/*
 * Keeps pairs of function and record from any thread in a mutex-guarded list until the main thread
 * runs them in order.
 */
#include "Runtime/Mono/MainThreadQueue.h"

#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <utility>
#include <vector>

namespace
{
    struct QueuedWork
    {
        MainThreadWork* work;
        void* record;
    };

    Mutex s_QueueMutex;
    std::vector<QueuedWork> s_Queue;
    // Lets the per-frame drain skip the lock when nothing was handed over.
    std::atomic<bool> s_HasQueued{false};
}

void QueueForMainThread(MainThreadWork* work, void* record)
{
    Mutex::AutoLock lock(s_QueueMutex);
    s_Queue.push_back({work, record});
    s_HasQueued.store(true, std::memory_order_release);
}

void RunQueuedMainThreadWork()
{
    if (!s_HasQueued.load(std::memory_order_acquire))
        return;
    std::vector<QueuedWork> queued;
    {
        Mutex::AutoLock lock(s_QueueMutex);
        queued.swap(s_Queue);
        // Cleared under the lock that guards the append, so work queued after the swap raises the
        // flag again and is not lost.
        s_HasQueued.store(false, std::memory_order_relaxed);
    }
    for (const QueuedWork& entry : queued)
        entry.work(entry.record);
}
