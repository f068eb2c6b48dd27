/*
 * Checks when delayed calls run, repeat, get cancelled and clean up, using a virtual clock so that
 * time moves only when a test says so. A test schedules calls with tagged user data, steps frames,
 * and runs passes with Update and a mode mask; callbacks and clean-ups append their tags to two
 * shared lists that are then compared. Several passes may fall into one frame, which is why passes
 * and frames are stepped separately. Later tests change the list of calls from inside callbacks
 * and clean-ups, where the manager is in the middle of walking it.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// Short names for the manager's mode bits, which tests combine with | into one mode or mask.
enum
{
    kAfterFixedUpdate = DelayedCallManager::kAfterFixedUpdate,
    kDynamic = DelayedCallManager::kRunDynamicFrameRate,
    kBeforeFixed = DelayedCallManager::kRunFixedFrameRate,
    kNextFrame = DelayedCallManager::kWaitForNextFrame,
    kEndOfFrame = DelayedCallManager::kEndOfFrame
};

// Calls and clean-ups record the tag their user data points at.
std::vector<int> s_Calls;
// Kept apart from the calls, so that a test can tell a clean-up after a run from one without a
// run.
std::vector<int> s_Cleanups;

void RecordCall(Object*, void* userData) { s_Calls.push_back(*static_cast<int*>(userData)); }
// Records the negated tag, so a run through this function cannot be taken for one through
// RecordCall. It also gives cancels a second function to match against.
void OtherCall(Object*, void* userData) { s_Calls.push_back(-*static_cast<int*>(userData)); }
// For calls with null user data, which the other two would dereference.
void RecordUntaggedCall(Object*, void*) { s_Calls.push_back(0); }
void RecordCleanup(void* userData) { s_Cleanups.push_back(*static_cast<int*>(userData)); }

class DelayedCallTest : public ::testing::Test
{
protected:
    // The virtual clock is switched on before the time manager is made. Both managers are then
    // registered by index, because CallDelayed and the cancel functions take no manager argument
    // and work on the registered one.
    void SetUp() override
    {
        s_Calls.clear();
        s_Cleanups.clear();
        CreateInstanceMap();
        PlatformUseVirtualClock(true);
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        m_Manager = std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, m_Time.get());
        SetManagerByIndex(kManagerDelayedCallManager, m_Manager.get());
        m_Object = MakeObject();
        // Past the reset and the pause step, so frames measure real time.
        NextFrame(0.0);
        NextFrame(0.0);
    }

    void TearDown() override
    {
        m_Manager.reset();
        m_Time.reset();
        PlatformUseVirtualClock(false);
    }

    // The instance ID makes the object known to the instance map, so a pending call can find out
    // later that its object is gone.
    static std::unique_ptr<Object> MakeObject()
    {
        std::unique_ptr<Object> object = std::make_unique<Object>(kMemBaseObject, kCreationModeNormal);
        AssignNewInstanceID(object.get());
        return object;
    }

    // Advances the clock by whole nanoseconds, 0.016 s being 16,000,000, and then updates the time
    // manager. Zero seconds still starts a new frame.
    void NextFrame(double seconds)
    {
        PlatformAdvanceVirtualClock(uint64_t(seconds * 1e9));
        m_Time->Update();
    }

    // Schedules on the fixture's object with the tag as user data and RecordCleanup as clean-up.
    // Note that the tag comes first here but after the delay in CallDelayed.
    void Schedule(int& tag, float delay, int mode, float repeatRate = 0.0F, DelayedCall* call = RecordCall)
    {
        CallDelayed(call, m_Object.get(), delay, &tag, repeatRate, RecordCleanup, mode);
    }

    std::unique_ptr<TimeManager> m_Time;
    std::unique_ptr<DelayedCallManager> m_Manager;
    std::unique_ptr<Object> m_Object;
};

TEST_F(DelayedCallTest, CallsRunInDueOrderAndEqualTimesInSchedulingOrder)
{
    int tags[] = {1, 2, 3, 4, 5, 6, 7};
    Schedule(tags[0], 0.5F, kDynamic);
    Schedule(tags[1], 0.5F, kDynamic);
    Schedule(tags[2], 0.2F, kDynamic);
    Schedule(tags[3], 0.5F, kDynamic);
    // First-frame calls of script components sort before ordinary due calls.
    Schedule(tags[4], -10.0F, kDynamic | kBeforeFixed | kAfterFixedUpdate);
    Schedule(tags[5], -1000.0F, kDynamic | kBeforeFixed | kAfterFixedUpdate);
    Schedule(tags[6], 0.0F, kDynamic);

    // Due at time zero are the delays -1000, -10 and 0, which are tags 6, 5 and 7 in that order.
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{6, 5, 7}));
    NextFrame(0.3);
    // At 0.3 s only tag 3 with its 0.2 s delay is due. At 0.6 s the three calls for 0.5 s follow
    // in the order they were scheduled: 1, 2, 4.
    m_Manager->Update(kDynamic);
    NextFrame(0.3);
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{6, 5, 7, 3, 1, 2, 4}));
    EXPECT_EQ(s_Cleanups, s_Calls) << "one-shot calls clean up after they ran";
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, ModeBitsChooseThePasses)
{
    struct Case { int mode, mask; bool runs; };
    const Case cases[] = {
        {kAfterFixedUpdate, kDynamic, false}, {kAfterFixedUpdate, kAfterFixedUpdate, true},
        {kDynamic | kBeforeFixed, kBeforeFixed, true}, {kEndOfFrame, kDynamic | kBeforeFixed | kAfterFixedUpdate, false},
        {kEndOfFrame, kEndOfFrame, true},
    };
    // A due call runs when its mode and the mask share a bit; one common bit is enough, as the
    // third case shows.
    for (const Case& c : cases)
    {
        s_Calls.clear();
        int tag = 1;
        Schedule(tag, 0.0F, c.mode);
        m_Manager->Update(c.mask);
        EXPECT_EQ(s_Calls.size(), c.runs ? 1u : 0u) << c.mode << " in " << c.mask;
        // Removes a call that did not run, so that it cannot show up in the next case.
        m_Manager->ClearAll();
    }
}

void ScheduleFromInsideAPass(Object* object, void* userData)
{
    RecordCall(object, userData);
    // Static, because the new call runs in a later pass, after this function has returned.
    static int tag = 2;
    CallDelayed(RecordCall, object, 0.0F, &tag, 0.0F, nullptr, kDynamic);
}

TEST_F(DelayedCallTest, CallMadeDuringAPassRunsInTheNextPass)
{
    int tag = 1;
    Schedule(tag, 0.0F, kDynamic, 0.0F, ScheduleFromInsideAPass);
    // The new call has no delay and is due at once, yet this pass must not reach it. Otherwise a
    // callback that keeps rescheduling itself would never let the pass end.
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1}));
    // The pass after LateUpdate, still in the same frame.
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));
}

TEST_F(DelayedCallTest, NextFrameModeWaitsForTheFollowingFrameAndRepeatsOncePerFrame)
{
    int wait = 1;
    int poll = 2;
    // The next-frame bit adds a condition to the due time; the dynamic bit still decides which
    // passes may run the call.
    Schedule(wait, 0.0F, kDynamic | kNextFrame);
    // The download poll: due on every pass, but never twice in one frame.
    Schedule(poll, 0.0F, kDynamic | kNextFrame, -1.0F);
    m_Manager->Update(kDynamic);
    m_Manager->Update(kDynamic);
    EXPECT_TRUE(s_Calls.empty()) << "due, but scheduled in this frame";

    NextFrame(0.016);
    m_Manager->Update(kDynamic);
    m_Manager->Update(kDynamic);
    // The first pass of the frame runs both calls. The second adds nothing: the wait is done and
    // the poll has had its turn in this frame.
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));

    NextFrame(0.016);
    m_Manager->Update(kDynamic);
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(s_Cleanups, (std::vector<int>{1})) << "a repeating call cleans up only when it ends";
}

struct CancelTarget
{
    Object* object;
    int* tag;
};
// Global, because a callback's user data already carries its tag and leaves no room for a second
// argument.
CancelTarget s_CancelTarget;

void CancelTheNextCall(Object* object, void* userData)
{
    RecordCall(object, userData);
    // With no match function given, this cancels every call of OtherCall on the object.
    CancelCallDelayed(s_CancelTarget.object, OtherCall, nullptr, nullptr);
}

TEST_F(DelayedCallTest, CancellingTheRecordThePassVisitsNextMovesThePassOn)
{
    int tags[] = {1, 2, 3};
    Schedule(tags[0], 0.0F, kDynamic, 0.0F, CancelTheNextCall);
    Schedule(tags[1], 0.0F, kDynamic, 0.0F, OtherCall);
    Schedule(tags[2], 0.0F, kDynamic);
    s_CancelTarget = {m_Object.get(), &tags[1]};

    // The first callback removes the very record the pass would visit next. The pass must not hold
    // on to that record and has to go on with tag 3; a run of the cancelled call would show as -2.
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 3}));
    // The cancel inside the first callback cleans up before that call's own clean-up.
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

void CancelItself(Object* object, void* userData)
{
    RecordCall(object, userData);
    // Removes the record whose callback is running at this moment, so the manager cannot rely on
    // it being there when the callback returns.
    CancelCallDelayed(object, CancelItself, nullptr, nullptr);
}

TEST_F(DelayedCallTest, RepeatingCallCanCancelItself)
{
    int tag = 1;
    Schedule(tag, 0.0F, kDynamic, 0.01F, CancelItself);
    m_Manager->Update(kDynamic);
    // Well past the 0.01 s repeat, so a call that had survived its own cancel would run again
    // here.
    NextFrame(0.1);
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1}));
    EXPECT_EQ(s_Cleanups, (std::vector<int>{1}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, CallOnADestroyedObjectOnlyCleansUpOnce)
{
    std::unique_ptr<Object> doomed = MakeObject();
    int tags[] = {1, 2};
    CallDelayed(RecordCall, doomed.get(), 0.0F, &tags[0], 0.5F, RecordCleanup, kDynamic);
    CallDelayed(RecordCall, nullptr, 0.0F, &tags[1], 0.0F, RecordCleanup, kDynamic);
    // The calls stay in the list when their object dies; they are dropped once they come due.
    doomed.reset();

    m_Manager->Update(kDynamic);
    // Also past the 0.5 s repeat of the first call, which shows that it is neither repeated nor
    // cleaned up a second time.
    NextFrame(1.0);
    m_Manager->Update(kDynamic);
    EXPECT_TRUE(s_Calls.empty());
    // The call scheduled on a null object is treated like the one whose object was destroyed: no
    // run, one clean-up.
    EXPECT_EQ(s_Cleanups, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, CleanUpNeedsBothAFunctionAndUserData)
{
    int tag = 1;
    // The first call has a clean-up function but no user data, the second has user data but no
    // function, so neither cleans up.
    CallDelayed(RecordUntaggedCall, m_Object.get(), 0.0F, nullptr, 0.0F, RecordCleanup, kDynamic);
    CallDelayed(RecordCall, m_Object.get(), 0.0F, &tag, 0.0F, nullptr, kDynamic);
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{0, 1}));
    EXPECT_TRUE(s_Cleanups.empty());
}

// Match function for cancels: it gets the call's user data and the canceller's, and a nonzero
// result cancels the call. It compares the values, not the pointers.
int CancelWhenTagsMatch(void* callUserData, void* cancelUserData)
{
    return *static_cast<int*>(callUserData) == *static_cast<int*>(cancelUserData);
}

TEST_F(DelayedCallTest, CancelsRemoveOnlyTheObjectsMatchingCallsAndCleanUp)
{
    std::unique_ptr<Object> other = MakeObject();
    int tags[] = {1, 2, 3, 4, 5};
    Schedule(tags[0], 1.0F, kDynamic);
    Schedule(tags[1], 2.0F, kDynamic);
    Schedule(tags[2], 3.0F, kDynamic, 0.0F, OtherCall);
    CallDelayed(RecordCall, other.get(), 1.0F, &tags[3], 0.0F, RecordCleanup, kDynamic);

    int matchTwo = 2;
    // Function and object match for tags 1 and 2, and the match function picks 2. Tag 4 belongs to
    // another object and is left alone.
    CancelCallDelayed(m_Object.get(), RecordCall, CancelWhenTagsMatch, &matchTwo);
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2}));
    // Cancels calls of either function. The clean-ups come in due order, 1 before 3, although
    // OtherCall is named first.
    CancelCallDelayedEither(m_Object.get(), OtherCall, RecordCall);
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);

    Schedule(tags[4], 1.0F, kDynamic);
    CancelAllCallDelayed(other.get());
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2, 1, 3, 4}));
    // The one left is tag 5, which belongs to the fixture's object.
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, DelayOrRepeatRateThatIsNotANumberNeverComesDueAndBlocksNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int tags[] = {1, 2, 3, 4};
    Schedule(tags[0], nan, kDynamic);
    // The first run is due normally; it is the next due time that becomes NaN, so the call runs
    // once and then stays in the list.
    Schedule(tags[1], 0.0F, kDynamic, nan);
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{2}));

    // NaN compares false with every number, so a NaN due time could upset the sorting or stop the
    // pass early. These two ordinary calls show that others still get through.
    Schedule(tags[2], 0.1F, kDynamic);
    Schedule(tags[3], 0.0F, kDynamic);
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame(0.1);
        m_Manager->Update(kDynamic);
    }
    EXPECT_EQ(s_Calls, (std::vector<int>{2, 4, 3}));
    EXPECT_EQ(m_Manager->GetCallCount(), 2u) << "still there to be cancelled";
    CancelAllCallDelayed(m_Object.get());
    // Tags 1 and 2 clean up only now, when they are cancelled.
    EXPECT_EQ(s_Cleanups, (std::vector<int>{4, 3, 1, 2}));
}

// Starts the pass count where the next increment wraps it.
class WrappingPassCountManager : public DelayedCallManager
{
public:
    using DelayedCallManager::DelayedCallManager;
    // One below the largest value: one pass brings the counter to its limit and the one after that
    // goes past it. decltype keeps this right if the counter's type changes.
    void StartPassCountAtItsLimit() { m_PassCounter = std::numeric_limits<decltype(m_PassCounter)>::max() - 1; }
};

TEST_F(DelayedCallTest, CallMadeInThePassBeforeTheCountWrapsRunsInTheNextPass)
{
    auto manager = std::make_unique<WrappingPassCountManager>(kMemBaseObject, kCreationModeNormal);
    // Takes the place of the fixture's manager, so that CallDelayed, also when called from inside
    // the callback, adds to this one.
    SetManagerByIndex(kManagerDelayedCallManager, manager.get());
    manager->StartPassCountAtItsLimit();
    int tag = 1;
    Schedule(tag, 0.0F, kDynamic, 0.0F, ScheduleFromInsideAPass);
    manager->Update(kDynamic);
    manager->Update(kDynamic);
    // The third pass shows that the new call ran exactly once, neither held back nor repeated
    // after the wrap.
    manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));
    // Destroyed while still registered; the fixture's manager is registered again right after, so
    // the index does not keep a dangling pointer.
    manager.reset();
    SetManagerByIndex(kManagerDelayedCallManager, m_Manager.get());
}

// Clean-ups that schedule or cancel while the list is being cleared or cancelled.
int s_RescheduledTag = 9;
// Adds a call from inside a clean-up. With no delay it sorts ahead of the calls that are still
// waiting.
void ScheduleAnotherCall(void* userData)
{
    RecordCleanup(userData);
    CallDelayed(RecordCall, s_CancelTarget.object, 0.0F, &s_RescheduledTag, 0.0F, RecordCleanup, kDynamic);
}

// Removes further records while a cancel is still at work, so that the outer cancel must not keep
// a position in the list across a clean-up.
void CancelEverythingElse(void* userData)
{
    RecordCleanup(userData);
    CancelAllCallDelayed(s_CancelTarget.object);
}

TEST_F(DelayedCallTest, CleanUpsMayScheduleAndCancelDuringCancelsAndClearAll)
{
    s_CancelTarget = {m_Object.get(), nullptr};
    int tags[] = {1, 2, 3};
    CallDelayed(RecordCall, m_Object.get(), 1.0F, &tags[0], 0.0F, ScheduleAnotherCall, kDynamic);
    CallDelayed(RecordCall, m_Object.get(), 2.0F, &tags[1], 0.0F, CancelEverythingElse, kDynamic);
    Schedule(tags[2], 3.0F, kDynamic);
    // Removes tag 1, whose clean-up schedules tag 9. That leaves 9, 2 and 3.
    CancelCallDelayed(m_Object.get(), RecordCall, CancelWhenTagsMatch, &tags[0]);
    EXPECT_EQ(s_Cleanups, (std::vector<int>{1}));
    EXPECT_EQ(m_Manager->GetCallCount(), 3u) << "the rescheduled call joins the two left";

    // The second clean-up cancels all, the rescheduled call among them.
    CancelCallDelayed(m_Object.get(), RecordCall, CancelWhenTagsMatch, &tags[1]);
    // Cancelling tag 2 sets off the cancel of everything else: 9 is due at once and 3 after three
    // seconds, so they clean up in that order.
    EXPECT_EQ(s_Cleanups, (std::vector<int>{1, 2, 9, 3}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);

    CallDelayed(RecordCall, m_Object.get(), 1.0F, &tags[0], 0.0F, ScheduleAnotherCall, kDynamic);
    // Only the calls present at the start are cleared. Clearing until the list is empty would
    // never end with a clean-up that schedules itself again.
    m_Manager->ClearAll();
    EXPECT_EQ(m_Manager->GetCallCount(), 1u) << "scheduled after the clearing";
    m_Manager->Update(kDynamic);
    EXPECT_EQ(s_Calls, (std::vector<int>{9}));
}

TEST_F(DelayedCallTest, ClearAllAndDestructionCleanUpInDueOrder)
{
    int tags[] = {1, 2, 3};
    Schedule(tags[0], 2.0F, kDynamic);
    Schedule(tags[1], 1.0F, kDynamic, 0.5F);
    m_Manager->ClearAll();
    // Tag 2 is due after one second and tag 1 after two, so the order is by due time and not by
    // scheduling. The repeat rate makes no difference.
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2, 1}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);

    Schedule(tags[2], 1.0F, kDynamic);
    // Destroying the manager cleans up what is pending without running it, as the empty call list
    // below confirms.
    m_Manager.reset();
    EXPECT_EQ(s_Cleanups, (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(s_Calls.empty());
}
} // namespace
