/*
 * Maps native threads to their runtime threads in a small fixed table, matching entries by
 * pthread_self(). Attaching either raises the count of the thread's own entry or claims a free
 * one; detaching lowers it and leaves the runtime at zero. Both hold one mutex throughout, runtime
 * calls included.
 */
#include "Runtime/Mono/AttachedThreads.h"

#include "Runtime/Threads/Mutex.h"

#include <pthread.h>

namespace
{
    // An attachCount of 0 marks a free slot; the other fields then mean nothing.
    struct AttachedThread
    {
        pthread_t thread;
        MonoThread* runtimeThread;
        int attachCount;
    };

    Mutex s_TableMutex;
    AttachedThread s_Table[kMaxAttachedThreads] = {};
}

MonoThread* AttachNativeThread(MonoDomain* domain)
{
    Mutex::AutoLock lock(s_TableMutex);
    pthread_t self = pthread_self();
    // The thread's own entry first: a free slot before it must not attach it twice.
    AttachedThread* freeEntry = nullptr;
    for (AttachedThread& entry : s_Table)
    {
        if (entry.attachCount != 0 && pthread_equal(entry.thread, self))
        {
            ++entry.attachCount;
            return entry.runtimeThread;
        }
        if (entry.attachCount == 0 && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (freeEntry == nullptr)
        return nullptr;
    freeEntry->thread = self;
    freeEntry->runtimeThread = mono_thread_attach(domain);
    freeEntry->attachCount = 1;
    return freeEntry->runtimeThread;
}

bool DetachNativeThread()
{
    Mutex::AutoLock lock(s_TableMutex);
    pthread_t self = pthread_self();
    for (AttachedThread& entry : s_Table)
    {
        if (entry.attachCount == 0 || !pthread_equal(entry.thread, self))
            continue;
        // Attached twice, the count goes 2, 1, 0 and only the last step detaches.
        if (--entry.attachCount == 0)
        {
            mono_thread_detach(entry.runtimeThread);
            entry = AttachedThread{};
        }
        return true;
    }
    return false;
}
