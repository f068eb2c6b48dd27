/*
 * Follows the manager as it looks for a server behind a NAT: it pings the candidate addresses,
 * waits for a pong, and connects to the address that answered, or to the proxy when one is in use.
 * ConnectToNATTarget opens the wait; a matching pong or the time limit ends it during
 * NetworkUpdate, and Disconnect drops it. Peers on loopback give genuine pongs, silent sockets
 * play candidates that never answer, and Deliver injects pongs from a chosen address. The last
 * test covers the return codes of a plain connect and the proxy address.
 */
#include "NetworkManagerTestSupport.h"

#include "Platform/PlatformClock.h"
#include "Support/LoopbackUdpSocket.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
// A NAT target behind a router: a port that never answers.
typedef NetTest::LoopbackUdpSocket SilentTarget;

std::vector<uint8_t> Pong()
{
    return {kNetMessagePong};
}

void AdvanceMS(uint64_t milliseconds)
{
    // The virtual clock counts nanoseconds: 5000 ms becomes 5,000,000,000, which no longer fits in
    // 32 bits.
    PlatformAdvanceVirtualClock(milliseconds * 1000000ull);
}

// Both ends live in this thread, so they have to take turns in one loop: the manager works only in
// NetworkUpdate, and the remote peer handles its packets only when drained.
bool PumpBoth(NetworkManager& manager, NetTest::PeerRecorder& remote, const std::function<bool()>& done)
{
    return NetTest::PumpUntil([&] { manager.NetworkUpdate(); remote.Drain(); }, done, 5000);
}
}

TEST_F(NetworkManagerTest, FiveSecondsWithoutAPongFromTheNATTargetFailWithMinusFive)
{
    // Switched on before the wait begins, so that its start and its end are measured on the same
    // clock.
    PlatformUseVirtualClock(true);
    SilentTarget target;
    NetGUID guid;
    guid.value = 42;
    ASSERT_TRUE(m_Manager->ConnectToNATTarget(guid, {LoopbackAt(target.port)}, ""));
    ASSERT_TRUE(m_Manager->IsWaitingForNATTarget());

    // The limit itself still belongs to the wait: at exactly 5000 ms nothing happens, and one
    // millisecond more ends it.
    AdvanceMS(5000);
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(m_Manager->IsWaitingForNATTarget());
    EXPECT_TRUE(NetworkNotifications().empty());

    AdvanceMS(1);
    m_Manager->NetworkUpdate();
    EXPECT_FALSE(m_Manager->IsWaitingForNATTarget());
    EXPECT_EQ(m_Log.Count("Unable to connect internally to NAT target(s), no response."), 1);
    // Asserted, not just expected, because back() on an empty vector is undefined.
    ASSERT_EQ(NetworkNotifications().size(), 1u);
    EXPECT_EQ(NetworkNotifications().back(), "OnFailedToConnect -5");

    // The wait ended once: later frames say nothing more.
    AdvanceMS(10000);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(NetworkNotifications().size(), 1u);
}

TEST_F(NetworkManagerTest, TheFirstPongFromAPingedAddressConnectsThereWithTheServerPassword)
{
    NetworkPeer server;
    NetTest::PeerRecorder recorder(server);
    ASSERT_TRUE(server.Startup(4, "127.0.0.1", 0));
    // The length is passed separately and must match the text: "server secret" has 13 characters.
    server.SetIncomingPassword("server secret", 13);
    SilentTarget other;
    // The silent address comes first in the list, so a connection to the second one must come from
    // its pong and not from its position.
    ASSERT_TRUE(m_Manager->ConnectToNATTarget(server.GetGUID(), {LoopbackAt(other.port), LoopbackAt(server.GetPort())}, "server secret"));

    // The request can arrive only over an accepted connection, so it also shows that the password
    // was passed along.
    ASSERT_TRUE(PumpBoth(*m_Manager, recorder, [&] { return recorder.Count(kMsgRequestClientInit) == 1; }));
    EXPECT_FALSE(m_Manager->IsWaitingForNATTarget());
    EXPECT_EQ(m_Log.Count("Received pong from " + LoopbackAt(server.GetPort()).ToString()), 1);
    EXPECT_EQ(server.GetConnectionCount(), 1u);

    // A second pong, after the wait ended, only logs.
    Deliver(Pong(), LoopbackAt(server.GetPort()));
    // The condition is never true, so this simply runs both sides for 200 ms, time enough for a
    // mistaken second connect to show up in the counts below.
    NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); recorder.Drain(); }, [] { return false; }, 200);
    EXPECT_EQ(m_Log.Count("Received pong from " + LoopbackAt(server.GetPort()).ToString()), 2);
    EXPECT_EQ(recorder.Count(kMsgRequestClientInit), 1);
    for (const std::string& notification : NetworkNotifications())
        EXPECT_EQ(notification.find("OnFailedToConnect"), std::string::npos) << notification;
}

