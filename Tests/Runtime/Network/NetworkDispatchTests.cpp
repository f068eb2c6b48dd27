/*
 * Checks how the network manager treats incoming packets as server, as client and behind a proxy,
 * by watching its players, view IDs, log lines and script notifications. Several tests connect a
 * raw peer over loopback and pump it along with the manager; the others inject bytes with Deliver
 * under made-up sender addresses, so that role, sender and content can be combined freely. Setup
 * order matters: the role comes first, then the client init exchange that gives a player its ID
 * and view ID batches, and only then messages that depend on owning a view.
 */
#include "NetworkManagerTestSupport.h"

#include "Platform/PlatformClock.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
const NetSystemAddress kServer = TestView::AddressAt(0x0100007F, 41000);
const NetSystemAddress kClientA = TestView::AddressAt(0x0100007F, 41001);
const NetSystemAddress kClientB = TestView::AddressAt(0x0100007F, 41002);
const NetSystemAddress kProxy = TestView::AddressAt(0x0100007F, 41010);

// The ID is followed by the version number 1; a request that ends after the ID is refused.
std::vector<uint8_t> ClientInitRequest()
{
    return MessageBytes().U8(kMsgRequestClientInit).I32(1).Get();
}

// count is separate from batches so that a row can announce more than it carries, such as 3 with
// only one present.
MessageBytes ServerInit(int32_t playerID, int32_t batchSize, int32_t count, const std::vector<int32_t>& batches)
{
    MessageBytes bytes;
    bytes.U8(kMsgClientInit).I32(1).I32(0).I32(playerID).I32(batchSize).I32(count);
    for (int32_t batch : batches)
        bytes.I32(batch);
    return bytes;
}

struct ServerInitReply
{
    int32_t playerID = -1, batchSize = 0;
    std::vector<int32_t> batches;
};

// Reads the fields in the order ServerInit writes them and gives up at a foreign ID or the first
// short read, which can leave reply partly filled.
bool ParseServerInit(const std::vector<uint8_t>& data, ServerInitReply& reply)
{
    NetBitStream stream(data.data(), data.size(), false);
    uint8_t id = 0;
    int32_t one, server, count;
    if (!stream.ReadUInt8(id) || id != kMsgClientInit || !stream.ReadInt32(one) || !stream.ReadInt32(server) || !stream.ReadInt32(reply.playerID) ||
        !stream.ReadInt32(reply.batchSize) || !stream.ReadInt32(count))
        return false;
    reply.batches.resize(count);
    for (int32_t& batch : reply.batches)
        if (!stream.ReadInt32(batch))
            return false;
    return true;
}

// Pumps the manager's update and a kit peer until done or 5 s pass.
bool PumpBoth(NetworkManager& manager, NetTest::PeerRecorder& remote, const std::function<bool()>& done)
{
    return NetTest::PumpUntil([&] { manager.NetworkUpdate(); remote.Drain(); }, done, 5000);
}
}

TEST_F(NetworkManagerTest, AServerHandsNewClientsTheirPlayerIDAndEnoughBatches)
{
    // A client is given enough batches to cover 100 IDs: two of 50 do, while three of 33 reach
    // only 99 and need a fourth.
    struct Row { uint32_t batchSize; size_t batches; };
    const Row rows[] = {{50, 2}, {100, 1}, {33, 4}};
    for (const Row& row : rows)
    {
        StartServer();
        // Set before the client asks, because the batches in the reply are drawn from this
        // allocator.
        m_Manager->GetViewIDAllocator().Reset(row.batchSize, 100, 0, -1);
        NetworkPeer client;
        NetTest::PeerRecorder recorder(client);
        ASSERT_TRUE(client.Startup(1, "127.0.0.1", 0));
        ASSERT_TRUE(client.Connect("127.0.0.1", m_Manager->GetExternalPort(), "", 0));
        // The request can go out only after the accepted event, which also supplies the address to
        // send it to.
        ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kNetMessageConnectionAccepted) == 1; }));
        NetBitStream request;
        request.WriteUInt8(kMsgRequestClientInit);
        request.WriteInt32(1);
        ASSERT_TRUE(client.Send(request, kNetHighPriority, kNetReliableOrdered, 0, recorder.First(kNetMessageConnectionAccepted)->sender, false));
        ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kMsgClientInit) == 1; }));
        ServerInitReply reply;
        ASSERT_TRUE(ParseServerInit(recorder.First(kMsgClientInit)->data, reply));
        EXPECT_EQ(reply.playerID, 1);
        EXPECT_EQ(reply.batchSize, int32_t(row.batchSize));
        EXPECT_EQ(reply.batches.size(), row.batches) << row.batchSize;
        EXPECT_EQ(NetworkNotifications().back(), "OnPlayerConnected 1");

        // The client's departure removes its player.
        client.Shutdown(100);
        // The client peer is already shut down, so only the manager is pumped.
        ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return m_Manager->GetPlayerCount() == 0; }, 5000));
        EXPECT_EQ(NetworkNotifications().back(), "OnPlayerDisconnected 1");
        // Ends the server so that the next row starts one afresh and its first player is 1 again.
        m_Manager->Disconnect(0, true);
    }
}

