/*
 * Collects release calls from any thread under a mutex and runs them, a whole list at a time, in
 * the order they were queued when the main thread drains it.
 */
#include "Runtime/Mono/FinalizerReleaseQueue.h"

#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <utility>
#include <vector>

namespace
{
    struct QueuedRelease
    {
        ReleaseRecordFunction* release;
        void* record;
    };

    Mutex s_QueueMutex;
    std::vector<QueuedRelease> s_Queue;
    // Lets the per-frame drain skip the lock when nothing was handed over.
    std::atomic<bool> s_HasQueued{false};
}

void QueueRecordRelease(ReleaseRecordFunction* release, void* record)
{
    Mutex::AutoLock lock(s_QueueMutex);
    s_Queue.push_back({release, record});
    s_HasQueued.store(true, std::memory_order_release);
}

void ReleaseQueuedRecords()
{
    if (!s_HasQueued.load(std::memory_order_acquire))
        return;
    std::vector<QueuedRelease> queued;
    {
        Mutex::AutoLock lock(s_QueueMutex);
        queued.swap(s_Queue);
        s_HasQueued.store(false, std::memory_order_relaxed);
    }
    // Runs unlocked, so a release function may queue another record; that one waits for the next
    // drain.
    for (const QueuedRelease& entry : queued)
        entry.release(entry.record);
}
