/*
 * Exercises how RPCs are accepted, refused, buffered and replayed. Most cases build a payload by
 * hand and pass it straight to a handler through Call, naming whatever sender the case needs, then
 * read the manager's state and the captured log. StartServerWithPlayer provides player 1,
 * NewViewed supplies objects with network views, and InstantiatePayload writes the instantiation
 * layout. Two tests also run a real peer over loopback, where both ends advance only while the
 * test pumps them.
 */
#include "NetworkManagerTestSupport.h"

#include "Platform/PlatformClock.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkView.h"
#include "Support/EngineObjects.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
const NetSystemAddress kPlayerAddress = TestView::AddressAt(0x0100007F, 41001);
const NetSystemAddress kStranger = TestView::AddressAt(0x0100007F, 41009);

class NetworkRPCTest : public NetworkManagerTest
{
protected:
    void TearDown() override
    {
        // The map points at prefab objects that the next line destroys, so it is emptied first.
        m_Manager->m_AssetToPrefab.clear();
        DestroyGameObjectsBut(m_Listener);
        NetworkManagerTest::TearDown();
    }

    // A server with one player at an address that has no connection (its sends fail).
    void StartServerWithPlayer()
    {
        StartServer();
        // Joining through the init request also gives the player its first view ID batches. A
        // failing ASSERT below leaves just this helper, not the calling test.
        Deliver(MessageBytes().U8(kMsgRequestClientInit).I32(NetworkManager::kProtocolVersion).Get(), kPlayerAddress);
        ASSERT_EQ(m_Manager->GetPlayerCount(), 1);
    }

    Corvid::GameObject& NewViewed(const char* name, const NetworkViewID& id, bool active = true)
    {
        Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>(name);
        gameObject->AttachComponent(*NewObject<Transform>());
        NetworkView* view = NewObject<NetworkView>();
        gameObject->AttachComponent(*view);
        view->ResetToDefaults();
        if (active)
            gameObject->MakeActive();
        // The ID comes last, so the reset to defaults above cannot wipe it.
        view->AssignViewID(id);
        return *gameObject;
    }

    static void Call(NetRPCHandler handler, const char* name, const NetBitStream& payload, const NetSystemAddress& sender)
    {
        // The length is given in bits because a payload may end inside a byte, as one with a 3-bit
        // mode does; a byte count would show padding as data.
        NetRPCCall call{name, payload.GetData(), payload.GetNumberOfBitsUsed(), sender, 0};
        handler(call);
    }
};

// Writes the fields in the order the instantiate handler reads them. claimedCount is separate from
// ids.size() so that a row can announce 300 IDs and supply one, which the handler must notice
// before reading past the end.
NetBitStream InstantiatePayload(const AssetGUID& asset, const std::vector<NetworkViewID>& ids, uint32_t claimedCount)
{
    NetBitStream payload;
    payload.WriteInt32(0);
    for (uint32_t word : asset.data)
        payload.WriteUInt32(word);
    payload.WriteUInt8(255);
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        payload.WriteFloat(f);
    payload.WriteUInt32(claimedCount);
    for (const NetworkViewID& id : ids)
        WriteViewID(id, payload);
    return payload;
}
}

