#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BaseClass.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/WWW.h"
#include "Support/ScriptedRemotePeer.h"
#include "Support/ScriptedWWW.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using Corvid::GameObject;
using testing::HasSubstr;

namespace
{
    const double kFrameSeconds = 0.25;

    MonoObject* BoxInt(int32_t value) { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value); }
    MonoObject* BoxFloat(float value) { return mono_value_box(mono_domain_get(), mono_get_single_class(), &value); }
    MonoObject* BoxDouble(double value) { return mono_value_box(mono_domain_get(), mono_get_double_class(), &value); }
    MonoObject* String(const char* text) { return reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), text)); }

    void SetStatic(const char* className, const char* field, void* value)
    {
        MonoClass* klass = TestScriptClass(className);
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), value);
    }

    // An operation the test finishes by hand; it notes when the last reference goes.
    class ManualOperation : public AsyncOperation
    {
    public:
        explicit ManualOperation(bool* deleted) : m_Deleted(deleted) {}
        ~ManualOperation() override { *m_Deleted = true; }
        bool IsDone() const override { return m_Done; }
        float GetProgress() const override { return m_Done ? 1.0F : 0.0F; }
        bool m_Done = false;

    private:
        bool* m_Deleted;
    };
}

// Script components on a loaded manager, stepped through frames of a virtual clock in the
// player loop's order; the frame's marks go into the scripts' step log.
class ScriptCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        PlatformUseVirtualClock(true);
        m_Manager = MakeLoadedTestManager();
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        m_Delayed = std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, m_Time.get());
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed.get());
        InstallGameObjectUtilityServices();
        m_Time->SetFixedDeltaTime(float(kFrameSeconds));
        m_Time->Update();
        m_Time->Update();
        // Past the first frame, whose fixed steps catch up from the reset.
        Frame();
        TakeLog();
    }

    void TearDown() override
    {
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID script : m_Scripts)
            DestroyObjectNow(LookupInstanceMap(script));
        m_Delayed->ClearAll();
        ProcessReleasedCoroutines();
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
        SetGameObjectServices(nullptr);
        SetWorldPlaying(true);
        PlatformUseVirtualClock(false);
    }

    MonoBehaviour* Add(const char* className)
    {
        GameObject* gameObject = NewTestGameObject(className);
        m_GameObjects.insert(m_GameObjects.begin(), gameObject->GetInstanceID());
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, className);
        m_Scripts.push_back(script->GetInstanceID());
        return ScriptFixture::AddScript(*gameObject, *script);
    }

    static void Mark(const char* mark)
    {
        void* arguments[] = { mono_string_new(mono_domain_get(), mark) };
        InvokeTestStatic("StepLog", "Note", arguments);
    }

    // "|" starts the frame, "F" is its fixed step, "R" its rendering.
    void Frame()
    {
        PlatformAdvanceVirtualClock(uint64_t(kFrameSeconds * 1e9));
        m_Time->Update();
        Mark("|");
        m_Delayed->Update(DelayedCallManager::kRunFixedFrameRate);
        while (m_Time->StepFixedTime())
        {
            Mark("F");
            GetFixedBehaviourManager().UpdatePass();
            m_Delayed->Update(DelayedCallManager::kAfterFixedUpdate);
        }
        GetBehaviourManager().UpdatePass();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().UpdatePass();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        Mark("R");
        m_Delayed->Update(DelayedCallManager::kEndOfFrame);
        ProcessReleasedCoroutines();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    static std::string TakeLog() { return InvokeTestStaticString("StepLog", "TakeLog", nullptr); }

    static MonoObject* Call(MonoBehaviour& behaviour, const char* method, MonoObject* argument = nullptr)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = behaviour.CallMethodWithOptionalArgument(behaviour.FindScriptMethodByName(method), nullptr, argument, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }

    static void StartInNextUpdate(const char* name)
    {
        SetStatic("CoroutineProbe", "toStart", mono_string_new(mono_domain_get(), name));
    }

    TestManagerPtr m_Manager;
    std::unique_ptr<TimeManager> m_Time;
    std::unique_ptr<DelayedCallManager> m_Delayed;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_Scripts;
};

