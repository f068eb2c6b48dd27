#pragma once
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Threads/RefCounter.h"

class Object;

// Queued work that a script coroutine can wait for. Reference counted: the
// creator holds one reference, the queue another, a script wrapper may hold a
// third and drop it from the finaliser thread, hence the guarded count.
class AsyncOperation
{
public:
    AsyncOperation() { m_References.Retain(); }
    virtual ~AsyncOperation() {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int priority) {}

    void Retain() { m_References.Retain(); }
    // Dropping the last reference deletes the operation.
    void Release()
    {
        if (m_References.Release())
            delete this;
    }

    // The behaviour is kept by instance ID, so one destroyed meanwhile is not called.
    void SetAsyncOperationCallback(DelayedCall* callback, Object* behaviour, void* userData, CleanupUserData* cleanup);
    // Resumes the waiting coroutine when its behaviour still exists; the clean-up runs in any case.
    void InvokeCoroutineCallback();
    // Drops the waiting coroutine without resuming it.
    void CleanupCoroutineCallback();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }

private:
    RefCounter m_References;
    DelayedCall* m_CoroutineCallback = nullptr;
    CleanupUserData* m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    InstanceID m_CoroutineBehaviour = kInstanceIDNone;
};
