/*
 * Runs queued operations one at a time on a loading thread and finishes them on the main thread.
 * An operation moves from m_Queue to m_CurrentOperation, through m_HandoffOperation if it has a
 * main-thread part, then to m_Finished, where the main thread runs its callback and drops the
 * manager's reference. m_QueueMutex guards the lists and the current operation; semaphores wake
 * whichever side is idle. The main thread must keep stepping, because the loading thread blocks in
 * a handoff until it is served.
 */
#include "Runtime/Misc/PreloadManager.h"
#include <algorithm>
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/LevelLoadingServices.h"
#include "Runtime/Mono/AttachedThreads.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Misc/PreloadManager";
const size_t kLoadingThreadStackSize = 524288;
const int kLoadingThreadProcessor = 1;
// Upper limit of one sleep in WaitForAllAsyncOperationsToComplete, which then looks again even if
// nothing was posted.
const double kIntegrationWaitSeconds = 0.02;
const double kStopPollSeconds = 0.01;

PreloadManager* s_PreloadManager = nullptr;
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // Runs during a handoff, so the loading thread is parked and no other operation is being
    // performed.
    GarbageCollectSharedAssets(true);
    SetProgress(1.0F);
    m_Done = true;
}

// An unknown class gets the same 4 ms as below-normal priority. The caller turns the result into
// seconds: 10 becomes 0.01.
int GetIntegrationBudgetMilliseconds(int priorityClass)
{
    switch (priorityClass)
    {
    case kLowPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighPriority:
        return 50;
    default:
        return 4;
    }
}

PreloadManager::PreloadManager()
    : m_CurrentOperation(nullptr)
    , m_HandoffOperation(nullptr)
    , m_RuntimeDomain(nullptr)
    , m_QuitRequested(false)
{
    m_Thread.SetName("CorvidPreload");
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    // This reference is released after the completion callback, or by Stop if the operation never
    // ran.
    operation->Retain();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

void PreloadManager::UpdatePreloading()
{
    // The flag is gathered under the lock but acted on outside it: the wait takes the same mutex
    // again, and so does the loading thread to make headway.
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_CurrentOperation != nullptr)
            mustComplete = mustComplete || m_CurrentOperation->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllAsyncOperationsToComplete();
    else
        UpdatePreloadingSingleStep();
}

void PreloadManager::UpdatePreloadingSingleStep()
{
    bool start;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Once asked to quit the thread is not started again before Stop ends.
        start = !m_Thread.IsRunning() && !m_QuitRequested && !m_Queue.empty();
    }
    if (start)
    {
        // Must be set before Start, since the new thread reads it first thing. Null makes the
        // thread run without attaching.
        m_RuntimeDomain = IsManagedRuntimeRunning() ? mono_domain_get() : nullptr;
        m_Thread.SetPriority(kBelowNormalPriority);
        m_Thread.Start(&PreloadManager::LoadingThreadEntry, this, kLoadingThreadStackSize, kLoadingThreadProcessor);
    }

    UploadQueuedTextures();
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->IntegrateThreadedObjectsWithTimeout(float(GetIntegrationBudgetMilliseconds(m_Thread.GetPriority())) / 1000.0F);

    // The exchange takes the operation exactly once. The loading thread is blocked until the
    // signal below, so the main-thread part can use what Perform left in the operation.
    if (PreloadManagerOperation* handoff = m_HandoffOperation.exchange(nullptr))
    {
        handoff->IntegrateMainThread();
        FullMemoryBarrier();
        m_HandoffSemaphore.Signal();
    }

    CompleteFinishedOperations();
}

void PreloadManager::CompleteFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Swapped out so that the callbacks run without the lock; one that queues more work needs
        // this mutex in AddToQueue.
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        // The callback comes before the release, which may drop the last reference.
        operation->InvokeCoroutineCallback();
        operation->Release();
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    // Ends when nothing is queued or being performed. An operation that finishes after the last
    // step gets its callback in the next one.
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep();
        // Entries the per-frame integration may not take are no reason to poll:
        // spinning here would fight the loading thread for its locks.
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        if (persistentManager == nullptr || !persistentManager->CanIntegrateThreadedObjectsNow())
            m_MainThreadWorkSemaphore.WaitForSignal(kIntegrationWaitSeconds);
    }
}

