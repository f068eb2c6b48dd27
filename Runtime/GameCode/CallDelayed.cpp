/*
 * Keeps timed callbacks in a multimap sorted by due time and runs the due ones in passes.
 * CallDelayed adds a record, Update walks from the earliest due time up to now, and the cancel
 * methods and ClearAll take records out and run their clean-ups. Callbacks may change the list
 * while Update walks it, so the walk's position lives in m_NextIterator, which Remove moves on
 * when that record goes. The free functions at the end forward to the one manager, turning an
 * object pointer into its instance ID.
 */
#include "Runtime/GameCode/CallDelayed.h"
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Due at once, and before ordinary calls scheduled with small positive delays.
const double kImmediateDelay = -1.0;

struct PendingCleanup
{
    CleanupUserData* cleanup;
    void* userData;
};

// NaN breaks the list's ordering and would stall every call behind it: it is never due.
float DueTimeKey(double dueTime)
{
    return std::isnan(dueTime) ? std::numeric_limits<float>::infinity() : float(dueTime);
}

void RunCleanup(CleanupUserData* cleanup, void* userData)
{
    // Null user data means there is nothing to release, so the clean-up is not called for it.
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}
}

CORVID_IMPLEMENT_CLASS(DelayedCallManager)
CORVID_IMPLEMENT_TRANSFER(DelayedCallManager)

template<class TransferFunction>
void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    // Calls are run-time state only.
    Super::Transfer(transfer);
}

