/*
 * Runs script coroutines: steps the managed enumerator, reads what it yielded and arranges the
 * next step. The wait can sit with the delayed calls, a download, an asynchronous operation or
 * another coroutine, and holds one reference on the record meanwhile. A coroutine with no wait
 * left therefore ends when its last reference goes. A record with a managed wrapper outlives that
 * end until the wrapper is released, which is only queued at first and settled later on the main
 * thread.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <vector>

namespace
{
    const char* const kSourceFile = "Runtime/Mono/Coroutine";
    const char* const kBehaviourSourceFile = "Runtime/Mono/MonoBehaviour";
    const int kNextFrameAfterUpdate = DelayedCallManager::kWaitForNextFrame | DelayedCallManager::kRunDynamicFrameRate;

    typedef MonoBoolean (*MoveNextThunk)(MonoObject* enumerator, MonoException** exception);
    typedef MonoObject* (*CurrentThunk)(MonoObject* enumerator, MonoException** exception);

    // Records whose managed wrapper the finaliser thread let go, waiting for the main thread.
    Mutex s_ReleasedMutex;
    std::vector<Coroutine*> s_Released;
    std::atomic<bool> s_HasReleased(false);
    // Records are made and freed on the main thread only.
    int s_LiveCoroutines = 0;

    const CommonScriptingClasses& Common()
    {
        return GetMonoManager().GetCommonClasses();
    }

    InstanceID OwnerInstanceID(const Coroutine& coroutine)
    {
        return coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : kInstanceIDNone;
    }

    // A base that was not found is null and matches nothing, so an absent optional class never
    // reaches Mono. Interfaces are left out of the test.
    bool Derives(MonoClass* klass, MonoClass* base)
    {
        return base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
    }

    // On an exception the result means nothing, so the caller tests exception first; the invoke
    // path must not unbox then, as there is no boxed result.
    bool MoveNext(Coroutine& coroutine, MonoObject** exception)
    {
        if (coroutine.m_MoveNextEntry != nullptr)
            return reinterpret_cast<MoveNextThunk>(coroutine.m_MoveNextEntry)(coroutine.m_Enumerator, reinterpret_cast<MonoException**>(exception)) != 0;
        MonoObject* result = mono_runtime_invoke(coroutine.m_MoveNext, coroutine.m_Enumerator, nullptr, exception);
        return *exception == nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
    }

    MonoObject* Current(Coroutine& coroutine, MonoObject** exception)
    {
        if (coroutine.m_CurrentEntry != nullptr)
            return reinterpret_cast<CurrentThunk>(coroutine.m_CurrentEntry)(coroutine.m_Enumerator, reinterpret_cast<MonoException**>(exception));
        return mono_runtime_invoke(coroutine.m_Current, coroutine.m_Enumerator, nullptr, exception);
    }

    void Schedule(Coroutine& coroutine, float delay, int mode)
    {
        ++coroutine.m_RefCount;
        CallDelayed(&ResumeCoroutineCallback, coroutine.m_Behaviour, delay, &coroutine, 0.0F, &DropCoroutineReference, mode);
    }

    // An awaited coroutine that has already finished, its record kept by its wrapper, resumes the
    // waiter at once within this call instead of in a later frame.
    void WaitForCoroutine(Coroutine& coroutine, Coroutine* awaited)
    {
        if (awaited->m_IsFinished)
        {
            ResumeCoroutineCallback(coroutine.m_Behaviour, &coroutine);
            return;
        }
        if (awaited->m_WaitingCoroutine != nullptr)
        {
            // This coroutine gets no continuation: it ends when its last reference goes.
            ReportLogMessage("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!", 0, kSourceFile, __LINE__, kLogModeScriptCreation, OwnerInstanceID(coroutine));
            return;
        }
        // The link goes both ways so that whichever side ends first can clear the other's pointer.
        // The link itself holds the reference, which is dropped when it is cut.
        awaited->m_WaitingCoroutine = &coroutine;
        coroutine.m_WaitingFor = awaited;
        ++coroutine.m_RefCount;
    }

    // An operation has room for one callback: a second waiter gets an error and carries on in the
    // next frame, as does one whose operation is already done.
    void WaitForAsyncOperation(Coroutine& coroutine, AsyncOperation* operation)
    {
        // This reference is the one the delayed call's or the operation's clean-up releases.
        ++coroutine.m_RefCount;
        if (operation->IsDone())
        {
            CallDelayed(&ResumeCoroutineCallback, coroutine.m_Behaviour, 0.0F, &coroutine, 0.0F, &DropCoroutineReference, kNextFrameAfterUpdate);
            return;
        }
        if (!operation->HasCoroutineCallback())
        {
            operation->SetAsyncOperationCallback(&ResumeCoroutineCallback, coroutine.m_Behaviour, &coroutine, &DropCoroutineReference);
            // An operation awaited before has called back already; only its retain is left.
            if (coroutine.m_AsyncOperation != nullptr)
                coroutine.m_AsyncOperation->Release();
            coroutine.m_AsyncOperation = operation;
            // Kept alive until the record ends or awaits another operation, because
            // DropCoroutineReference still has to clear the callback on it.
            operation->Retain();
            return;
        }
        ReportLogMessage("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.", 0, kSourceFile, __LINE__, kLogModeError, OwnerInstanceID(coroutine));
        CallDelayed(&ResumeCoroutineCallback, coroutine.m_Behaviour, 0.0F, &coroutine, 0.0F, &DropCoroutineReference, kNextFrameAfterUpdate);
    }

    // Chooses the next wait from the yielded object's class. For a WaitForSeconds of 2 the first
    // field gives 2.0, which becomes the delay; null or an unrelated object, such as a boxed 0,
    // waits one frame. So does a coroutine or operation object whose native pointer is null.
    void ContinueAfter(Coroutine& coroutine, MonoObject* yielded)
    {
        if (yielded == nullptr)
        {
            Schedule(coroutine, 0.0F, kNextFrameAfterUpdate);
            return;
        }
        const CommonScriptingClasses& common = Common();
        MonoClass* klass = mono_object_get_class(yielded);
        if (Derives(klass, common.waitForSeconds))
            Schedule(coroutine, FirstFieldOf<float>(yielded), kNextFrameAfterUpdate);
        else if (Derives(klass, common.waitForFixedUpdate))
            Schedule(coroutine, 0.0F, DelayedCallManager::kAfterFixedUpdate);
        else if (Derives(klass, common.waitForEndOfFrame))
            Schedule(coroutine, 0.0F, DelayedCallManager::kEndOfFrame);
        else if (Derives(klass, common.coroutine) && FirstFieldOf<Coroutine*>(yielded) != nullptr)
            WaitForCoroutine(coroutine, FirstFieldOf<Coroutine*>(yielded));
        else if (Derives(klass, common.www))
        {
            // A download without a native request gives no continuation: the coroutine ends.
            if (WWW* request = FirstFieldOf<WWW*>(yielded))
            {
                // The reference the completion hook's clean-up releases.
                ++coroutine.m_RefCount;
                WaitForWWW(request, &ResumeCoroutineCallback, coroutine.m_Behaviour, &coroutine, &DropCoroutineReference);
            }
        }
        else if (Derives(klass, common.asyncOperation) && FirstFieldOf<AsyncOperation*>(yielded) != nullptr)
            WaitForAsyncOperation(coroutine, FirstFieldOf<AsyncOperation*>(yielded));
        else
            Schedule(coroutine, 0.0F, kNextFrameAfterUpdate);
    }

    void FreeRecord(Coroutine* coroutine)
    {
        UnlinkListNode(coroutine->m_Node);
        delete coroutine;
    }
}

Coroutine::Coroutine() : m_Node(this)
{
    ++s_LiveCoroutines;
}

Coroutine::~Coroutine()
{
    --s_LiveCoroutines;
}

int GetLiveCoroutineCount()
{
    return s_LiveCoroutines;
}

// Runs the first step at once, so the script's code up to its first yield executes inside this
// call. Returns null when that step finished, failed or left no wait, as the record may then be
// gone.
Coroutine* CreateScriptCoroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* method)
{
    ProcessReleasedCoroutines();
    MonoClass* klass = mono_object_get_class(enumerator);
    MonoMethod* moveNext = FindMethodByName(klass, "MoveNext", false);
    // C# iterators implement Current explicitly, so the method name carries the interface, as in
    // System.Collections.IEnumerator.get_Current; hence the match on the ending.
    MonoMethod* current = FindMethodEndingWith(klass, "get_Current");
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            ReportLogMessageString(FormatString("Coroutine '%s' couldn't be started!", mono_method_get_name(method)), 0, kSourceFile, __LINE__, kLogModeScriptCreation, behaviour.GetInstanceID());
        else
            ReportLogMessage("Coroutine couldn't be started!", 0, kSourceFile, __LINE__, kLogModeScriptCreation, behaviour.GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    coroutine->m_Enumerator = enumerator;
    // The record keeps a raw pointer, which the collector does not see; the pinned handle keeps
    // the enumerator alive and at that address.
    coroutine->m_EnumeratorHandle = mono_gchandle_new(enumerator, true);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    if (MonoScript::AreFastCallEntriesEnabled())
    {
        coroutine->m_MoveNextEntry = GetFastEntry(moveNext);
        coroutine->m_CurrentEntry = GetFastEntry(current);
    }
    coroutine->m_Behaviour = &behaviour;
    behaviour.GetActiveCoroutines().PushBack(coroutine->m_Node);

    CoroutineStep(*coroutine);
    // The count is 1 from creation and a wait arranged by the first step makes it 2, which means
    // pending. It is read before the drop, which can free the record.
    const bool pending = coroutine->m_RefCount > 1;
    DropCoroutineReference(coroutine);
    return pending ? coroutine : nullptr;
}

// Judges by the declared return type, not the object: a method declared to return object is not
// started even if it hands back an enumerator.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* returned)
{
    if (returned == nullptr)
        return nullptr;
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    if (mono_class_from_mono_type(returnType) != Common().iEnumerator)
        return nullptr;
    return CreateScriptCoroutine(behaviour, returned, method);
}

Coroutine* StartCoroutineByMethodName(MonoBehaviour& behaviour, const char* name, MonoObject* argument)
{
    const InstanceID instanceID = behaviour.GetInstanceID();
    if (!behaviour.IsGameObjectActive())
    {
        ReportLogMessageString(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, behaviour.GetName()), 0, kBehaviourSourceFile, __LINE__, kLogModeError, instanceID);
        return nullptr;
    }
    MonoMethod* method = behaviour.FindScriptMethodByName(name);
    if (method == nullptr)
    {
        ReportLogMessageString(FormatString("Coroutine '%s' couldn't be started!", name), 0, kBehaviourSourceFile, __LINE__, kLogModeError, instanceID);
        return nullptr;
    }
    void* entry = MonoScript::AreFastCallEntriesEnabled() ? GetFastEntry(method) : nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = behaviour.CallMethodWithOptionalArgument(method, entry, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, instanceID);
        return nullptr;
    }
    // The script may have destroyed the behaviour, so the identifier saved before the call is
    // looked up first; only the reference's address is used until the lookup confirms it.
    if (LookupInstanceMap(instanceID) != &behaviour || !behaviour.IsInstanceAlive())
        return nullptr;
    return StartCoroutineIfEnumerator(behaviour, method, result);
}

Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator)
{
    if (!behaviour.IsGameObjectActive())
    {
        ReportLogMessageString(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour.GetName()), 0, kBehaviourSourceFile, __LINE__, kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    return CreateScriptCoroutine(behaviour, enumerator, nullptr);
}

MonoObject* WrapCoroutineRecord(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    MonoObject* wrapper = GetMonoManager().NewScriptObjectOfClass(Common().coroutine);
    if (wrapper == nullptr)
        return nullptr;
    // From here the record also waits for ReleaseCoroutine before it is freed. Set only once the
    // wrapper exists, since without one that release would never come.
    coroutine->m_HasManagedWrapper = true;
    FirstFieldOf<Coroutine*>(wrapper) = coroutine;
    return wrapper;
}

// Runs the enumerator to its next yield and arranges the wait. After an exception or the end no
// new reference is taken, so the holder's drop ends the coroutine.
void CoroutineStep(Coroutine& coroutine)
{
    const InstanceID ownerID = OwnerInstanceID(coroutine);
    // MoveNext may stop this very coroutine and release its waits; the extra reference keeps the
    // record until the count has been read.
    ++coroutine.m_RefCount;
    MonoObject* exception = nullptr;
    const bool running = MoveNext(coroutine, &exception);
    const int count = coroutine.m_RefCount;
    DropCoroutineReference(&coroutine);
    // Only this step held it: the coroutine was stopped during MoveNext and may be gone.
    if (count == 1)
        return;
    if (exception != nullptr)
    {
        LogScriptingException(exception, ownerID);
        return;
    }
    if (!running)
    {
        if (Coroutine* waiting = coroutine.m_WaitingCoroutine)
        {
            // The link is cut before stepping because the waiter may set up a new wait in that
            // step. Its reference is dropped only afterwards, so the waiter survives the step.
            waiting->m_WaitingFor = nullptr;
            coroutine.m_WaitingCoroutine = nullptr;
            if (waiting->m_Behaviour != nullptr)
                CoroutineStep(*waiting);
            DropCoroutineReference(waiting);
        }
        return;
    }
    // Stopped during MoveNext while someone else still holds a reference, as the creator does in
    // the first step (count 2): no further wait may be arranged.
    if (coroutine.m_Behaviour == nullptr)
        return;
    MonoObject* yielded = Current(coroutine, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, ownerID);
        return;
    }
    ContinueAfter(coroutine, yielded);
}

void ResumeCoroutineCallback(Object* behaviour, void* userData)
{
    Coroutine& coroutine = *static_cast<Coroutine*>(userData);
    if (coroutine.m_Behaviour != nullptr && behaviour == coroutine.m_Behaviour)
        CoroutineStep(coroutine);
    else
        ReportLogMessage("Coroutine continue failure", 0, kSourceFile, __LINE__, kLogModeError, behaviour != nullptr ? behaviour->GetInstanceID() : kInstanceIDNone);
}

// Releases one reference and ends the coroutine at zero. A waiter still linked by then was not
// resumed by a normal finish, so its reference is dropped and it can end too, without another
// step.
void DropCoroutineReference(void* userData)
{
    // This cannot free the record handled below: it still counts the reference about to be
    // dropped, so its m_RefCount is not 0.
    ProcessReleasedCoroutines();
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_IsFinished = true;
    if (Coroutine* waiting = coroutine->m_WaitingCoroutine)
    {
        coroutine->m_WaitingCoroutine = nullptr;
        waiting->m_WaitingFor = nullptr;
        DropCoroutineReference(waiting);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_WaitingCoroutine = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    UnlinkListNode(coroutine->m_Node);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        // Its clean-up would release this coroutine again: only forget it.
        operation->SetAsyncOperationCallback(nullptr, nullptr, nullptr, nullptr);
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    if (coroutine->m_EnumeratorHandle != 0)
        mono_gchandle_free(coroutine->m_EnumeratorHandle);
    coroutine->m_EnumeratorHandle = 0;
    coroutine->m_Enumerator = nullptr;
    // Set last, because the nested releases above may settle queued wrappers; with this already
    // true they would free the record while it is in use here.
    coroutine->m_IsReleased = true;
    if (!coroutine->m_HasManagedWrapper)
        FreeRecord(coroutine);
}

void ReleaseCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The count and the wrapper flag are the main thread's: it settles the record.
    Mutex::AutoLock lock(s_ReleasedMutex);
    s_Released.push_back(coroutine);
    s_HasReleased.store(true, std::memory_order_release);
}

void ProcessReleasedCoroutines()
{
    if (!s_HasReleased.load(std::memory_order_acquire))
        return;
    std::vector<Coroutine*> released;
    {
        Mutex::AutoLock lock(s_ReleasedMutex);
        // Swapped out so that the records are settled without the lock and more can be queued
        // meanwhile.
        released.swap(s_Released);
        s_HasReleased.store(false, std::memory_order_relaxed);
    }
    for (Coroutine* coroutine : released)
    {
        if (!coroutine->m_HasManagedWrapper)
            continue;
        // Still running, or its release is under way further up the stack: that release frees it.
        if (coroutine->m_RefCount != 0 || !coroutine->m_IsReleased)
        {
            coroutine->m_HasManagedWrapper = false;
            continue;
        }
        if (coroutine->m_Node.IsInList())
            ReportLogMessage("coroutine->m_Node.is_attached()", 0, kSourceFile, __LINE__, kLogModeError, kInstanceIDNone);
        FreeRecord(coroutine);
    }
}

// Cancelling delayed calls and downloads drops their references first, which can already end and
// unlink those coroutines. The loop handles the rest, such as those waiting for a coroutine or an
// operation, or being stepped right now.
void StopBehaviourCoroutines(MonoBehaviour& behaviour)
{
    List<Coroutine>& coroutines = behaviour.GetActiveCoroutines();
    if (coroutines.IsEmpty())
        return;
    // Each removal's clean-up releases the reference its call held.
    CancelCallDelayed(&behaviour, &ResumeCoroutineCallback);
    CancelWWWWaits(&behaviour);
    // Starts from the head each time, because a drop can end further coroutines of this list.
    while (ListNode<Coroutine>* node = coroutines.First())
    {
        Coroutine* coroutine = node->GetOwner();
        UnlinkListNode(*node);
        // Tells a step still on the stack to arrange nothing more.
        coroutine->m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            // Both pointers are cleared before the drop, or the awaited coroutine would release
            // the same reference a second time.
            awaited->m_WaitingCoroutine = nullptr;
            coroutine->m_WaitingFor = nullptr;
            DropCoroutineReference(coroutine);
        }
        else if (coroutine->m_AsyncOperation != nullptr)
            DropCoroutineReference(coroutine);
    }
}