TEST_F(NetworkManagerTest, AClientConnectsGetsItsBatchesAndHearsTheServerLeave)
{
    // The roles are swapped here: the raw peer is the server and the manager is the client.
    NetworkPeer server;
    NetTest::PeerRecorder recorder(server);
    ASSERT_TRUE(server.Startup(4, "127.0.0.1", 0));
    ASSERT_TRUE(m_Manager->Connect("127.0.0.1", server.GetPort(), ""));
    ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kMsgRequestClientInit) == 1; }));
    const NetSystemAddress client = recorder.First(kMsgRequestClientInit)->sender;
    // Player 1 gets batches 2 and 3 of 50 IDs each, which start at 100 and 150; that is why ID 100
    // is its own below.
    const std::vector<uint8_t> init = ServerInit(1, 50, 2, {2, 3}).Get();
    ASSERT_TRUE(server.Send(init.data(), uint32_t(init.size()), kNetReliableOrdered, client, false));
    // The player ID and batches checked next come from the server init, so waiting for the client
    // role covers them too.
    ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return m_Manager->IsClient(); }));
    EXPECT_EQ(m_Manager->GetPlayerID(), 1);
    EXPECT_EQ(m_Manager->GetSendingGroups(), 0xFFFFFFFFu);
    EXPECT_EQ(m_Manager->GetViewIDAllocator().GetAvailableRanges().size(), 2u);
    EXPECT_EQ(m_Manager->GetViewIDOwner(NetworkViewID::Allocated(100)), 1);
    EXPECT_EQ(NetworkNotifications().back(), "OnConnectedToServer");

    server.Shutdown(100);
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); }, [&] { return !m_Manager->IsClient(); }, 5000));
    EXPECT_EQ(m_Log.Count("The server has disconnected from the client. Most likely the server has shut down."), 1);
    // 19 is an announced departure; a connection that is simply lost reports 20.
    EXPECT_EQ(NetworkNotifications().back(), "OnDisconnectedFromServer 19");
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0);
}

TEST_F(NetworkManagerTest, TheRequestThroughTheProxyNeverCarriesThePassword)
{
    NetworkPeer proxy;
    NetTest::PeerRecorder recorder(proxy);
    ASSERT_TRUE(proxy.Startup(4, "127.0.0.1", 0));
    proxy.SetIncomingPassword("proxy secret", 12);
    // The manager holds two different passwords: this one for the proxy, and the server's, which
    // is given to Connect.
    m_Manager->SetProxy(LoopbackAt(proxy.GetPort()), true, "proxy secret");
    ASSERT_TRUE(m_Manager->Connect("127.0.0.1", proxy.GetPort(), "server secret"));
    ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kMsgRequestClientInitViaProxy) == 1; }));
    const std::vector<uint8_t>& data = recorder.First(kMsgRequestClientInitViaProxy)->data;
    // ID, 1, the server's address, then the password flag: clear, and no bytes follow it.
    ASSERT_EQ(data.size(), 1u + 4 + 6 + 5);
    // Byte 11 follows the ID byte, four bytes for the 1 and six for the address, and the flag is
    // its top bit.
    EXPECT_EQ(data[11] & 0x80, 0);
    const std::string bytes(data.begin(), data.end());
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
}

