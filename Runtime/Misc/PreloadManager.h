#pragma once
#include <atomic>
#include <vector>
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

// An operation of the preload manager: Perform runs on the loading thread;
// the main-thread part, when it has one, runs while the loading thread waits.
class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override
    {
        float progress;
        __atomic_load(&m_Progress, &progress, __ATOMIC_RELAXED);
        return progress;
    }
    int GetPriority() const override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    virtual void Perform() = 0;
    virtual void IntegrateMainThread() {}
    virtual bool HasIntegrateMainThread() const { return false; }
    virtual bool MustCompleteNextFrame() const { return false; }

protected:
    void SetProgress(float progress) { __atomic_store(&m_Progress, &progress, __ATOMIC_RELAXED); }

    std::atomic<int> m_Priority{0};
    std::atomic<bool> m_Done{false};
    // A plain float so the loaders' progress can write it, always atomically.
    float m_Progress = 0.0F;
};

// Unloads the assets nothing uses any more, on the main thread.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Queued; the caller owns one reference.
    static UnloadUnusedAssetsOperation* UnloadUnusedAssets();

    void Perform() override {}
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() const override { return true; }
};

// Runs queued operations one at a time, by priority, on the "CorvidPreload"
// thread, and completes them on the main thread: integration of what was
// loaded within a per-frame budget, the operation's main-thread part, then
// the waiting coroutine. The thread starts with the first queued work.
class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference of its own.
    void AddToQueue(PreloadManagerOperation* operation);

    // Main thread, once per frame: waits for everything when a queued operation
    // must complete next frame, else does one step.
    void UpdatePreloading();
    void UpdatePreloadingSingleStep();
    void WaitForAllAsyncOperationsToComplete();
    // True from queueing until the loading thread has finished the last operation.
    bool IsLoadingOrQueued();
    // Loading thread: there is work for a main thread waiting for the operations.
    void WakeMainThread() { m_MainThreadWorkSemaphore.Signal(); }

    void SetThreadPriority(int priorityClass) { m_Thread.SetPriority(priorityClass); }
    int GetThreadPriority() const { return m_Thread.GetPriority(); }

    // Joins the thread after serving its handoff, completes what finished and
    // drops what never ran (their coroutines are cleaned up, not resumed).
    void Stop();

private:
    static void* LoadingThreadEntry(void* manager);
    void RunLoadingLoop();
    PreloadManagerOperation* TakeNextOperation();
    void CompleteFinishedOperations();

    Thread m_Thread;
    Semaphore m_HandoffSemaphore;
    // One post per queued operation and per stop; an idle thread waits on it.
    Semaphore m_WorkSemaphore;
    // Posted by the loading thread when it hands over a main-thread step, waits
    // for integration or finishes an operation, so a waiting main thread need
    // not sleep it out.
    Semaphore m_MainThreadWorkSemaphore;
    Mutex m_QueueMutex;
    Mutex m_LoadingMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    PreloadManagerOperation* m_CurrentOperation;
    std::atomic<PreloadManagerOperation*> m_HandoffOperation;
    // Handed to the thread so it can attach; null without a running runtime.
    MonoDomain* m_RuntimeDomain;
    std::atomic<bool> m_QuitRequested;
};

// Milliseconds of integration per frame for the loading thread's priority class.
int GetIntegrationBudgetMilliseconds(int priorityClass);

// The manager, made on first use.
PreloadManager& GetPreloadManager();
// Null until something used the manager.
PreloadManager* GetPreloadManagerPtr();
void UpdatePreloading();
// Stops the manager when there is one.
void DrainPreloadManager();
void DeletePreloadManager();
