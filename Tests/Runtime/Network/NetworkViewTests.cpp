/*
 * Follows a network view's state from SendStateToAll on a server to a client's received packets,
 * and from a hand-written stream through ReceiveState into a transform. AddView builds the
 * observed object, Join connects a real client over loopback, and Pump advances both ends until a
 * condition holds. The view keeps flags per player slot for scope and for whether the initial
 * state was sent; the tests check how these and the received baseline decide between a full state,
 * a delta and nothing.
 */
#include "NetworkManagerTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ObservedStatePacking.h"
#include "Runtime/Network/StatePacker.h"
#include "Support/EngineObjects.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
class NetworkViewTest : public NetworkManagerTest
{
protected:
    void TearDown() override
    {
        // Spares m_Listener, which belongs to the base fixture.
        DestroyGameObjectsBut(m_Listener);
        for (auto& client : m_Clients)
            client->Shutdown(0);
        NetworkManagerTest::TearDown();
    }

    // An active game object with a transform observed by a view.
    NetworkView& AddView(const NetworkViewID& id, int mode = NetworkView::kSyncReliableDelta)
    {
        Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>("Viewed");
        gameObject->AttachComponent(*NewObject<Transform>());
        NetworkView* view = NewObject<NetworkView>();
        gameObject->AttachComponent(*view);
        view->ResetToDefaults();
        // Set after ResetToDefaults, which would otherwise overwrite the requested mode.
        view->SetStateSynchronization(mode);
        gameObject->MakeActive();
        view->AssignViewID(id);
        return *view;
    }
    Transform& TransformOf(NetworkView& view) { return *view.GetGameObject().QueryComponent<Transform>(); }

    // A kit client that joined this server as a player; its arrivals are recorded.
    NetTest::PeerRecorder& Join()
    {
        m_Clients.push_back(std::make_unique<NetworkPeer>());
        NetworkPeer& client = *m_Clients.back();
        // The recorder refers to the peer, and callers hold on to the returned reference. Both
        // objects sit behind unique_ptr, so a later Join that grows the vectors does not move
        // them.
        m_Recorders.push_back(std::make_unique<NetTest::PeerRecorder>(client));
        NetTest::PeerRecorder& recorder = *m_Recorders.back();
        // Taken before connecting, so the wait at the end can look for exactly one more player,
        // whoever joined earlier.
        const int players = m_Manager->GetPlayerCount();
        EXPECT_TRUE(client.Startup(1, "127.0.0.1", 0));
        EXPECT_TRUE(client.Connect("127.0.0.1", m_Manager->GetExternalPort(), "", 0));
        EXPECT_TRUE(Pump(recorder, [&] { return recorder.Count(kNetMessageConnectionAccepted) == 1; }));
        NetBitStream request;
        request.WriteUInt8(kMsgRequestClientInit);
        request.WriteInt32(NetworkManager::kProtocolVersion);
        client.Send(request, kNetHighPriority, kNetReliableOrdered, 0, recorder.First(kNetMessageConnectionAccepted)->sender, false);
        // Waits for both sides: the server has counted the player and the client has its init
        // message. Until then a state sent by a test might not reach this client.
        EXPECT_TRUE(Pump(recorder, [&] { return m_Manager->GetPlayerCount() == players + 1 && recorder.Count(kMsgClientInit) == 1; }));
        return recorder;
    }
    bool Pump(NetTest::PeerRecorder& recorder, const std::function<bool()>& done)
    {
        return NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); recorder.Drain(); }, done, 5000);
    }
    // The state messages (127, 128) the client got, by the ID after the stamp.
    static std::vector<int> StateMessages(const NetTest::PeerRecorder& recorder)
    {
        // Byte 0 is the timestamp ID and bytes 1 to 8 the stamp, so a packet needs more than 9
        // bytes to have an ID at index 9. Packets without a stamp are passed over.
        std::vector<int> ids;
        for (const NetTest::ReceivedPacket& packet : recorder.packets)
            if (packet.data.size() > 9 && packet.data[0] == kNetMessageTimestamp)
                ids.push_back(packet.data[9]);
        return ids;
    }
    // Lets sends arrive: drains the client for a moment.
    void Settle(NetTest::PeerRecorder& recorder, size_t expected)
    {
        // The result is dropped: if too few messages arrive in time, the caller's comparison of
        // the list fails.
        Pump(recorder, [&] { return StateMessages(recorder).size() >= expected; });
    }

    std::vector<std::unique_ptr<NetworkPeer>> m_Clients;
    // Declared after m_Clients so that the recorders are destroyed before the peers they refer to.
    std::vector<std::unique_ptr<NetTest::PeerRecorder>> m_Recorders;
};