TEST_F(NetworkRPCTest, BatchesAreAskedOfTheServerOnlyAndEachPlayerGetsAtMostItsShare)
{
    StartServerWithPlayer();
    NetBitStream empty;
    for (int i = 0; i < NetworkManager::kMaximumBatchesPerPlayer + 6; ++i)
        Call(&NetworkManager::HandleRequestViewIDBatchRPC, "__RPCRequestViewIDBatch", empty, kPlayerAddress);
    // The player's two first batches, then its share.
    const uint32_t size = m_Manager->GetViewIDAllocator().GetBatchSize();
    // Batches count from 0 and batch n starts at ID n * size. Two come with joining and 64, the
    // share named in the log line below, by request, so batch 65 is the last one granted and batch
    // 66 has no owner (-1). With a size of 50 the IDs checked are 3250 and 3300.
    EXPECT_EQ(m_Manager->GetViewIDOwner(NetworkViewID::Allocated(size * (2 + NetworkManager::kMaximumBatchesPerPlayer - 1))), 1);
    EXPECT_EQ(m_Manager->GetViewIDOwner(NetworkViewID::Allocated(size * (2 + NetworkManager::kMaximumBatchesPerPlayer))), -1);
    // One line stands for six refusals, since repeated refusals within a second are not logged
    // again.
    EXPECT_EQ(m_Log.Count("Refused packet from 127.0.0.1:41001: a view ID batch request from player 1, which already asked for 64"), 1);

    Call(&NetworkManager::HandleRequestViewIDBatchRPC, "__RPCRequestViewIDBatch", empty, kStranger);
    EXPECT_EQ(m_Log.Count("Failed to send RPC batch to because he is not in the player list!"), 1);
    NetBitStream batch;
    batch.WriteInt32(9);
    Call(&NetworkManager::HandleReceiveViewIDBatchRPC, "__RPCReceiveViewIDBatch", batch, kStranger);
    EXPECT_EQ(m_Log.Count("a view ID batch on a peer that is not a client"), 1);
}

TEST_F(NetworkRPCTest, RemoveRPCsMatchesGroupViewAndOwnerAndTheRestReplaysToALateJoiner)
{
    StartServer();
    m_Manager->SetDebugLevel(1);
    NetBitStream payload;
    payload.WriteInt32(5);
    m_Manager->AddBufferedRPC("First", 1, NetworkViewID::Scene(1), 0, payload);
    m_Manager->AddBufferedRPC("Second", 2, NetworkViewID::Scene(2), 1, payload);
    m_Manager->AddBufferedRPC("Third", 1, NetworkViewID::Scene(1), 40, payload);
    // An empty view ID matches any view and the mask covers groups 0 to 31, so the player number
    // alone selects here: Second goes.
    m_Manager->RemoveRPCs(2, NetworkViewID(), 0xFFFFFFFF);
    EXPECT_EQ(m_Log.Count("RPC Second with SceneID: 2 Level Prefix: 0, player ID 2 and group 1, removed from RPC buffer."), 1);
    // -1 stands for any player, so First goes as well. The text below is counted twice because the
    // earlier call logged it for Second. Third stays: group 40 has no bit in a 32-bit mask.
    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFF);
    EXPECT_EQ(m_Log.Count("1 RPC function were removed with RemoveRPC"), 2);
    EXPECT_EQ(m_Manager->GetBufferedRPCCount(), 1u) << "group 40 never matches a mask";

    // A player's share of the buffer is bounded.
    for (int i = 0; i <= NetworkManager::kMaximumBufferedRPCsPerPlayer; ++i)
        m_Manager->AddBufferedRPC("Flood", 3, NetworkViewID::Scene(3), 0, payload);
    // The 1 is Third, still buffered for player 1. The loop ran once more than the share allows,
    // and that last call was refused.
    EXPECT_EQ(m_Manager->GetBufferedRPCCount(), 1u + NetworkManager::kMaximumBufferedRPCsPerPlayer);
    EXPECT_EQ(m_Log.Count("RPC 'Flood' from player 3 was not buffered: the player's share of the RPC buffer is full"), 1);
    m_Manager->RemoveRPCs(3, NetworkViewID(), 0xFFFFFFFF);

    // A late joiner gets what is left, stamped.
    NetworkPeer client;
    NetTest::PeerRecorder recorder(client);
    ASSERT_TRUE(client.Startup(1, "127.0.0.1", 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", m_Manager->GetExternalPort(), "", 0));
    const auto pump = [&] { m_Manager->NetworkUpdate(); recorder.Drain(); };
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return recorder.Count(kNetMessageConnectionAccepted) == 1; }, 5000));
    NetBitStream request;
    request.WriteUInt8(kMsgRequestClientInit);
    request.WriteInt32(NetworkManager::kProtocolVersion);
    client.Send(request, kNetHighPriority, kNetReliableOrdered, 0, recorder.First(kNetMessageConnectionAccepted)->sender, false);
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return recorder.Count(kNetMessageTimestamp) >= 1; }, 5000));
    const NetTest::ReceivedPacket* replay = recorder.First(kNetMessageTimestamp);
    ASSERT_GT(replay->data.size(), 15u);
    // Byte 0 is the timestamp ID, bytes 1 to 8 hold the stamp, and the wrapped message begins at
    // byte 9, with the RPC name from byte 11.
    EXPECT_EQ(replay->data[9], kNetMessageRPC);
    EXPECT_EQ(std::string(replay->data.begin() + 11, replay->data.begin() + 16), "Third");
    client.Shutdown(0);
}