TEST_F(ScriptCalls, OneArgumentIsConvertedToTheParameterOrHandedToReflection)
{
    MonoBehaviour* probe = Add("CallProbe");
    float y = 2.5F;
    void* vectorArguments[] = { &y };
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* expected;
    };
    const Case cases[] = {
        { "TakesInt", BoxFloat(-2.7F), "int -2" },
        { "TakesInt", BoxDouble(3.9), "int 3" },
        { "TakesInt", BoxInt(9), "int 9" },
        { "TakesFloat", BoxInt(7), "float 700" },
        { "TakesFloat", BoxDouble(0.1), "float 10" },
        { "TakesDouble", BoxFloat(0.5F), "double 50" },
        { "TakesDouble", BoxInt(-4), "double -400" },
        { "TakesLong", BoxInt(5), "long 5" },
        { "TakesString", String("text"), "string text" },
        { "TakesObject", BoxInt(8), "object 8" },
        { "TakesVector", InvokeTestStatic("CallProbe", "MakeVector", vectorArguments), "vector 250" },
        { "TakesComponent", ObjectToScriptingObject(probe), "component CallProbe" },
        { "NoArguments", BoxInt(1), "none" },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Call(*probe, c.method, c.argument);
        EXPECT_EQ(TakeLog(), c.expected) << c.method;
        EXPECT_TRUE(log.Messages().empty()) << c.method;
    }
}

TEST_F(ScriptCalls, CallsThatCannotBeMadeAreLoggedAndNotMade)
{
    MonoBehaviour* probe = Add("CallProbe");
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* expected;
    };
    const Case cases[] = {
        { "TakesTwo", BoxInt(1), "Failed to call function TakesTwo of class CallProbe\nCalling function TakesTwo with 1 parameter but the function requires 2." },
        { "TakesTwo", nullptr, "Failed to call function TakesTwo of class CallProbe\nCalling function TakesTwo with no parameters but the function requires 2." },
        { "TakesInt", nullptr, "Failed to call function TakesInt of class CallProbe\nCalling function TakesInt with no parameters but the function requires 1." },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Call(*probe, c.method, c.argument), nullptr);
        EXPECT_EQ(TakeLog(), "") << c.method;
        EXPECT_EQ(log.Last().message, c.expected);
        EXPECT_EQ(log.Last().mode, kLogModeError);
        EXPECT_EQ(log.Last().instanceID, probe->GetInstanceID());
    }
}

TEST_F(ScriptCalls, SendMessageConvertsItsArgumentAndRefusesTwoParameters)
{
    MonoBehaviour* probe = Add("CallProbe");
    LogCapture log;
    EXPECT_TRUE(SendMessageToScripts(probe->GetGameObject(), "TakesInt", BoxFloat(-2.7F)));
    EXPECT_EQ(TakeLog(), "int -2");
    EXPECT_TRUE(SendMessageToScripts(probe->GetGameObject(), "TakesTwo", BoxInt(1)));
    EXPECT_EQ(TakeLog(), "");
    EXPECT_THAT(log.Last().message, HasSubstr("Failed to call function TakesTwo of class CallProbe\n"));
}

TEST_F(ScriptCalls, EngineMessagesCarryTheirTypedArgument)
{
    MonoBehaviour* probe = Add("CallProbe");
    GameObject& gameObject = probe->GetGameObject();
    MessageData none;
    MessageData paused = MessageData::Bool(true);
    MessageData level = MessageData::Int(3);
    gameObject.SendMessageToComponents(kOnWillRenderObject, none);
    gameObject.SendMessageToComponents(kOnApplicationPause, paused);
    gameObject.SendMessageToComponents(kOnLevelWasLoaded, level);
    gameObject.SendMessageToComponents(kOnApplicationFocus, paused);
    EXPECT_EQ(TakeLog(), "OnWillRenderObject OnApplicationPause True OnLevelWasLoaded 3 OnApplicationFocus True") << "an object parameter gets the value boxed";

    probe->SetEnabled(false);
    gameObject.SendMessageToComponents(kOnWillRenderObject, none);
    gameObject.SendMessageToComponents(kOnApplicationPause, paused);
    EXPECT_EQ(TakeLog(), "OnApplicationPause True") << "only the enabled-only message skips a disabled behaviour";
}