TEST_F(NetworkManagerTest, LostConnectionsFollowTheRoleOfThisPeer)
{
    // A client losing its proxy hears it as a disconnection; a lost facilitator is a lost server.
    m_Manager->SetProxy(kProxy, false, "");
    // An accepted event and a server init are enough to make the manager a client, with no real
    // server behind the address.
    Deliver({kNetMessageConnectionAccepted}, kServer);
    Deliver(ServerInit(2, 50, 1, {4}).Get(), kServer);
    ASSERT_TRUE(m_Manager->IsClient());
    // Scripts hear code 20 for the proxy and for the server alike, but the client role survives
    // the loss of the proxy and ends with the loss of the server.
    Deliver({kNetMessageConnectionLost}, kProxy);
    EXPECT_EQ(NetworkNotifications().back(), "OnDisconnectedFromServer 20");
    EXPECT_TRUE(m_Manager->IsClient());
    // A sender that is neither the server nor the proxy leaves the role alone.
    Deliver({kNetMessageConnectionLost}, kClientA);
    EXPECT_TRUE(m_Manager->IsClient());
    Deliver({kNetMessageConnectionLost}, kServer);
    EXPECT_FALSE(m_Manager->IsClient());
    EXPECT_EQ(NetworkNotifications().back(), "OnDisconnectedFromServer 20");

    // The kit's connection failures reach scripts with their codes.
    struct Row { uint8_t id; const char* line; };
    // The number is both the packet's ID and the code scripts receive, so row 15 must end in
    // "OnFailedToConnect 15".
    const Row rows[] = {
        {15, "The connection request to 127.0.0.1:41000 failed. Are you sure the server can be connected to?"},
        {16, "because this system is already connected"},
        {18, "The system we attempted to connect to is not accepting new connections."},
        {23, "The remote system is using a password and has refused our connection because we did not set the correct password."},
    };
    for (const Row& row : rows)
    {
        Deliver({row.id}, kServer);
        EXPECT_EQ(m_Log.Count(row.line), 1) << int(row.id);
        EXPECT_EQ(NetworkNotifications().back(), "OnFailedToConnect " + std::to_string(row.id));
    }
    // The sender chooses the wording: a password refusal from the proxy's address is reported as
    // the proxy's, not the server's.
    Deliver({kNetMessageInvalidPassword}, kProxy);
    EXPECT_EQ(m_Log.Count("The proxy server is using a password and has refused our connection because we did not set it correctly."), 1);
}

TEST_F(NetworkManagerTest, MessagesRelayedByTheConfiguredProxyActForTheirClient)
{
    StartServer();
    m_Manager->SetProxy(kProxy, true, "");
    // The envelope is the relay ID, the client's address and then the client's message just as it
    // would have sent it directly.
    Deliver(MessageBytes().U8(kMsgRelayedFromClient).Address(kClientA).U8(kMsgRequestClientInit).I32(1).Get(), kProxy);
    ASSERT_EQ(m_Manager->GetPlayerCount(), 1);
    const ConnectedPlayer player = m_Manager->GetPlayers()[0];
    EXPECT_TRUE(player.relayed);
    EXPECT_TRUE(player.address == kClientA);
    EXPECT_EQ(NetworkNotifications().back(), "OnPlayerConnected 1");

    // ID 60 lies in the batches just given to player 1, so that player may send state for the
    // first view.
    TestView owned(NetworkViewID::Allocated(60)), scene(NetworkViewID::Scene(3));
    m_Manager->AddSynchronisedView(owned);
    m_Manager->AddSynchronisedView(scene);
    // Inside the envelope a time stamp, 27 and a 64-bit time, may come before the real message;
    // the view then receives state 127 marked as stamped.
    Deliver(MessageBytes().U8(kMsgRelayedFromClient).Address(kClientA).U8(27).U64(5000).U8(kMsgStateUpdate).View(owned.id).Get(), kProxy);
    EXPECT_EQ(owned.Count("receive 127 stamped"), 1);
    // The client owns no scene view: its state for one is refused.
    Deliver(MessageBytes().U8(kMsgRelayedFromClient).Address(kClientA).U8(kMsgStateUpdate).View(scene.id).Get(), kProxy);
    EXPECT_EQ(scene.calls.size(), 0u);

    Deliver(MessageBytes().U8(kMsgRelayedFromClient).Address(kClientA).U8(kNetMessageDisconnectionNotification).Get(), kProxy);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0);
    EXPECT_EQ(NetworkNotifications().back(), "OnPlayerDisconnected 1");
    // The views are locals, so they are taken out of the manager before they are destroyed.
    m_Manager->RemoveView(owned);
    m_Manager->RemoveView(scene);
}