DelayedCallManager::DelayedCallManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_NextIterator(m_CallObjects.end())
    , m_PassCounter(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::CallDelayed(DelayedCall* call, Object* object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int mode)
{
    const TimeManager& time = GetTimeManager();
    Callback callback;
    // Scheduled in frame 7 with the next-frame bit, the call waits for frame 8; -1 passes the
    // frame test at once.
    callback.earliestFrame = (mode & kWaitForNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeat = repeatRate != 0.0F;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.object = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
    callback.mode = uint32_t(mode);
    // Marks the call with the current pass, so one made by a running callback is left for a later
    // pass; without this, a callback that reschedules itself with delay 0 could run again in the
    // same Update.
    callback.passAdded = m_PassCounter;
    // At time 10, delay 0 gives 9 and delay 0.5 gives 10.5, so the immediate call sorts first and
    // is already due.
    const double dueTime = time.GetCurTime() + (delay == 0.0F ? kImmediateDelay : double(delay));
    // Calls mostly come due in the order they are made (a level's first-frame calls
    // all at once): the end is tried first, and equal times still go after their peers.
    m_CallObjects.emplace_hint(m_CallObjects.end(), DueTimeKey(dueTime), callback);
}

void DelayedCallManager::Update(int modeMask)
{
    const TimeManager& time = GetTimeManager();
    const float now = float(time.GetCurTime());
    const int32_t frame = time.GetFrameCount();
    // Passes are only compared for equality, so the count wraps (after months of frames).
    ++m_PassCounter;

    Container::iterator record = m_CallObjects.begin();
    while (record != m_CallObjects.end() && record->first <= now)
    {
        // Saved before anything runs, because the callback may erase the following record; Remove
        // then corrects this member, which a local iterator would miss.
        m_NextIterator = std::next(record);
        // A copy, since the record is erased before its callback and clean-up use these values.
        const Callback callback = record->second;
        // A due record that fails one of these tests stays in the list and is tried again in later
        // passes.
        const bool eligible = (callback.mode & uint32_t(modeMask)) != 0 && callback.passAdded != m_PassCounter && frame >= callback.earliestFrame;
        if (eligible)
        {
            Object* object = LookupInstanceMap(callback.object);
            if (object == nullptr)
                RemoveWithCleanup(record);
            else if (!callback.repeat)
            {
                // Taken out before the call, so that a callback cancelling its own object's calls
                // does not find this record and run its clean-up a second time.
                Remove(record);
                callback.call(object, callback.userData);
                RunCleanup(callback.cleanup, callback.userData);
            }
            else
            {
                Callback repeated = callback;
                if ((callback.mode & kWaitForNextFrame) != 0)
                    repeated.earliestFrame = time.GetFrameCount() + 1;
                // The next time builds on the old due time, not on now: due at 1.0 with rate 0.5
                // gives 1.5 even when run at 1.2. Inserting it before the call lets the callback
                // cancel its own repetition. The clean-up is not run here, as the new record still
                // holds the user data.
                m_CallObjects.insert(std::make_pair(DueTimeKey(record->first + callback.repeatRate), repeated));
                Remove(record);
                callback.call(object, callback.userData);
            }
        }
        record = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

void DelayedCallManager::Remove(Container::iterator record)
{
    if (record == m_NextIterator)
        ++m_NextIterator;
    m_CallObjects.erase(record);
}

void DelayedCallManager::RemoveWithCleanup(Container::iterator record)
{
    const Callback callback = record->second;
    Remove(record);
    RunCleanup(callback.cleanup, callback.userData);
}

template<class Matches>
void DelayedCallManager::CancelMatching(InstanceID object, Matches matches)
{
    // Clean-ups run once the list is settled, so they too may schedule and cancel.
    std::vector<PendingCleanup> cleanups;
    for (Container::iterator record = m_CallObjects.begin(); record != m_CallObjects.end();)
    {
        Container::iterator next = std::next(record);
        const Callback& callback = record->second;
        if (callback.object == object && matches(callback))
        {
            // Must come before Remove, since callback refers into the record.
            cleanups.push_back({callback.cleanup, callback.userData});
            Remove(record);
        }
        record = next;
    }
    for (const PendingCleanup& pending : cleanups)
        RunCleanup(pending.cleanup, pending.userData);
}

void DelayedCallManager::CancelCallDelayed(InstanceID object, DelayedCall* call, ShouldCancelCall* shouldCancel, void* cancelUserData)
{
    CancelMatching(object, [&](const Callback& callback) {
        return callback.call == call && (shouldCancel == nullptr || shouldCancel(callback.userData, cancelUserData) != 0);
    });
}

void DelayedCallManager::CancelCallDelayedEither(InstanceID object, DelayedCall* callA, DelayedCall* callB)
{
    CancelMatching(object, [&](const Callback& callback) { return callback.call == callA || callback.call == callB; });
}

void DelayedCallManager::CancelAllCallDelayed(InstanceID object)
{
    CancelMatching(object, [](const Callback&) { return true; });
}

void DelayedCallManager::ClearAll()
{
    // Taken out first: a clean-up that schedules or cancels sees an empty list, not one being walked.
    Container cleared;
    cleared.swap(m_CallObjects);
    // Also ends a running Update, whose next step then finds the end of the list.
    m_NextIterator = m_CallObjects.end();
    for (const auto& record : cleared)
        RunCleanup(record.second.cleanup, record.second.userData);
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerByIndex(kManagerDelayedCallManager));
}

void CallDelayed(DelayedCall* call, Object* object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int mode)
{
    GetDelayedCallManager().CallDelayed(call, object, delay, userData, repeatRate, cleanup, mode);
}

void CancelCallDelayed(Object* object, DelayedCall* call, ShouldCancelCall* shouldCancel, void* cancelUserData)
{
    GetDelayedCallManager().CancelCallDelayed(object != nullptr ? object->GetInstanceID() : kInstanceIDNone, call, shouldCancel, cancelUserData);
}

void CancelCallDelayedEither(Object* object, DelayedCall* callA, DelayedCall* callB)
{
    GetDelayedCallManager().CancelCallDelayedEither(object != nullptr ? object->GetInstanceID() : kInstanceIDNone, callA, callB);
}

void CancelAllCallDelayed(Object* object)
{
    GetDelayedCallManager().CancelAllCallDelayed(object != nullptr ? object->GetInstanceID() : kInstanceIDNone);
}