TEST_F(ScriptCalls, NetworkNotificationsReachEveryObjectWithTheirValueTypes)
{
    Add("NetworkProbe");
    BroadcastNetworkMessage(kOnPlayerConnected, 3);
    BroadcastNetworkMessage(kOnFailedToConnect, 23);
    BroadcastNetworkMessage(kOnDisconnectedFromServer, 20);
    BroadcastNetworkMessage(kOnConnectedToServer);
    EXPECT_EQ(TakeLog(), "OnPlayerConnected 3 OnFailedToConnect PasswordRefused 23 OnDisconnectedFromServer TimedOut OnConnectedToServer");
}

TEST_F(ScriptCalls, TheManagersHandshakeNotificationsReachScriptsOnBothSides)
{
    Add("NetworkProbe");
    NetworkManager* manager = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerNetworkManager, manager);
    NetworkPeer remote;
    NetTest::PeerRecorder recorder(remote);
    const auto pumpBoth = [&] { manager->NetworkUpdate(); recorder.Drain(); };

    // As server: a kit client asks for its init and the scripts hear the player.
    ASSERT_TRUE(manager->InitializeServer(4, 0, "", "127.0.0.1"));
    ASSERT_TRUE(remote.Startup(1, "127.0.0.1", 0));
    ASSERT_TRUE(remote.Connect("127.0.0.1", manager->GetExternalPort(), "", 0));
    ASSERT_TRUE(NetTest::PumpUntil(pumpBoth, [&] { return recorder.Count(kNetMessageConnectionAccepted) == 1; }, 5000));
    NetBitStream request;
    request.WriteUInt8(kMsgRequestClientInit);
    request.WriteInt32(NetworkManager::kProtocolVersion);
    ASSERT_TRUE(remote.Send(request, kNetHighPriority, kNetReliableOrdered, 0, recorder.First(kNetMessageConnectionAccepted)->sender, false));
    ASSERT_TRUE(NetTest::PumpUntil(pumpBoth, [&] { return recorder.Count(kMsgClientInit) == 1; }, 5000));
    EXPECT_EQ(TakeLog(), "OnPlayerConnected 1");
    remote.Shutdown(0);
    manager->Disconnect(0, true);
    TakeLog();

    // As client: a kit server answers the request and the scripts hear the connection.
    recorder.packets.clear();
    ASSERT_TRUE(remote.Startup(4, "127.0.0.1", 0));
    ASSERT_TRUE(manager->Connect("127.0.0.1", remote.GetPort(), ""));
    ASSERT_TRUE(NetTest::PumpUntil(pumpBoth, [&] { return recorder.Count(kMsgRequestClientInit) == 1; }, 5000));
    NetBitStream init;
    init.WriteUInt8(kMsgClientInit);
    for (int32_t value : {int32_t(NetworkManager::kProtocolVersion), 0, 1, 50, 1, 2})
        init.WriteInt32(value);
    ASSERT_TRUE(remote.Send(init, kNetHighPriority, kNetReliableOrdered, 0, recorder.First(kMsgRequestClientInit)->sender, false));
    ASSERT_TRUE(NetTest::PumpUntil(pumpBoth, [&] { return manager->IsClient(); }, 5000));
    EXPECT_EQ(TakeLog(), "OnConnectedToServer");

    SetManagerByIndex(kManagerNetworkManager, nullptr);
    DestroyObjectNow(manager);
}

TEST_F(ScriptCalls, ManagedObjectMessagesCheckTheClassUnlessNullAndStartReturnedCoroutines)
{
    MonoBehaviour* probe = Add("CallProbe");
    LogCapture log;
    MonoObject* hit = mono_object_new(mono_domain_get(), TestScriptClass("HitRecord"));
    MessageData matching = MessageData::Pointer(kManagedObjectMessageArgument, hit);
    MessageData null = MessageData::Pointer(kManagedObjectMessageArgument, nullptr);
    MessageData mismatched = MessageData::Pointer(kManagedObjectMessageArgument, String("text"));

    probe->DeliverEngineMessage(kOnControllerColliderHit.messageID, null);
    probe->DeliverEngineMessage(kOnControllerColliderHit.messageID, mismatched);
    EXPECT_EQ(TakeLog(), "OnControllerColliderHit null");
    EXPECT_EQ(log.Last().message, "OnControllerColliderHit couldn't be called because the expected parameter String doesn't match HitRecord.");
    EXPECT_EQ(log.Last().mode, kLogModeError);

    probe->DeliverEngineMessage(kOnControllerColliderHit.messageID, matching);
    Frame();
    EXPECT_EQ(TakeLog(), "OnControllerColliderHit hit | F OnControllerColliderHit resumed OnControllerColliderHit resumed R") << "a message returning an enumerator runs as a coroutine";
}