bool PreloadManager::IsLoadingOrQueued()
{
    // The loading thread holds this mutex from before Perform until the operation is in
    // m_Finished, main-thread part included.
    if (m_LoadingMutex.IsLocked())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_CurrentOperation != nullptr || !m_Queue.empty();
}

void* PreloadManager::LoadingThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->RunLoadingLoop();
    return nullptr;
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Queue.empty())
        return nullptr;
    // The first of the highest priority: equal ones run in queue order.
    std::vector<PreloadManagerOperation*>::iterator best = m_Queue.begin();
    // The strict comparison keeps the earlier of two equals: with priorities 0, 5, 5 the second
    // entry is taken.
    for (std::vector<PreloadManagerOperation*>::iterator it = m_Queue.begin() + 1; it != m_Queue.end(); ++it)
    {
        if ((*it)->GetPriority() > (*best)->GetPriority())
            best = it;
    }
    // Set under the same lock as the removal, so IsLoadingOrQueued cannot catch the operation in
    // neither place.
    m_CurrentOperation = *best;
    m_Queue.erase(best);
    return m_CurrentOperation;
}

void PreloadManager::RunLoadingLoop()
{
    MonoDomain* domain = m_RuntimeDomain;
    m_RuntimeDomain = nullptr;
    bool attached = false;
    if (domain != nullptr)
    {
        // When attaching fails, loading still goes on; the result is kept so that only an attached
        // thread detaches at the end.
        attached = AttachNativeThread(domain) != nullptr;
        if (!attached)
            ReportLogMessage("The loading thread could not attach to the managed runtime: every attached-thread slot is taken.", 0, kSourceFile, __LINE__, kLogModeError, 0);
    }

    // Checked only between operations, so one that was taken is always carried through. A surplus
    // post on m_WorkSemaphore just costs one more look at an empty queue.
    while (!m_QuitRequested)
    {
        PreloadManagerOperation* operation = TakeNextOperation();
        if (operation == nullptr)
        {
            // Woken by the next queued operation or by Stop, not by polling.
            m_WorkSemaphore.WaitForSignal();
            continue;
        }

        m_LoadingMutex.Lock();
        operation->Perform();
        if (operation->HasIntegrateMainThread())
        {
            FullMemoryBarrier();
            // The operation is published before the main thread is woken; the other way round, it
            // could wake and find nothing to integrate.
            m_HandoffOperation = operation;
            m_MainThreadWorkSemaphore.Signal();
            m_HandoffSemaphore.WaitForSignal();
            FullMemoryBarrier();
        }
        {
            Mutex::AutoLock lock(m_QueueMutex);
            m_Finished.push_back(operation);
            m_CurrentOperation = nullptr;
        }
        m_LoadingMutex.Unlock();
        // Posted after the unlock, so that a woken main thread does not still see this operation
        // as loading.
        m_MainThreadWorkSemaphore.Signal();
    }

    if (attached)
        DetachNativeThread();
}

void PreloadManager::Stop()
{
    // The flag goes up before the post, so an idle thread that wakes sees it and leaves its loop.
    m_QuitRequested = true;
    m_WorkSemaphore.Signal();
    while (m_Thread.IsRunning())
    {
        // Stepping goes on because the thread may be waiting in a handoff; joining it straight
        // away would then block both threads for good.
        UpdatePreloadingSingleStep();
        ThreadSleep(kStopPollSeconds);
    }
    m_Thread.Join(true);

    // The thread may have finished its last operation after the last step above.
    CompleteFinishedOperations();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
        {
            operation->CleanupCoroutineCallback();
            operation->Release();
        }
        m_Queue.clear();
        m_Finished.clear();
    }
    m_RuntimeDomain = nullptr;
    // Lets the next step with queued work start the thread again.
    m_QuitRequested = false;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void DrainPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void DeletePreloadManager()
{
    // The destructor stops the thread first, and the global still points at the manager meanwhile,
    // so operations served during the stop reach the same instance through GetPreloadManager.
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}