TEST_F(NetworkRPCTest, ADestroyComesOnlyFromTheViewsOwnerAndAnUnknownViewIsStillPassedOn)
{
    StartServerWithPlayer();
    Corvid::GameObject& scene = NewViewed("Scene", NetworkViewID::Scene(1));
    // ID 5 lies in the first batch the player got on joining, so player 1 owns this view.
    NewViewed("Owned", NetworkViewID::Allocated(5));
    // Keeps the ID and not the reference, which would dangle if the destroy were wrongly carried
    // out.
    const InstanceID sceneID = scene.GetInstanceID();

    NetBitStream payload;
    WriteViewID(NetworkViewID::Scene(1), payload);
    Call(&NetworkManager::HandleDestroyRPC, "__RPCNetworkDestroy", payload, kPlayerAddress);
    EXPECT_NE(LookupInstanceMap(sceneID), nullptr) << "a scene view is the server's";
    EXPECT_EQ(m_Log.Count("a network destroy of view SceneID: 1 Level Prefix: 0, which 127.0.0.1:41001 does not own"), 1);

    NetBitStream own;
    WriteViewID(NetworkViewID::Allocated(5), own);
    Call(&NetworkManager::HandleDestroyRPC, "__RPCNetworkDestroy", own, kPlayerAddress);
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Allocated(5)), nullptr) << "destroyed at once";

    NetBitStream unknown;
    WriteViewID(NetworkViewID::Allocated(6), unknown);
    Call(&NetworkManager::HandleDestroyRPC, "__RPCNetworkDestroy", unknown, kPlayerAddress);
    EXPECT_EQ(m_Log.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 6' could not be located."), 1);
}

TEST_F(NetworkRPCTest, AnInstantiationCarriesOnlyTheSendersOwnIDsAndNoMoreThanItHolds)
{
    StartServerWithPlayer();
    Corvid::GameObject& prefab = NewViewed("Prefab", NetworkViewID(), false);
    AssetGUID asset;
    asset.data[0] = 7;
    m_Manager->m_AssetToPrefab[asset] = PPtr<Corvid::GameObject>(&prefab);

    // claimed is the count written to the payload, which may differ from ids.size(); line is the
    // expected log text, or null for no check.
    struct Row
    {
        const char* what;
        std::vector<NetworkViewID> ids;
        uint32_t claimed;
        const char* line;
        bool made;
    };
    // The player holds batches 0 and 1, IDs 0 to 99 with a size of 50, so 7 to 10 are its own and
    // 500 (batch 10) is not. Scene IDs belong to the server. The last row is logged but still
    // made: the prefab has one view, and it takes the first ID.
    const Row rows[] = {
        {"its own ID", {NetworkViewID::Allocated(7)}, 1, nullptr, true},
        {"more IDs than the payload holds", {NetworkViewID::Allocated(8)}, 300, "a network instantiation with a truncated payload or more view IDs than it holds", false},
        {"an ID of another batch", {NetworkViewID::Allocated(500)}, 1, "a network instantiation with view AllocatedID: 500, which player 1 does not own", false},
        {"a scene ID", {NetworkViewID::Scene(2)}, 1, "a network instantiation with view SceneID: 2 Level Prefix: 0, which player 1 does not own", false},
        {"two IDs for one view", {NetworkViewID::Allocated(9), NetworkViewID::Allocated(10)}, 2,
         "Network.Instantiate received non-matching number of view id's as contained in prefab", true},
    };
    for (const Row& row : rows)
    {
        m_Log.Take();
        // Each refusal is the first of its second.
        PlatformUseVirtualClock(true);
        // Two seconds in nanoseconds, enough to leave the second of the previous refusal, whose
        // limit would otherwise swallow this row's line.
        PlatformAdvanceVirtualClock(2000000000ull);
        const NetBitStream payload = InstantiatePayload(asset, row.ids, row.claimed);
        Call(&NetworkManager::HandleInstantiateRPC, "__RPCNetworkInstantiate", payload, kPlayerAddress);
        NetworkView* made = dynamic_cast<NetworkView*>(m_Manager->FindViewByID(row.ids[0]));
        EXPECT_EQ(made != nullptr, row.made) << row.what;
        if (made != nullptr)
            EXPECT_EQ(made->GetGameObject().QueryComponent<Transform>()->GetLocalPosition(), Vector3f(1, 2, 3)) << row.what;
        if (row.line != nullptr)
            EXPECT_EQ(m_Log.Count(row.line), 1) << row.what;
    }
    // Rows one and five were made; a refused call must not reach the buffer, or later joiners
    // would replay it.
    EXPECT_EQ(m_Manager->GetBufferedRPCCount(), 2u) << "the server keeps each instantiation for later joiners";
}