// A mode-2 (no delta) transform state as a peer writes it.
NetBitStream TransformState(const Vector3f& position, const Quaternionf& rotation)
{
    NetBitStream stream;
    // Without a baseline the writer has nothing to compare with, so the values go out in full.
    // Position, rotation and scale must keep this order, which the receiver reads.
    StatePacker writer(stream, nullptr, nullptr, 0, false);
    Vector3f p = position, scale(1, 1, 1);
    Quaternionf r = rotation;
    writer.PackVector3(p, kPositionThreshold);
    writer.PackQuaternion(r, kRotationThreshold);
    writer.PackVector3(scale, kPositionThreshold);
    return stream;
}
}

TEST_F(NetworkViewTest, AViewSendsItsInitialStateOnceThenDeltasOnlyWhenItMoved)
{
    StartServer();
    NetTest::PeerRecorder& client = Join();
    NetworkView& view = AddView(NetworkViewID::Scene(1));
    EXPECT_EQ(view.GetObserved(), &TransformOf(view)) << "a new view observes its transform";

    view.SendStateToAll();
    Settle(client, 1);
    // Nothing has moved since the initial state, so this call must add no message.
    view.SendStateToAll();
    TransformOf(view).SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    view.SendStateToAll();
    Settle(client, 2);
    EXPECT_EQ(StateMessages(client), (std::vector<int>{kMsgStateInitial, kMsgStateUpdate})) << "unmoved: nothing; moved: one delta";

    // The owner never hears its own view's state.
    uint32_t number = 1;
    // Looks for an ID that player 1 owns instead of assuming which batch it was given; the bound
    // ends the search if there is none.
    while (number < 10000 && m_Manager->GetViewIDOwner(NetworkViewID::Allocated(number)) != 1)
        ++number;
    NetworkView& owned = AddView(NetworkViewID::Allocated(number));
    EXPECT_EQ(owned.GetOwnerAddress(), m_Manager->GetPlayers()[0].address);
    // The client is the sole player and owns this view, so there is nobody to send to; a state
    // sent by mistake would show as an extra entry below.
    owned.SendStateToAll();
    view.SendStateToAll();
    TransformOf(view).SetLocalTRS(Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    view.SendStateToAll();
    Settle(client, 3);
    EXPECT_EQ(StateMessages(client), (std::vector<int>{kMsgStateInitial, kMsgStateUpdate, kMsgStateUpdate}));
}

TEST_F(NetworkViewTest, AFailedSendLeavesThePlayersInitialStateUnsent)
{
    StartServer();
    // A player whose address has no connection: every send to it fails.
    Deliver(MessageBytes().U8(kMsgRequestClientInit).I32(NetworkManager::kProtocolVersion).Get(), TestView::AddressAt(0x0100007F, 41001));
    ASSERT_EQ(m_Manager->GetPlayerCount(), 1);
    NetworkView& view = AddView(NetworkViewID::Scene(1));
    const int slot = m_Manager->GetPlayers()[0].scopeSlot;

    // The slot may be marked only after a successful send. Were it marked here, the player would
    // later get deltas against a baseline it never received.
    view.SendStateToAll();
    EXPECT_FALSE(view.WasInitialStateSent(slot));
    TransformOf(view).SetLocalTRS(Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    view.SendStateToAll();
    EXPECT_EQ(m_Log.Count("Failed to send initial update"), 2) << "the next send is a full state again, never a delta";
    // Stays at zero because the second attempt was not a delta, even though the transform had
    // moved.
    EXPECT_EQ(m_Log.Count("Failed to send state update"), 0);
}

TEST_F(NetworkViewTest, ArrivingStateFollowsTheModeAndDropsWhatItCannotUse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        int mode;
        uint8_t messageID;
        Vector3f position;
        bool applied;
        const char* line;
    };
    const Row rows[] = {
        {"a delta before any initial state in mode 1", NetworkView::kSyncReliableDelta, kMsgStateUpdate, Vector3f(1, 2, 3), false,
         "Received state update for view ID SceneID: 1 Level Prefix: 0 but no initial state has ever been sent. Ignoring message.\n"},
        {"a delta in mode 2", NetworkView::kSyncUnreliable, kMsgStateUpdate, Vector3f(1, 2, 3), true, nullptr},
        {"a NaN position", NetworkView::kSyncUnreliable, kMsgStateUpdate, Vector3f(nan, 2, 3), false, nullptr},
    };
    for (const Row& row : rows)
    {
        // The rows reuse one ID, which does no harm since ReceiveState is called on the view
        // itself and not through a lookup by ID.
        NetworkView& view = AddView(NetworkViewID::Scene(1), row.mode);
        NetBitStream state = TransformState(row.position, Quaternionf(0, 0, 0, 1));
        m_Log.Take();
        view.ReceiveState(state, 1.5, row.messageID, LoopbackAt(41000));
        // A dropped state must leave the new transform at its starting position. This also avoids
        // comparing against NaN, which equals nothing.
        const Vector3f expected = row.applied ? row.position : Vector3f(0, 0, 0);
        EXPECT_EQ(TransformOf(view).GetLocalPosition(), expected) << row.what;
        if (row.line != nullptr)
            EXPECT_EQ(m_Log.Count(row.line), 1) << row.what;
    }

    // Mode 1: the initial state sets the baseline both sides share; a bad delta keeps it.
    NetworkView& view = AddView(NetworkViewID::Scene(2));
    Transform& source = *NewObject<Transform>();
    source.SetLocalTRS(Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    NetBitStream initial;
    std::vector<uint8_t> sentBaseline;
    // Given a baseline vector, the writer records what it sent; the receiving view must end up
    // with the same bytes, or later deltas would be decoded against different values.
    StatePacker writer(initial, &sentBaseline, nullptr, 0, false);
    PackTransformState(source, writer);
    view.ReceiveState(initial, 1.0, kMsgStateInitial, LoopbackAt(41000));
    EXPECT_EQ(TransformOf(view).GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(view.GetLastReceivedState(), sentBaseline);
    NetBitStream truncated;
    // One set bit with no value behind it, so the read runs out of data.
    truncated.WriteBit(true);
    view.ReceiveState(truncated, 2.0, kMsgStateUpdate, LoopbackAt(41000));
    EXPECT_EQ(TransformOf(view).GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(view.GetLastReceivedState(), sentBaseline) << "a state that fails to read is dropped whole";
    // This transform was never attached to a game object, so the teardown of game objects would
    // not reach it.
    DestroyObjectNow(&source);

    // The observed component gone: a line, and the view keeps running.
    view.SetObserved(nullptr);
    NetBitStream any = TransformState(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1));
    view.ReceiveState(any, 3.0, kMsgStateInitial, LoopbackAt(41000));
    EXPECT_EQ(m_Log.Count("Receiving state for an object whose network view exists but the observed object no longer exists"), 1);
}

TEST_F(NetworkViewTest, ScopeGrowsInScopeAndInitialFlagsGrowOnlyWhenSet)
{
    NetworkView& view = AddView(NetworkViewID::Scene(1));
    // No flag exists yet for slot 3, and a missing flag reads as not sent, so an unknown player
    // gets the full state first.
    EXPECT_FALSE(view.WasInitialStateSent(3));
    view.MarkInitialStateSent(3, false);
    EXPECT_FALSE(view.WasInitialStateSent(3));
    view.MarkInitialStateSent(3, true);
    EXPECT_TRUE(view.WasInitialStateSent(3));
    // Marking slot 3 makes the flags long enough to cover slot 2, which must still read as not
    // sent.
    EXPECT_FALSE(view.WasInitialStateSent(2));
    EXPECT_TRUE(view.IsPlayerInScope(5)) << "a slot beyond the bits is put in scope";
    // Scope defaults the other way from the initial flags: a slot is in until it is taken out.
    view.SetPlayerScope(5, false);
    EXPECT_FALSE(view.IsPlayerInScope(5));
    view.ClearPeerState();
    EXPECT_FALSE(view.WasInitialStateSent(3));
    // Clearing the peer state forgets the flags but leaves the view registered under its ID.
    EXPECT_EQ(m_Manager->FindViewByID(NetworkViewID::Scene(1)), &view);
}