TEST_F(ScriptCalls, GUICallRunsStartFirstAndKeepsItsControlIDListUntilItGoesStale)
{
    MonoBehaviour* probe = Add("GUIProbe");
    NativeGUIEvent event;
    LogCapture log;
    EXPECT_FALSE(probe->DoGUI(event, true, 0, 0, 0));
    EXPECT_EQ(TakeLog(), "Start OnGUI");

    MonoObject* list = probe->GetScriptGUIIDList();
    EXPECT_EQ(probe->GetScriptGUIIDList(), list);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(list) + sizeof(MonoObject)) = nullptr;
    log.Take();
    MonoObject* recreated = probe->GetScriptGUIIDList();
    EXPECT_NE(recreated, list);
    EXPECT_EQ(log.Last().message, "GUI ID List is invalid. Recreating GUI ID List: GUIProbe class: GUIProbe");
    EXPECT_EQ(probe->GetScriptGUIIDList(), recreated);

    EXPECT_FALSE(Add("CallProbe")->DoGUI(event, true, 0, 0, 0)) << "no OnGUI: nothing runs";
}

TEST_F(ScriptCalls, CoroutineTimingFollowsTheYieldedValue)
{
    struct Case
    {
        const char* coroutine;
        const char* expected;
    };
    const Case cases[] = {
        { "YieldNull", "| F U a R | F U b R | F U R" },
        { "YieldZeroSeconds", "| F U a R | F U b R | F U R" },
        { "YieldOther", "| F U a R | F U b R | F U R" },
        { "YieldHalfSecond", "| F U a R | F U R | F U b R" },
        { "YieldFixedUpdate", "| F U a R | F b U R | F U R" },
        { "YieldEndOfFrame", "| F U a R b | F U R | F U R" },
        { "YieldDownload", "| F U a R | F U R | F U R" },
        { "ThrowInMoveNext", "| F U a R | F U R | F U R" },
        { "AwaitFinished", "| F U R | F U inner done R | F U a b R" },
        { "TwoWaiters", "| F U first waits second waits R | F U R | F U awaited done first resumed R" },
    };
    MonoBehaviour* probe = Add("CoroutineProbe");
    for (const Case& c : cases)
    {
        LogCapture log;
        StartInNextUpdate(c.coroutine);
        Frames(3);
        EXPECT_EQ(TakeLog(), c.expected) << c.coroutine;
        Frames(2);
        TakeLog();
        const std::vector<std::string> messages = log.Messages();
        if (std::string(c.coroutine) == "ThrowInMoveNext")
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_THAT(messages[0], HasSubstr("stepping failed"));
            EXPECT_EQ(log.Last().instanceID, probe->GetInstanceID());
        }
        else if (std::string(c.coroutine) == "TwoWaiters")
            EXPECT_EQ(messages, std::vector<std::string>{ "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!" });
        else
            EXPECT_TRUE(messages.empty()) << c.coroutine;
    }
    EXPECT_TRUE(probe->GetActiveCoroutines().IsEmpty()) << "every coroutine has ended";
}