TEST_F(NetworkRPCTest, AClientTakesCallsOnlyFromTheServerAndNeverPassesOneOn)
{
    NetworkPeer server;
    NetTest::PeerRecorder recorder(server);
    ASSERT_TRUE(server.Startup(4, "127.0.0.1", 0));
    ASSERT_TRUE(m_Manager->Connect("127.0.0.1", server.GetPort(), ""));
    const auto pump = [&] { m_Manager->NetworkUpdate(); recorder.Drain(); };
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return recorder.Count(kMsgRequestClientInit) == 1; }, 5000));
    // The server here is a bare peer without a manager, so the test writes the init message that
    // turns the manager into a client.
    const std::vector<uint8_t> init = MessageBytes().U8(kMsgClientInit).I32(1).I32(0).I32(1).I32(50).I32(1).I32(2).Get();
    ASSERT_TRUE(server.Send(init.data(), uint32_t(init.size()), kNetReliableOrdered, recorder.First(kMsgRequestClientInit)->sender, false));
    ASSERT_TRUE(NetTest::PumpUntil(pump, [&] { return m_Manager->IsClient(); }, 5000));
    NewViewed("Scene", NetworkViewID::Scene(1));

    struct Row { const char* what; NetSystemAddress sender; int mode; const char* line; };
    const Row rows[] = {
        {"a call from a peer that is not the server", kStranger, 0, "RPC 'Hit' from a peer that is not the server"},
        {"a call asking this client to pass it on", m_Manager->GetServerAddress(), 3, "RPC 'Hit' with a target player for a peer that does not relay"},
    };
    for (const Row& row : rows)
    {
        NetBitStream payload;
        WriteViewID(NetworkViewID::Scene(1), payload);
        payload.WriteBitsMSB(uint64_t(row.mode), 3);
        // Mode 3 carries one more bit and a target player ahead of the arguments.
        if (row.mode == 3)
        {
            payload.WriteBit(true);
            payload.WriteInt32(2);
        }
        payload.WriteFloat(1.0f);
        recorder.packets.clear();
        Call(&NetworkView::ReceiveRPC, "Hit", payload, row.sender);
        EXPECT_EQ(m_Log.Count(row.line), 1) << row.what;
        // The condition never holds, so this pumps for the whole 50 ms and gives a relayed call
        // time to arrive.
        NetTest::PumpUntil(pump, [] { return false; }, 50);
        EXPECT_EQ(recorder.Count(kNetMessageRPC) + recorder.Count(kNetMessageTimestamp), 0) << row.what << ": nothing goes back out";
    }
    server.Shutdown(0);
}
