/*
 * Checks how a fired animation event reaches the methods of managed scripts: which argument a
 * method receives, which scripts are called and in what order, and what is logged when a call is
 * impossible or throws. The managed handlers append text to a log, and each test fires an event,
 * directly or by advancing an animation state, and compares what TakeLog returns. Where text is
 * not enough, static fields of the probe class carry raw addresses and offsets between the two
 * sides. The fixture remembers the objects it makes by instance ID and destroys them after each
 * test.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Mono/Coroutine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Corvid::GameObject;
using testing::HasSubstr;

namespace
{
// Taking the log also empties it, which is why consecutive checks in one test each see only the
// text written since the previous one.
std::string TakeLog() { return InvokeTestStaticString("StepLog", "TakeLog", nullptr); }

// The named field must be pointer-sized, because the runtime copies the field's full size into the
// local. Static fields exist once per domain, so they are reached through the class's vtable in
// the current domain.
void* StaticPointer(const char* field)
{
    MonoClass* klass = TestScriptClass("EventHandlerProbe");
    void* value = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &value);
    return value;
}

void SetStaticInt(const char* field, int32_t value)
{
    MonoClass* klass = TestScriptClass("EventHandlerProbe");
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &value);
}

// Each part of the payload has a different value, so the text a handler writes shows which part it
// was given. The time matters only when a state is advanced across it.
AnimationEvent Event(const char* function)
{
    AnimationEvent event;
    event.time = 0.5F;
    event.functionName = function;
    event.data = "stride";
    event.floatParameter = 2.5F;
    event.intParameter = 12;
    return event;
}
}

// Game objects carrying the handler scripts; events fired through the first script as the animation.
class AnimationEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        m_Frame = std::make_unique<TestFrameManagers>();
        InstallGameObjectUtilityServices();
        // Throws away text left by an earlier test.
        TakeLog();
    }

    void TearDown() override
    {
        // Game objects go before the scripts their behaviours were made from.
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID script : m_Scripts)
            DestroyObjectNow(LookupInstanceMap(script));
        m_Frame.reset();
        // A test may end with a coroutine still waiting at its yield. This runs after its
        // behaviour is destroyed and while m_Manager, released only with the fixture, still
        // exists.
        ProcessReleasedCoroutines();
        SetGameObjectServices(nullptr);
        SetWorldPlaying(true);
    }

    // A game object with the given scripts, in that component order.
    std::vector<MonoBehaviour*> Make(const char* name, std::initializer_list<const char*> classes)
    {
        GameObject* gameObject = NewTestGameObject(name);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        std::vector<MonoBehaviour*> behaviours;
        for (const char* className : classes)
        {
            MonoScript* script = ScriptFixture::NewScript(*m_Manager, className);
            m_Scripts.push_back(script->GetInstanceID());
            behaviours.push_back(ScriptFixture::AddScript(*gameObject, *script));
        }
        // The results are in the order of the class names, so index 0 is the first script named.
        return behaviours;
    }

    TestManagerPtr m_Manager;
    std::unique_ptr<TestFrameManagers> m_Frame;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_Scripts;
};

TEST_F(AnimationEvents, EachSupportedParameterReceivesItsPartOfTheEvent)
{
    MonoBehaviour* handler = Make("Runner", {"EventHandlerProbe"})[0];
    GameObject* target = NewTestGameObject("Target");
    m_GameObjects.push_back(target->GetInstanceID());
    struct Case
    {
        const char* function;
        Object* reference;
        const char* expected;
    };
    // A null reference still leads to a call, which reports "object null". The last row expects a
    // function name that no script answers to be no error: the result is still true and nothing is
    // logged.
    const Case cases[] = {
        {"NoArgument", nullptr, "none"},
        {"TakesInt", nullptr, "int 12"},
        {"TakesFloat", nullptr, "float 2.5"},
        {"TakesString", nullptr, "string stride"},
        {"TakesEnum", nullptr, "enum Strong"},
        {"TakesObject", target, "object Target"},
        {"TakesObject", nullptr, "object null"},
        {"TakesGameObject", target, "game object Target"},
        {"Unknown", target, ""},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so an entry is blamed on the function that caused it.
        LogCapture log;
        AnimationEvent event = Event(c.function);
        event.objectReferenceParameter = PPtr<Object>(c.reference);
        EXPECT_TRUE(FireAnimationEvent(event, nullptr, *handler)) << c.function;
        EXPECT_EQ(c.expected, TakeLog()) << c.function;
        EXPECT_TRUE(log.Entries().empty()) << c.function;
    }
}

TEST_F(AnimationEvents, AnEventArgumentPointsAtTheEventWithItsSenderOnlyDuringTheCall)
{
    MonoBehaviour* handler = Make("Runner", {"EventHandlerProbe"})[0];
    AnimationEvent event = Event("TakesEvent");
    // The managed handler receives only the event's address. It is told how far into the event the
    // sender lies, so it can read that field during the call without knowing the native layout.
    SetStaticInt("senderOffset", int32_t(reinterpret_cast<char*>(&event.stateSender) - reinterpret_cast<char*>(&event)));
    AnimationState* state = reinterpret_cast<AnimationState*>(&event.floatParameter);  // any address stands for the state
    EXPECT_TRUE(FireAnimationEvent(event, state, *handler));
    EXPECT_EQ("event", TakeLog());
    // The handler saw the address of this very event, not of a copy.
    EXPECT_EQ(&event, StaticPointer("eventDuringCall"));
    EXPECT_EQ(state, StaticPointer("senderDuringCall"));
    EXPECT_EQ(nullptr, event.stateSender);
    MonoObject* kept = InvokeTestStatic("EventHandlerProbe", "KeptEventPointer", nullptr);
    // Unboxing gives the address of the boxed pointer, so one more dereference is needed to reach
    // the pointer itself.
    EXPECT_EQ(nullptr, *static_cast<void**>(mono_object_unbox(kept))) << "detached after the call, so its finaliser frees nothing";
}

TEST_F(AnimationEvents, UnsupportedSignaturesAreReportedAndTheOtherScriptsStillCalled)
{
    std::vector<MonoBehaviour*> scripts = Make("Runner", {"EventHandlerProbe", "SecondEventHandlerProbe"});
    for (const char* function : {"Flag", "Pair"})
    {
        LogCapture log;
        AnimationEvent event = Event(function);
        // Fired through the second script, yet the error below carries the first one's ID: the
        // event goes to the scripts of the whole game object, not just to the one passed in.
        EXPECT_TRUE(FireAnimationEvent(event, nullptr, *scripts[1]));
        ASSERT_EQ(1u, log.Entries().size()) << function;
        const LoggedEntry entry = log.Entries()[0];
        EXPECT_EQ(std::string("Failed to call AnimationEvent ") + function + " of class EventHandlerProbe.\nThe function must have either 0 or 1 "
                  "parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.", entry.message);
        EXPECT_EQ(kLogModeError, entry.mode);
        EXPECT_EQ("Runtime/Animation/AnimationEvent", entry.file);
        EXPECT_EQ(139, entry.line);
        EXPECT_EQ(scripts[0]->GetInstanceID(), entry.instanceID);
        // "Flag" is reported for the first script and still answered by the second. "Pair" leaves
        // the log empty and adds no second error.
        EXPECT_EQ(std::string(function) == "Flag" ? "second flag" : "", TakeLog());
    }

    AnimationEvent both = Event("NoArgument");
    FireAnimationEvent(both, nullptr, *scripts[0]);
    EXPECT_EQ("none second none", TakeLog()) << "every script with the method, in component order";
}

TEST_F(AnimationEvents, AThrowingHandlerIsLoggedAndTheNextScriptCalled)
{
    std::vector<MonoBehaviour*> scripts = Make("Runner", {"EventHandlerProbe", "SecondEventHandlerProbe"});
    LogCapture log;
    AnimationEvent event = Event("Throws");
    // An exception in a handler does not change the result; it shows up only as the single log
    // entry checked below.
    EXPECT_TRUE(FireAnimationEvent(event, nullptr, *scripts[0]));
    EXPECT_EQ("second after the throw", TakeLog());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_THAT(log.Entries()[0].message, HasSubstr("handler failed"));
}

TEST_F(AnimationEvents, AnEnumeratorRunsAsACoroutineOfItsBehaviour)
{
    MonoBehaviour* handler = Make("Runner", {"EventHandlerProbe"})[0];
    AnimationEvent event = Event("Routine");
    FireAnimationEvent(event, nullptr, *handler);
    // The text is there as soon as the event has been fired, so the routine runs up to its first
    // yield within that call.
    EXPECT_EQ("routine started", TakeLog());
    EXPECT_EQ(1, handler->GetActiveCoroutines().Count()) << "waiting at its yield";
}

TEST_F(AnimationEvents, AnInactiveObjectCallsNothingAndAnswersFalse)
{
    MonoBehaviour* handler = Make("Runner", {"EventHandlerProbe"})[0];
    handler->GetGameObject().SetActiveRecursively(false);
    AnimationEvent event = Event("NoArgument");
    // False is the answer for an inactive object, unlike an unknown function on an active one,
    // which answers true.
    EXPECT_FALSE(FireAnimationEvent(event, nullptr, *handler));
    EXPECT_EQ("", TakeLog());
}

TEST_F(AnimationEvents, AnAdvancingStateFiresTheEventsItCrossesIntoTheScripts)
{
    std::vector<MonoBehaviour*> scripts = Make("Runner", {"EventHandlerProbe", "SecondEventHandlerProbe"});
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->GetEvents().push_back(Event("NoArgument"));
    clip->GetEvents().push_back(Event("TakesInt"));
    // Moves the second event from the default 0.5 to 0.75, keeping the list in ascending time
    // order.
    clip->GetEvents().back().time = 0.75F;
    clip->WakeUp(kWakeUpCreatedByCode);
    {
        // The inner scope ends the state before the clip it was initialised with is destroyed.
        AnimationState state;
        state.Init("run", clip, 0.0, AnimationState::kWrapDefault, false);
        // This step passes 0.5 but not 0.75, so only the first event fires, into both scripts. The
        // next step passes 0.75 and must not repeat the first event.
        AdvanceAnimationState(state, 0.6, scripts[0]);
        EXPECT_EQ("none second none", TakeLog());
        AdvanceAnimationState(state, 0.9, scripts[0]);
        EXPECT_EQ("int 12", TakeLog());
    }
    DestroyObjectNow(clip);
}
