/*
 * Feeds hand-written network messages to scripts and network views and compares what the scripts
 * note in their step log. One test invokes calls directly on a game object, one packs and receives
 * a script's state through a view, and one sends whole messages through a running server that
 * checks ownership and relays. The fixture installs the managers these paths look up by slot and
 * removes them again afterwards. Bit streams carry no type marks, so the order of the writes in a
 * test must follow the order in which the receiver reads.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetRPCRegistry.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Corvid::GameObject;

namespace
{
// Scripts and views on game objects of a loaded script manager; the scripts' notes
// go into their step log.
class NetworkScripts : public testing::Test
{
protected:
    void SetUp() override
    {
        // Turned on before the time manager is made, so that the test does not depend on real
        // time; TearDown turns it off again.
        PlatformUseVirtualClock(true);
        m_Scripts = MakeLoadedTestManager();
        m_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        m_Delayed = std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, m_Time.get());
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed.get());
        InstallGameObjectUtilityServices();
        // Taking the log also empties it, so notes from earlier tests are dropped. It calls a
        // script method and therefore needs the loaded manager.
        TakeLog();
    }

    void TearDown() override
    {
        // Objects are kept by instance ID and looked up here. Game objects go before the script
        // assets that their components were made from.
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID script : m_ScriptAssets)
            DestroyObjectNow(LookupInstanceMap(script));
        if (m_Network != nullptr)
        {
            SetManagerByIndex(kManagerNetworkManager, nullptr);
            DestroyObjectNow(m_Network);
        }
        // Pending calls are dropped before released coroutines are processed, and both happen
        // while the managers are still in their slots.
        m_Delayed->ClearAll();
        ProcessReleasedCoroutines();
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
        SetGameObjectServices(nullptr);
        PlatformUseVirtualClock(false);
    }

    GameObject& NewGameObject(const char* name)
    {
        GameObject* gameObject = NewTestGameObject(name);
        // Inserted at the front, so TearDown destroys the game objects in reverse order of
        // creation.
        m_GameObjects.insert(m_GameObjects.begin(), gameObject->GetInstanceID());
        return *gameObject;
    }
    MonoBehaviour* AddScript(GameObject& gameObject, const char* className)
    {
        MonoScript* script = ScriptFixture::NewScript(*m_Scripts, className);
        m_ScriptAssets.push_back(script->GetInstanceID());
        return ScriptFixture::AddScript(gameObject, *script);
    }
    // Follows the steps of a component added by code: attach, defaults, wake up. The view ID comes
    // last, when the view is already awake on its game object.
    NetworkView& AddView(GameObject& gameObject, const NetworkViewID& id)
    {
        NetworkView* view = static_cast<NetworkView*>(CreateObjectOfClass(kClassIDNetworkView, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject.AttachComponent(*view);
        view->ResetToDefaults();
        view->WakeUp(kWakeUpCreatedByCode);
        view->AssignViewID(id);
        return *view;
    }
    // The network manager in its slot, serving on 127.0.0.1.
    void StartServer()
    {
        m_Network = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        SetManagerByIndex(kManagerNetworkManager, m_Network);
        // ASSERT_TRUE leaves only this function when it fails; the calling test goes on.
        ASSERT_TRUE(m_Network->InitializeServer(4, 0, "", "127.0.0.1"));
    }

    static std::string TakeLog() { return InvokeTestStaticString("StepLog", "TakeLog", nullptr); }

    // Declared first and so destroyed last: the time and delayed-call managers below go before the
    // script manager.
    TestManagerPtr m_Scripts;
    std::unique_ptr<TimeManager> m_Time;
    std::unique_ptr<DelayedCallManager> m_Delayed;
    // Not a unique_ptr, because it is made by class ID and must be destroyed through
    // DestroyObjectNow. It stays null in tests that start no server.
    NetworkManager* m_Network = nullptr;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_ScriptAssets;
};

// Only names a sender. The tests hand their messages over directly, so nothing has to be listening
// at this address.
NetSystemAddress ClientAddress()
{
    NetSystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = 41001;
    return address;
}

// The count is separate from the bytes so that a row can promise more than it sends, such as 10
// for "abc".
void WriteText(NetBitStream& stream, uint16_t count, const std::string& bytes)
{
    stream.WriteUInt16(count);
    stream.WriteBytes(bytes.data(), bytes.size());
}
}

TEST_F(NetworkScripts, ArgumentsAreReadByTheDeclaredParametersAndBadOnesRejectTheCall)
{
    GameObject& callee = NewGameObject("Callee");
    MonoBehaviour* first = AddScript(callee, "RPCProbe");
    AddScript(callee, "RPCSecondProbe");
    const std::string mismatch = "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. ";
    struct Row
    {
        const char* name;
        std::function<void(NetBitStream&)> write;
        std::string notes;
        std::string error;
    };
    // The rows share one stream format but differ in what is wrong. A byte count of 0xFFFFFFFF or
    // a text shorter than its count rejects the call. A text of 4096 bytes arrives as null, yet
    // the 9 behind it is still read, so the stream stays in step. The invalid byte FF becomes the
    // replacement character EF BF BD. When the first script throws, the second one on the object
    // still gets its call.
    const Row rows[] = {
        {"Hit", [](NetBitStream& s) { s.WriteFloat(2.5f); }, "Hit 2.5 from -1 at 1.5", ""},
        {"Kinds",
         [](NetBitStream& s) {
             s.WriteBit(true);
             s.WriteInt32(7);
             s.WriteInt32(3);
             // Of these seven floats the script's note shows the first, 1.5, and the last, 1.
             for (float f : {1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                 s.WriteFloat(f);
             WriteViewID(NetworkViewID::Scene(4), s);
         },
         "Kinds True 7 3 1.5 1 SceneID: 4 Level Prefix: 0", ""},
        {"Wide", [](NetBitStream& s) { s.WriteUInt64(1); }, "", mismatch + "'Wide' of 'RPCProbe'."},
        {"Unmarked", [](NetBitStream& s) { s.WriteInt32(1); }, "",
         "RPC call failed because the function 'Unmarked' in 'RPCProbe' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration"},
        {"Bytes", [](NetBitStream& s) { s.WriteUInt32(0); }, "Bytes 0", ""},
        {"Bytes", [](NetBitStream& s) { s.WriteUInt32(0xFFFFFFFF); s.WriteUInt32(0); }, "", mismatch + "'Bytes' of 'RPCProbe'."},
        {"Text", [](NetBitStream& s) { WriteText(s, 4096, std::string(4096, 'a')); s.WriteInt32(9); }, "Text null 9", ""},
        {"Text", [](NetBitStream& s) { WriteText(s, 2, "\xff" "a"); s.WriteInt32(9); }, "Text \xef\xbf\xbd" "a 9", ""},
        {"Text", [](NetBitStream& s) { WriteText(s, 10, "abc"); }, "", mismatch + "'Text' of 'RPCProbe'."},
        {"Throws", [](NetBitStream& s) { s.WriteInt32(7); }, "second Throws 7", ""},
        {"Nothing", [](NetBitStream&) {}, "", "RPC call failed because the function 'Nothing' does not exist in any script attached to'Callee'"},
    };
    for (const Row& row : rows)
    {
        NetBitStream stream;
        row.write(stream);
        LogCapture log;
        // The time is given in milliseconds, so 1500 is noted as 1.5. This sender has not joined
        // as a player and is noted as -1.
        InvokeRPCOnGameObject(callee, row.name, stream, ClientAddress(), 1500, nullptr);
        EXPECT_EQ(TakeLog(), row.notes) << row.name;
        if (!row.error.empty())
        {
            EXPECT_EQ(log.Count(row.error), 1) << row.name;
        }
    }

    // A returned enumerator runs as a coroutine of the script.
    NetBitStream none;
    InvokeRPCOnGameObject(callee, "Later", none, ClientAddress(), 0, nullptr);
    EXPECT_EQ(TakeLog(), "Later started");
    // The coroutine is still active when the test ends; TearDown deals with it.
    EXPECT_FALSE(first->GetActiveCoroutines().IsEmpty());
}

TEST_F(NetworkScripts, AScriptPacksItsOwnStateAndAKeptStreamReachesNoPacker)
{
    GameObject& gameObject = NewGameObject("Stateful");
    MonoBehaviour* script = AddScript(gameObject, "StateProbe");
    NetworkView& view = AddView(gameObject, NetworkViewID::Scene(2));
    // The view takes its state from the observed script, so packing and receiving below both end
    // up in StateProbe.
    view.SetObserved(script);
    view.SetStateSynchronization(NetworkView::kSyncUnreliable);

    NetBitStream sent;
    EXPECT_TRUE(view.PackState(sent, nullptr, nullptr, 0, kMsgStateInitial));
    EXPECT_EQ(TakeLog(), "write 0 0 view SceneID: 2 Level Prefix: 0");

    NetBitStream arriving;
    // Float first, then integer, in the order in which the script reads them: the note shows 3.5
    // and then 4.
    arriving.WriteFloat(3.5f);
    arriving.WriteInt32(4);
    view.ReceiveState(arriving, 2.0, kMsgStateInitial, ClientAddress());
    EXPECT_EQ(TakeLog(), "read 3.5 4 view SceneID: 2 Level Prefix: 0");

    // The script held on to the stream from an earlier callback. Using it outside that callback
    // must be refused, as the native stream behind it belongs to the finished call.
    InvokeTestStatic("StateProbe", "UseKeptStream", nullptr);
    EXPECT_EQ(TakeLog(), "kept stream refused");
}

TEST_F(NetworkScripts, ARemoteCallRunsOnlyWhatItsSenderMayAskAndIsRelayedByItsMode)
{
    StartServer();
    // A player at an address with no connection: the server's own sends to it fail quietly.
    NetBitStream join;
    join.WriteUInt8(kMsgRequestClientInit);
    join.WriteInt32(NetworkManager::kProtocolVersion);
    NetGUID guid;
    // After this the sender's address belongs to player 1, which is what the rows below mean by
    // "from player 1".
    m_Network->DispatchPacket(join.GetData(), join.GetNumberOfBytesUsed(), ClientAddress(), guid);
    ASSERT_EQ(m_Network->GetPlayerCount(), 1);

    // Made after the manager, so the script's calls register with it.
    GameObject& scene = NewGameObject("SceneObject");
    AddScript(scene, "RPCProbe");
    AddView(scene, NetworkViewID::Scene(1));
    GameObject& owned = NewGameObject("PlayerObject");
    AddScript(owned, "RPCProbe");
    AddView(owned, NetworkViewID::Allocated(5));
    // The refusals below depend on this: the allocated view belongs to the player, the scene views
    // do not.
    ASSERT_EQ(m_Network->GetViewIDOwner(NetworkViewID::Allocated(5)), 1);

    struct Row
    {
        const char* what;
        NetworkViewID view;
        // The low two bits choose the receivers: 0 the server, 1 the others, 2 everyone, 3 one
        // player. Adding 4 buffers the call, so 6 is a buffered call for everyone.
        int mode;
        int targetPlayer;
        std::string notes;
        std::string line;
        // A running total, not the number added by the row; it stays at 1 after the one call that
        // is buffered.
        size_t buffered;
    };
    // On a view it does not own the player may only make a plain call to the server. The same call
    // with buffering is refused, so mode 0 runs on scene view 1 and mode 4 does not.
    const Row rows[] = {
        {"a call for the server on a scene view", NetworkViewID::Scene(1), 0, -1, "Hit 1 from 1 at 0", "", 0},
        {"a call for the others on a view it does not own", NetworkViewID::Scene(1), 1, -1, "",
         "RPC 'Hit' from player 1 refused: view 'SceneID: 1 Level Prefix: 0' is not its own", 0},
        {"a buffered call for the server on a view it does not own", NetworkViewID::Scene(1), 4, -1, "",
         "RPC 'Hit' from player 1 refused: view 'SceneID: 1 Level Prefix: 0' is not its own", 0},
        {"a buffered call for everyone on its own view", NetworkViewID::Allocated(5), 6, -1, "Hit 1 from 1 at 0", "Added RPC 'Hit' to buffer.", 1},
        {"a call for an absent player", NetworkViewID::Allocated(5), 3, 9, "", "Couldn't relay RPC call 'Hit' because the player 9 is not connected", 1},
        {"a call on a view nobody has", NetworkViewID::Scene(8), 0, -1, "",
         "Could't invoke RPC function 'Hit' because the networkView 'SceneID: 8 Level Prefix: 0' doesn't exist", 1},
    };
    m_Network->SetDebugLevel(1);
    for (const Row& row : rows)
    {
        // Payload order is view ID, three mode bits, a target for mode 3 only, then the arguments
        // of the call.
        NetBitStream payload;
        WriteViewID(row.view, payload);
        payload.WriteBitsMSB(uint64_t(row.mode), 3);
        // Masks out the buffering bit: 3 & 3 is 3 and carries a player number, while 6 & 3 is 2
        // and does not.
        if ((row.mode & 3) == 3)
        {
            payload.WriteBit(true);
            payload.WriteInt32(row.targetPlayer);
        }
        payload.WriteFloat(1.0f);
        NetBitStream message;
        ASSERT_TRUE(WriteRPCMessage(message, "Hit", &payload, nullptr, nullptr));
        LogCapture log;
        m_Network->DispatchPacket(message.GetData(), message.GetNumberOfBytesUsed(), ClientAddress(), guid);
        // An empty note shows that a refused or misdirected call did not run on the server either.
        EXPECT_EQ(TakeLog(), row.notes) << row.what;
        if (!row.line.empty())
        {
            EXPECT_EQ(log.Count(row.line), 1) << row.what;
        }
        EXPECT_EQ(m_Network->GetBufferedRPCCount(), row.buffered) << row.what;
    }
}