TEST_F(ScriptCalls, AsyncOperationsResumeTheirCoroutineOnceAndOnlyOnce)
{
    MonoBehaviour* probe = Add("CoroutineProbe");
    bool deleted = false;
    ManualOperation* operation = new ManualOperation(&deleted);
    SetStatic("CoroutineProbe", "operation", WrapAsyncOperation(operation));

    operation->m_Done = true;
    StartInNextUpdate("YieldOperation");
    Frames(2);
    EXPECT_EQ(TakeLog(), "| F U a R | F U b R") << "a done operation resumes the next frame";

    operation->m_Done = false;
    LogCapture log;
    StartInNextUpdate("YieldOperationTwice");
    Frames(2);
    EXPECT_EQ(TakeLog(), "| F U first waits second waits R | F U second resumed R");
    EXPECT_EQ(log.Last().message, "This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.");
    operation->m_Done = true;
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(TakeLog(), "first resumed");
    EXPECT_TRUE(probe->GetActiveCoroutines().IsEmpty());
    InvokeTestStatic("CoroutineProbe", "DropOperation", nullptr);
    operation->Release();
}

TEST_F(ScriptCalls, DownloadsResumeTheirCoroutineOnceDoneAndStoppingDropsTheWait)
{
    MonoBehaviour* probe = Add("CoroutineProbe");
    ScriptedWWW download;
    MonoObject* wrapper = mono_object_new(mono_domain_get(), m_Manager->GetCommonClasses().www);
    FirstFieldOf<WWW*>(wrapper) = &download;
    SetStatic("CoroutineProbe", "download", wrapper);

    StartInNextUpdate("YieldRequest");
    Frames(2);
    EXPECT_EQ(TakeLog(), "| F U a R | F U R");
    EXPECT_EQ(download.references, 1) << "the wait holds the download";
    download.done = true;
    Frames(2);
    EXPECT_EQ(TakeLog(), "| F U b R | F U R");
    EXPECT_EQ(download.references, 0);
    EXPECT_TRUE(probe->GetActiveCoroutines().IsEmpty());

    // Stopped while it waits: the wait goes with the behaviour's coroutines.
    download.done = false;
    StartInNextUpdate("YieldRequest");
    Frame();
    StopBehaviourCoroutines(*probe);
    EXPECT_EQ(download.references, 0);
    download.done = true;
    Frames(2);
    EXPECT_EQ(TakeLog(), "| F U a R | F U R | F U R") << "a stopped coroutine never resumes";
    EXPECT_TRUE(probe->GetActiveCoroutines().IsEmpty());
    FirstFieldOf<WWW*>(wrapper) = nullptr;
    SetStatic("CoroutineProbe", "download", nullptr);
}

// Each awaited operation keeps the coroutine's retain only while awaited: none outlives
// its other references because the coroutine went on to the next one.
TEST_F(ScriptCalls, OperationsAwaitedOneAfterTheOtherAreEachReleased)
{
    Add("CoroutineProbe");
    bool firstDeleted = false;
    bool secondDeleted = false;
    ManualOperation* first = new ManualOperation(&firstDeleted);
    ManualOperation* second = new ManualOperation(&secondDeleted);
    MonoObject* firstWrapper = WrapAsyncOperation(first);
    MonoObject* secondWrapper = WrapAsyncOperation(second);
    uint32_t handles[] = { mono_gchandle_new(firstWrapper, false), mono_gchandle_new(secondWrapper, false) };
    SetStatic("CoroutineProbe", "operation", firstWrapper);
    SetStatic("CoroutineProbe", "secondOperation", secondWrapper);

    StartInNextUpdate("YieldTwoOperations");
    Frame();
    first->InvokeCoroutineCallback();
    second->InvokeCoroutineCallback();
    EXPECT_EQ(TakeLog(), "| F U a R b c");

    // What the wrappers' finalisers do, and the creators' own releases.
    InvokeTestStatic("CoroutineProbe", "DropOperation", nullptr);
    MonoMethod* finalise = mono_class_get_method_from_name(m_Manager->GetCommonClasses().asyncOperation, "Finalize", 0);
    for (uint32_t handle : handles)
    {
        mono_runtime_invoke(finalise, mono_gchandle_get_target(handle), nullptr, nullptr);
        mono_gchandle_free(handle);
    }
    first->Release();
    second->Release();
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(secondDeleted);

    // A managed operation without a native one (made by a script) finalises quietly.
    mono_runtime_invoke(finalise, mono_object_new(mono_domain_get(), m_Manager->GetCommonClasses().asyncOperation), nullptr, nullptr);
}

