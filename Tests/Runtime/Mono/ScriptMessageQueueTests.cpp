/*
 * Tests the queue that holds messages for managed script methods until
 * DispatchQueuedScriptMessages delivers them. Each test appends messages by object and method
 * name, drains the queue, then compares the log text kept by the managed MessageReceiver class,
 * which TakeReceived returns and clears. Two internal calls let a receiver act in the middle of a
 * drain, either by queuing another message or by starting a thread that does so. That thread lives
 * in file-level state, so the test that triggers it has to join it once the drain is over.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/ScriptMessageQueue.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Corvid::GameObject;

namespace
{
// Shared because the thread is started inside a drain but can be joined only after it. Assigning a
// new thread while this one is still joinable would end the process through std::terminate.
std::thread s_Appender;
std::atomic<bool> s_AppenderStarted{false};
std::atomic<bool> s_AppenderDone{false};

void ScriptQueueMessage(MonoString* objectName, MonoString* methodName, MonoString* message)
{
    QueueScriptMessage(ScriptingStringToCpp(objectName).c_str(), ScriptingStringToCpp(methodName).c_str(), ScriptingStringToCpp(message).c_str());
}

// Called by a receiver while a drain is running; returns true if another thread's append has still
// not finished after the wait.
MonoBoolean AppendFromThreadWaits()
{
    // Both flags are reset before the thread exists, so values left by an earlier call can't be
    // mistaken for its progress.
    s_AppenderStarted = false;
    s_AppenderDone = false;
    s_Appender = std::thread([] {
        s_AppenderStarted = true;
        QueueScriptMessage("Target", "Hear", "late");
        s_AppenderDone = true;
    });
    // Waiting for the start keeps slow thread creation from being counted as a blocked append.
    while (!s_AppenderStarted)
        std::this_thread::yield();
    // An append that doesn't block finishes well within this time, so a flag that is still false
    // is taken to mean the thread is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !s_AppenderDone;
}

ScriptMessageArgument IntArgument(int value)
{
    ScriptMessageArgument argument;
    argument.type = ScriptMessageArgument::kInt;
    argument.intValue = value;
    return argument;
}

ScriptMessageArgument FloatArgument(float value)
{
    ScriptMessageArgument argument;
    argument.type = ScriptMessageArgument::kFloat;
    argument.floatValue = value;
    return argument;
}

ScriptMessageArgument ArrayArgument(std::vector<ScriptMessageArgument> elements)
{
    ScriptMessageArgument argument;
    argument.type = ScriptMessageArgument::kArray;
    argument.array = std::move(elements);
    return argument;
}

// An int inside arrays nested to the given depth (the int itself counts as a level).
ScriptMessageArgument Nested(int levels)
{
    // The loop wraps levels - 1 times: Nested(1) is the bare int and Nested(3) is [[7]].
    ScriptMessageArgument argument = IntArgument(7);
    for (int i = 1; i < levels; ++i)
        argument = ArrayArgument({argument});
    return argument;
}

// Two active objects with the receiver script and an inactive one.
class ScriptMessageQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterInternalCall("CorvidTests.MessageReceiver::QueueMessage", (const void*)ScriptQueueMessage);
        RegisterInternalCall("CorvidTests.MessageReceiver::AppendFromThreadWaits", (const void*)AppendFromThreadWaits);
        m_Manager = MakeLoadedTestManager();
        ScriptFixture::MonoScript* script = ScriptFixture::NewScript(*m_Manager, "MessageReceiver");
        for (const char* name : {"Target", "Second", "Sleeper"})
        {
            GameObject* gameObject = NewTestGameObject(name);
            ScriptFixture::AddScript(*gameObject, *script);
            m_GameObjects.push_back(gameObject->GetInstanceID());
        }
        // Index 2 is Sleeper, following the order of the names in the loop above.
        static_cast<GameObject*>(LookupInstanceMap(m_GameObjects[2]))->SetActiveRecursively(false);
        // Clears the managed log, so that each test starts from an empty one.
        TakeReceived();
    }

    void TearDown() override
    {
        // Drains what a test left queued while its targets still exist, so nothing carries over
        // into the next test.
        DispatchQueuedScriptMessages();
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
    }

    // Appends directly to the queue because QueueScriptMessage is given strings, while this path
    // can carry ints, floats, arrays or no argument.
    void Queue(const char* objectName, const char* methodName, ScriptMessageArgument argument)
    {
        const QueuedScriptMessage message{OwnedCString(objectName), OwnedCString(methodName), std::move(argument)};
        GetScriptMessageQueue().Append(1, &message);
    }

    std::string TakeReceived() { return InvokeTestStaticString("MessageReceiver", "TakeReceived", nullptr); }

    TestManagerPtr m_Manager;
    std::vector<InstanceID> m_GameObjects;
};
}

TEST_F(ScriptMessageQueueTest, MessagesFromAThreadArriveInTheNextDrainInOrder)
{
    std::thread plugin([] {
        for (const char* message : {"a", "b", "c"})
            QueueScriptMessage("Target", "Hear", message);
    });
    // After the join all three messages are queued, so the empty log below shows that appending
    // alone delivers nothing.
    plugin.join();
    EXPECT_EQ(TakeReceived(), "");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 3u);
    DispatchQueuedScriptMessages();
    EXPECT_EQ(TakeReceived(), "Hear(a);Hear(b);Hear(c);");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
    DispatchQueuedScriptMessages();
    EXPECT_EQ(TakeReceived(), "");
}

TEST_F(ScriptMessageQueueTest, MissingTargetsAndReceiversArePrintedAndDropped)
{
    QueueScriptMessage("Sleeper", "Hear", "inactive");
    QueueScriptMessage(nullptr, "Hear", "no name");
    QueueScriptMessage("Target/Nothing", "Hear", "no child");
    QueueScriptMessage("Target", "Missing", "no method");
    QueueScriptMessage("Target", nullptr, nullptr);
    QueueScriptMessage("Target", "Hear", nullptr);
    // Capturing starts after the queuing, so the expected text is what the drain itself prints, in
    // queue order. Null names are printed as empty strings, hence the double space in the second
    // line.
    ConsoleCapture console;
    DispatchQueuedScriptMessages();
    EXPECT_EQ(console.Finish(),
        "SendMessage: object Sleeper not found!\n"
        "SendMessage: object  not found!\n"
        "SendMessage: object Target/Nothing not found!\n"
        "SendMessage: object Target does not have receiver for function Missing!\n"
        "SendMessage: object Target does not have receiver for function !\n");
    EXPECT_EQ(TakeReceived(), "Hear();") << "a null message arrives as the empty string";
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
}

TEST_F(ScriptMessageQueueTest, AMessageQueuedByAReceiverArrivesInTheSameDrain)
{
    QueueScriptMessage("Target", "Relay", "Second");
    QueueScriptMessage("Target", "Hear", "after");
    DispatchQueuedScriptMessages();
    // Relay runs when "after" is already queued, so the message it adds for Second goes behind it
    // and is delivered last.
    EXPECT_EQ(TakeReceived(), "Relay;Hear(after);Hear(relayed);");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
}

TEST_F(ScriptMessageQueueTest, AnAppendFromAnotherThreadWaitsForTheDrain)
{
    QueueScriptMessage("Target", "Block", "");
    DispatchQueuedScriptMessages();
    // Joining is possible only now: the drain has returned, so the blocked append can complete.
    s_Appender.join();
    EXPECT_EQ(TakeReceived(), "Block:waited;");
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 1u) << "the waiting thread's message is for the next drain";
    DispatchQueuedScriptMessages();
    EXPECT_EQ(TakeReceived(), "Hear(late);");
}

TEST_F(ScriptMessageQueueTest, ArgumentsArriveAsManagedValuesUpToTenLevelsDeep)
{
    Queue("Target", "Describe", IntArgument(-5));
    Queue("Target", "Describe", FloatArgument(1.5F));
    Queue("Target", "Describe", ScriptMessageArgument("text"));
    Queue("Target", "Ping", ScriptMessageArgument());
    // One array mixes the edge cases: a null string arrives as an empty String, and an empty array
    // stays an array.
    Queue("Target", "Describe", ArrayArgument({IntArgument(1), ScriptMessageArgument(nullptr), ArrayArgument({FloatArgument(2.0F)}), ArrayArgument({})}));
    Queue("Target", "Describe", Nested(10));
    // Nested(10) is nine arrays around the int and arrives whole. Nested(11) puts the int on the
    // eleventh level, where null arrives in its place inside ten arrays.
    Queue("Target", "Describe", Nested(11));
    DispatchQueuedScriptMessages();
    EXPECT_EQ(TakeReceived(),
        "Int32:-5;Single:150/100;String:text;Ping;[Int32:1,String:,[Single:200/100],[]];"
        "[[[[[[[[[Int32:7]]]]]]]]];"
        "[[[[[[[[[[null]]]]]]]]]];");
}