TEST_F(NetworkManagerTest, APongFromAnAddressNotPingedForTheTargetIsOnlyLogged)
{
    SilentTarget target;
    SilentTarget stranger;
    NetGUID guid;
    guid.value = 42;
    ASSERT_TRUE(m_Manager->ConnectToNATTarget(guid, {LoopbackAt(target.port)}, "server secret"));
    // The stranger's port was never in the candidate list, so its pong must leave both the wait
    // and the connection count untouched.
    Deliver(Pong(), LoopbackAt(stranger.port));
    EXPECT_EQ(m_Log.Count("Received pong from " + LoopbackAt(stranger.port).ToString()), 1);
    EXPECT_TRUE(m_Manager->IsWaitingForNATTarget());
    EXPECT_EQ(m_Manager->GetPeer().GetConnectionCount(), 0u);
    // The pinged address answering as another peer is not the target either.
    Deliver(Pong(), LoopbackAt(target.port));
    // The address is right this time, but Deliver sends GUID 77 while the target is 42. A pong has
    // to match in both to end the wait.
    EXPECT_TRUE(m_Manager->IsWaitingForNATTarget());

    // Without a wait, even a pinged address's pong connects nowhere.
    m_Manager->Disconnect(0, true);
    Deliver(Pong(), LoopbackAt(target.port));
    // One pong from this address was logged during the wait and one after it: logging does not
    // depend on a wait.
    EXPECT_EQ(m_Log.Count("Received pong from " + LoopbackAt(target.port).ToString()), 2);
    EXPECT_FALSE(m_Manager->IsWaitingForNATTarget());
}

TEST_F(NetworkManagerTest, ThroughTheProxyAPongConnectsToTheProxyAndKeepsTheServerAddress)
{
    NetworkPeer proxy;
    NetTest::PeerRecorder recorder(proxy);
    ASSERT_TRUE(proxy.Startup(4, "127.0.0.1", 0));
    proxy.SetIncomingPassword("proxy secret", 12);
    NetworkPeer server;
    ASSERT_TRUE(server.Startup(4, "127.0.0.1", 0));
    m_Manager->SetProxy(LoopbackAt(proxy.GetPort()), true, "proxy secret");
    // The ping goes to the server itself, while the connection that follows goes to the proxy, so
    // each side has its own password.
    ASSERT_TRUE(m_Manager->ConnectToNATTarget(server.GetGUID(), {LoopbackAt(server.GetPort())}, "server secret"));

    // The server is pumped only so that it can answer the ping, and what it receives is discarded.
    // The proxy's recorder is the one that has to see the request.
    ASSERT_TRUE(NetTest::PumpUntil([&] { m_Manager->NetworkUpdate(); server.Release(server.Receive()); recorder.Drain(); },
                                   [&] { return recorder.Count(kMsgRequestClientInitViaProxy) == 1; }, 5000));
    EXPECT_EQ(m_Manager->GetServerAddress(), LoopbackAt(server.GetPort()));
    // The server's address is remembered, yet no direct connection was opened to it.
    EXPECT_EQ(server.GetConnectionCount(), 0u);
    EXPECT_EQ(m_Log.Count("Failed to connect to proxy server at " + LoopbackAt(proxy.GetPort()).ToString() + "\n"), 0);
}

TEST_F(NetworkManagerTest, ConnectToServerReportsWhichConnectFailed)
{
    // The peer is not running, so the kit refuses either connect.
    EXPECT_EQ(m_Manager->ConnectToServer("127.0.0.1", 40000, ""), -3);
    EXPECT_EQ(m_Log.Count("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections."), 1);

    m_Manager->SetProxy(LoopbackAt(40001), true, "");
    EXPECT_EQ(m_Manager->ConnectToServer("127.0.0.1", 40000, ""), -2);
    EXPECT_EQ(m_Log.Count("Failed to connect to proxy server at 127.0.0.1:40001\n"), 1);

    // An unset proxy address comes from the default host name and keeps its port.
    NetSystemAddress unset;
    unset.binaryAddress = 0;
    unset.port = 10746;
    m_Manager->SetProxy(unset, true, "");
    m_Manager->ResolveProxyAddress();
    EXPECT_EQ(m_Manager->GetProxyAddress(), LoopbackAt(10746));
}