TEST_F(ScriptCalls, StartCoroutineResultsAndRefusals)
{
    MonoBehaviour* probe = Add("CoroutineProbe");
    LogCapture log;
    Call(*probe, "StartResults");
    EXPECT_EQ(TakeLog(), "null coroutine") << "a coroutine that ends in its first step gives null";
    Call(*probe, "StartNullEnumerator");
    EXPECT_EQ(TakeLog(), "NullReferenceException (null)");
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_EQ(StartCoroutineByMethodName(*probe, "Missing", nullptr), nullptr);
    EXPECT_EQ(log.Last().message, "Coroutine 'Missing' couldn't be started!");
    EXPECT_NE(StartCoroutineByMethodName(*probe, "Counted", BoxFloat(2.0F)), nullptr) << "the argument converts as a call by name";
    EXPECT_EQ(TakeLog(), "count 0");

    probe->GetGameObject().MakeInactive(0);
    log.Take();
    EXPECT_EQ(StartCoroutineByMethodName(*probe, "Forever", nullptr), nullptr);
    EXPECT_EQ(log.Last().message, "Coroutine 'Forever' couldn't be started because the the game object 'CoroutineProbe' is inactive!");
    MonoObject* enumerator = Call(*probe, "Forever");
    EXPECT_EQ(StartCoroutineFromEnumerator(*probe, enumerator), nullptr);
    EXPECT_EQ(log.Last().message, "Coroutine couldn't be started because the the game object 'CoroutineProbe' is inactive!");
    EXPECT_EQ(TakeLog(), "");

    EXPECT_EQ(CreateScriptCoroutine(*probe, String("not an enumerator"), nullptr), nullptr);
    EXPECT_EQ(log.Last().message, "Coroutine couldn't be started!");
    EXPECT_EQ(log.Last().mode, kLogModeScriptCreation);
}

TEST_F(ScriptCalls, DeactivationStopsEveryCoroutineAndReactivationRestartsNone)
{
    MonoBehaviour* probe = Add("CoroutineProbe");
    StartInNextUpdate("Forever");
    Frame();
    StartCoroutineByMethodName(*probe, "TwoWaiters", nullptr);
    Frame();
    EXPECT_EQ(TakeLog(), "| F U tick R first waits second waits | F U tick R");

    probe->GetGameObject().MakeInactive(0);
    EXPECT_TRUE(probe->GetActiveCoroutines().IsEmpty());
    probe->GetGameObject().MakeActive();
    Frames(3);
    EXPECT_EQ(TakeLog(), "| F U R | F U R | F U R");
}

TEST_F(ScriptCalls, AStartThatReturnsAnEnumeratorRunsAsACoroutine)
{
    Add("StartAsCoroutine");
    Frames(2);
    EXPECT_EQ(TakeLog(), "| start a F R | F start b R") << "Start runs in the drain before the fixed steps";
}

TEST_F(ScriptCalls, WrappersFinalisedWhileFramesRunFreeTheirRecordsOnTheMainThread)
{
    MonoBehaviour* probe = Add("CoroutineProbe");
    const int before = GetLiveCoroutineCount();
    int32_t started = 200;
    void* count[] = { &started };
    mono_runtime_invoke(mono_class_get_method_from_name(TestScriptClass("CoroutineProbe"), "StartUnreferenced", 1), probe->GetInstance(), count, nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), before + 200);
    // The finaliser thread hands the records over while frames step the coroutines.
    InvokeTestStatic("CoroutineProbe", "Collect", nullptr);
    Frames(3);
    InvokeTestStatic("CoroutineProbe", "WaitForFinalisers", nullptr);
    Frame();
    // A few may stay reachable from the conservatively scanned stacks.
    EXPECT_LE(GetLiveCoroutineCount(), before + 5);
}

