#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/MemoryPool.h"

typedef void DelayedCall(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Non-zero cancels the call whose user data is given first.
typedef int ShouldCancelCall(void* callUserData, void* cancelUserData);

// The call list's nodes come from one process-wide pool made on first use.
template<class T>
class DelayedCallNodeAllocator
{
public:
    typedef T value_type;

    DelayedCallNodeAllocator() = default;
    template<class U> DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(Pool().Allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t) { Pool().Deallocate(block); }

    template<class U> bool operator==(const DelayedCallNodeAllocator<U>&) const { return true; }
    template<class U> bool operator!=(const DelayedCallNodeAllocator<U>&) const { return false; }

private:
    static MemoryPool& Pool()
    {
        static MemoryPool pool(false, "DelayedCallManager", int(sizeof(T)), 32768, kMemPoolAlloc);
        return pool;
    }
};

// Every timed callback of the engine, bound to an object by instance ID and
// run in the frame's delayed-call passes that its mode names. Callbacks may
// schedule and cancel calls, their own included, while a pass runs.
class DelayedCallManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, kClassIDDelayedCallManager)
    CORVID_DECLARE_TRANSFER()

    // Mode bits: the passes a call may run in, plus the next-frame bit.
    enum
    {
        kAfterFixedUpdate = 1,
        kRunDynamicFrameRate = 2,   // after Update and after LateUpdate
        kRunFixedFrameRate = 4,     // before the fixed steps
        kWaitForNextFrame = 8,      // no earlier than the frame after scheduling (and after each repetition)
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32
    };

    DelayedCallManager(MemoryLabel label, CreationMode mode);
    ~DelayedCallManager() override;

    void CallDelayed(DelayedCall* call, Object* object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int mode);
    // One pass over the due calls whose mode shares a bit with the mask.
    void Update(int modeMask);

    void CancelCallDelayed(InstanceID object, DelayedCall* call, ShouldCancelCall* shouldCancel, void* cancelUserData);
    void CancelCallDelayedEither(InstanceID object, DelayedCall* callA, DelayedCall* callB);
    void CancelAllCallDelayed(InstanceID object);
    // Runs every clean-up in due-time order and drops all calls.
    void ClearAll();

    size_t GetCallCount() const { return m_CallObjects.size(); }

private:
    struct Callback
    {
        int32_t earliestFrame;      // -1: any frame
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        InstanceID object;
        uint32_t mode;
        uint32_t passAdded;
    };
    typedef std::multimap<float, Callback, std::less<float>, DelayedCallNodeAllocator<std::pair<const float, Callback>>> Container;

    template<class Matches>
    void CancelMatching(InstanceID object, Matches matches);
    // Moves the pass on first when it was about to visit the record.
    void Remove(Container::iterator record);
    void RemoveWithCleanup(Container::iterator record);

    Container m_CallObjects;
    Container::iterator m_NextIterator;

protected:
    // Reachable from a subclass so that tests can start the count near its wrap.
    uint32_t m_PassCounter;
};

DelayedCallManager& GetDelayedCallManager();

// A delay of exactly 0 is due at once; a repeat rate of 0 is one-shot.
void CallDelayed(DelayedCall* call, Object* object, float delay, void* userData, float repeatRate, CleanupUserData* cleanup, int mode);
// A null matcher cancels every call of the object with that callback.
void CancelCallDelayed(Object* object, DelayedCall* call, ShouldCancelCall* shouldCancel = nullptr, void* cancelUserData = nullptr);
void CancelCallDelayedEither(Object* object, DelayedCall* callA, DelayedCall* callB);
void CancelAllCallDelayed(Object* object);