// Each row: a packet from the wrong sender, in the wrong role or with lying
// counts. It gets its refusal line and changes nothing.
TEST_F(NetworkManagerTest, HostilePacketsAreRefusedWithALineAndChangeNothing)
{
    // server picks the role set up before the packet arrives, and line is a piece of the refusal
    // that names the exact reason, so a packet refused on other grounds fails its row.
    struct Row
    {
        const char* name;
        bool server;
        std::vector<uint8_t> bytes;
        NetSystemAddress sender;
        const char* line;
    };
    // Really holds 65 entries, so its row is refused for the count and not for missing data.
    const std::vector<int32_t> tooMany(65, 1);
    // Bare numbers at the start of a packet are message IDs. The row for another player is well
    // formed and comes from player 1, but names player 5. The stamped row ends after 27, eight
    // time bytes and 127, just where the view ID should follow.
    const Row rows[] = {
        {"relay without proxy use", true, MessageBytes().U8(135).Address(kClientA).U8(131).I32(1).Get(), kProxy, "not the configured proxy"},
        {"relay to a client", false, MessageBytes().U8(135).Address(kClientA).U8(131).I32(1).Get(), kProxy, "not the configured proxy"},
        {"server init on a server", true, ServerInit(1, 50, 1, {2}).Get(), kServer, "server init (129)"},
        {"server init from a stranger", false, ServerInit(1, 50, 1, {2}).Get(), kClientB, "server init (129)"},
        {"server init of batch size 0", false, ServerInit(1, 0, 1, {2}).Get(), kServer, "batch size 0"},
        {"server init of huge batches", false, ServerInit(1, 100001, 1, {2}).Get(), kServer, "batch size 100001"},
        {"server init of 65 batches", false, ServerInit(1, 50, 65, tooMany).Get(), kServer, "65 batches"},
        {"server init counting more than it holds", false, ServerInit(1, 50, 3, {2}).Get(), kServer, "3 batches"},
        {"server init past the ID space", false, ServerInit(1, 50, 1, {0x7FFFFFFF}).Get(), kServer, "outside the view ID space"},
        {"server init cut short", false, MessageBytes().U8(129).I32(1).I32(0).Get(), kServer, "truncated server init"},
        {"client init request on a client", false, ClientInitRequest(), kClientA, "not a server"},
        {"client init request without version", true, {131}, kProxy, "without its version"},
        {"remove-RPCs on a client", false, MessageBytes().U8(130).I32(-1).View(NetworkViewID()).I32(-1).Get(), kServer, "not a server"},
        {"remove-RPCs from a stranger", true, MessageBytes().U8(130).I32(-1).View(NetworkViewID()).I32(-1).Get(), kClientB, "not a player"},
        {"remove-RPCs for another player", true, MessageBytes().U8(130).I32(5).View(NetworkViewID()).I32(-1).Get(), kClientA, "for player 5 from player 1"},
        {"remove-RPCs cut short", true, MessageBytes().U8(130).I32(-1).Get(), kClientA, "truncated remove-RPCs"},
        {"state for a scene view from a client", true, MessageBytes().U8(127).View(NetworkViewID::Scene(3)).Get(), kClientA, "does not own"},
        {"state for another player's view", true, MessageBytes().U8(128).View(NetworkViewID::Allocated(150)).Get(), kClientA, "does not own"},
        {"state without its view", true, {127}, kClientA, "without its view ID"},
        {"state stamped and cut short", true, {27, 0, 0, 0, 0, 0, 0, 0, 0, 127}, kClientA, "without its view ID"},
        {"a lost connection before the server init", false, {20}, kClientB, "a lost connection while not connected"},
        {"accepted on a server", true, {14}, kClientB, "connection accepted event on a server"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one manager, so the role and players of the row before are dropped first.
        m_Manager->Disconnect(0, true);
        // The proxy's address is configured but its use is switched off, which is what the relay
        // rows depend on.
        m_Manager->SetProxy(kProxy, false, "");
        if (row.server)
        {
            StartServer();
            // Batches of 50 against a need of 100 give each client two of them.
            m_Manager->GetViewIDAllocator().Reset(50, 100, 0, -1);
            // The order of the requests fixes the IDs: client A becomes player 1 and client B
            // player 2.
            Deliver(ClientInitRequest(), kClientA);
            // B joins only to take the batches after A's and is then lost. That makes it a
            // stranger to the server again, while ID 150 stays outside what player 1 owns.
            Deliver(ClientInitRequest(), kClientB);
            // Player 2's batches hold ID 150; the scene's views are the server's.
            Deliver({20}, kClientB);
        }
        else
            Deliver({kNetMessageConnectionAccepted}, kServer);
        // A refused state message must reach neither view, so both call lists have to stay empty.
        TestView scene(NetworkViewID::Scene(3)), other(NetworkViewID::Allocated(150));
        m_Manager->AddSynchronisedView(scene);
        m_Manager->AddSynchronisedView(other);
        // Role and players are captured after the setup, and the log and notifications are
        // emptied, so that a difference found below comes from the row's own packet.
        const int peerType = m_Manager->GetPeerType();
        const std::vector<ConnectedPlayer> players = m_Manager->GetPlayers();
        m_Log.Take();
        NetworkNotifications().clear();

        Deliver(row.bytes, row.sender);
        EXPECT_EQ(m_Log.Count("Refused packet from " + row.sender.ToString()), 1);
        EXPECT_EQ(m_Log.Count(row.line), 1);
        EXPECT_EQ(m_Manager->GetPeerType(), peerType);
        EXPECT_EQ(m_Manager->GetPlayers().size(), players.size());
        EXPECT_TRUE(NetworkNotifications().empty());
        EXPECT_TRUE(scene.calls.empty());
        EXPECT_TRUE(other.calls.empty());
        m_Manager->RemoveView(scene);
        m_Manager->RemoveView(other);
    }
}

TEST_F(NetworkManagerTest, ARepeatedRequestMakesOnePlayerAndOneLineASecond)
{
    // The virtual clock stands still unless advanced, so the whole burst falls into one second.
    PlatformUseVirtualClock(true);
    StartServer();
    // The first request makes the player, the second is refused with a line, and the other 998 are
    // only counted.
    for (int i = 0; i < 1000; ++i)
        Deliver(ClientInitRequest(), kClientA);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1);
    EXPECT_EQ(m_Log.Count("Refused packet from 127.0.0.1:41001"), 1);
    // Moving on by 1.1 s closes that second; the next refusal then brings the summary of the 998
    // and a line of its own.
    PlatformAdvanceVirtualClock(1100000000ull);
    Deliver(ClientInitRequest(), kClientA);
    EXPECT_EQ(m_Log.Count("998 more packets from 127.0.0.1:41001 were refused in the last second"), 1);
    // The log is not emptied in between, so 2 is the line from the burst plus the new one.
    EXPECT_EQ(m_Log.Count("Refused packet from 127.0.0.1:41001"), 2);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1);
}

