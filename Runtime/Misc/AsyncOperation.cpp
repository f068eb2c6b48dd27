/*
 * Manages the one callback slot of an operation. Setting it overwrites the slot without running an
 * earlier clean-up; invoking or dropping it empties the slot, so the clean-up runs at most once
 * per registration.
 */
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

void AsyncOperation::SetAsyncOperationCallback(DelayedCall* callback, Object* behaviour, void* userData, CleanupUserData* cleanup)
{
    m_CoroutineCallback = callback;
    m_CoroutineBehaviour = behaviour != nullptr ? behaviour->GetInstanceID() : kInstanceIDNone;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    DelayedCall* callback = m_CoroutineCallback;
    // Emptied before the call, so a nested invoke finds nothing to run. Members are read again
    // afterwards, so a reference must keep the operation alive throughout.
    m_CoroutineCallback = nullptr;
    // A lookup, not a load: a destroyed behaviour must not come back from its file.
    if (Object* behaviour = LookupInstanceMap(m_CoroutineBehaviour))
        callback(behaviour, m_CoroutineUserData);
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
}

void AsyncOperation::CleanupCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // The user data goes to the clean-up even though the callback never saw it.
    m_CoroutineCallback = nullptr;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
}