// Wrappers finalised from other threads (as the runtime's finaliser thread does) while
// frames step the coroutines and the main thread retains and releases the operation.
TEST_F(ScriptCalls, FinalisersOnOtherThreadsReleaseRecordsWhileFramesRun)
{
    const int kWrappers = 120;
    const int kThreads = 3;
    MonoBehaviour* probe = Add("CoroutineProbe");
    const int before = GetLiveCoroutineCount();
    bool deleted = false;
    ManualOperation* operation = new ManualOperation(&deleted);
    std::vector<uint32_t> handles;
    for (int i = 0; i < kWrappers; ++i)
    {
        // Some end before their wrapper goes, some after.
        MonoObject* coroutine = WrapCoroutineRecord(StartCoroutineByMethodName(*probe, "Counted", BoxInt(1 + i % 4)));
        ASSERT_NE(coroutine, nullptr);
        handles.push_back(mono_gchandle_new(coroutine, false));
        handles.push_back(mono_gchandle_new(WrapAsyncOperation(operation), false));
    }
    const CommonScriptingClasses& common = m_Manager->GetCommonClasses();
    MonoMethod* finaliseCoroutine = mono_class_get_method_from_name(common.coroutine, "Finalize", 0);
    MonoMethod* finaliseOperation = mono_class_get_method_from_name(common.asyncOperation, "Finalize", 0);
    ASSERT_TRUE(finaliseCoroutine != nullptr && finaliseOperation != nullptr);

    std::atomic<bool> go(false);
    std::vector<std::thread> finalisers;
    for (int t = 0; t < kThreads; ++t)
    {
        finalisers.emplace_back([&, t] {
            MonoThread* attached = mono_thread_attach(mono_get_root_domain());
            while (!go.load())
                std::this_thread::yield();
            for (size_t i = t; i < handles.size(); i += kThreads)
            {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(i % 2 == 0 ? finaliseCoroutine : finaliseOperation, mono_gchandle_get_target(handles[i]), nullptr, &exception);
            }
            mono_thread_detach(attached);
        });
    }
    go.store(true);
    for (int frame = 0; frame < 6; ++frame)
    {
        operation->Retain();
        Frame();
        operation->Release();
    }
    for (std::thread& thread : finalisers)
        thread.join();
    Frame();
    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    EXPECT_EQ(GetLiveCoroutineCount(), before);
    EXPECT_FALSE(deleted);
    operation->Release();
    EXPECT_TRUE(deleted) << "every wrapper dropped exactly its own reference";
}

// Finaliser threads hand records over while the main thread drops their references:
// each record is freed exactly once, by the main thread.
TEST(CoroutineRelease, FinaliserThreadsAndTheMainThreadSettleEveryRecordOnce)
{
    const int kRecords = 4000;
    const int kThreads = 3;
    const int before = GetLiveCoroutineCount();
    std::vector<Coroutine*> records;
    for (int i = 0; i < kRecords; ++i)
    {
        Coroutine* coroutine = new Coroutine();
        coroutine->m_RefCount = 1 + i % 3;
        coroutine->m_HasManagedWrapper = true;
        records.push_back(coroutine);
    }
    std::atomic<bool> go(false);
    std::vector<std::thread> finalisers;
    for (int t = 0; t < kThreads; ++t)
    {
        finalisers.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = t; i < kRecords; i += kThreads)
                ReleaseCoroutine(records[i]);
        });
    }
    go.store(true);
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < kRecords; ++i)
        {
            if (i % 3 >= round)
                DropCoroutineReference(records[i]);
        }
    }
    for (std::thread& thread : finalisers)
        thread.join();
    ProcessReleasedCoroutines();
    EXPECT_EQ(GetLiveCoroutineCount(), before);
}

TEST_F(ScriptCalls, OnRenderObjectReachesTheScriptsListedWhenTheWalkBegan)
{
    RenderManager renderManager(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerRenderManager, &renderManager);
    MonoBehaviour* caller = Add("RenderObjectCaller");
    MonoBehaviour* leaver = Add("RenderObjectLeaver");
    MonoBehaviour* joiner = Add("RenderObjectJoiner");
    joiner->SetEnabled(false);
    SetStatic("RenderObjectCaller", "joiner", joiner->GetInstance());
    SetStatic("RenderObjectCaller", "leaver", leaver->GetInstance());
    TakeLog();

    renderManager.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), "caller") << "one leaving before its turn is skipped, one joining waits for the next walk";
    renderManager.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), "caller joiner");
    caller->SetEnabled(false);
    renderManager.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), "joiner");
    SetManagerByIndex(kManagerRenderManager, nullptr);
}