TEST_F(NetworkManagerTest, TheUpdateHandlesAtMostItsShareOfPacketsAFrame)
{
    StartServer();
    NetworkPeer client;
    NetTest::PeerRecorder recorder(client);
    ASSERT_TRUE(client.Startup(1, "127.0.0.1", 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", m_Manager->GetExternalPort(), "", 0));
    ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kNetMessageConnectionAccepted) == 1; }));
    const NetSystemAddress server = recorder.First(kNetMessageConnectionAccepted)->sender;
    // An ID the manager does not handle logs one line per packet, which lets the log count the
    // packets it has processed.
    const uint8_t unknown[] = {200};
    for (int i = 0; i < 5000; ++i)
        client.Send(unknown, 1, kNetReliableOrdered, server, false);
    client.Flush();
    m_Log.Take();
    // Holds the total from the frame before, so now - seen is what a single update handled; it
    // also tells the pump when to stop.
    int seen = 0;
    int frames = 0;
    NetTest::PumpUntil(
        [&] {
            m_Manager->NetworkUpdate();
            client.Receive();
            const int now = m_Log.Count("Unhandled message 200 from");
            EXPECT_LE(now - seen, int(NetworkManager::kPacketsPerFrame));
            seen = now;
            ++frames;
        },
        [&] { return seen == 5000; }, 5000);
    // The limit delays packets but drops none: all 5000 are handled, spread over at least two
    // frames.
    EXPECT_EQ(seen, 5000);
    EXPECT_GE(frames, 2);
}
