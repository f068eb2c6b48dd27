/*
 * Plays the remote connection tester with a local peer and checks how answers, connection events
 * and silence move the test's status. A test starts at status -1 and keeps its own peer active
 * until it is decided; ending it sets the final status and shuts that peer down. Some tests run
 * over loopback and pump both ends in one loop, while others hand packets straight to the tester
 * or the manager, or move a virtual clock.
 */
#include "NetworkManagerTestSupport.h"

#include "Platform/PlatformClock.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Support/ScriptedRemotePeer.h"

namespace
{
// A tester service on 127.0.0.1: a kit peer the test answers by hand.
struct FakeTester
{
    // Port 0 lets the system choose a free port, which Address() reads back after startup.
    FakeTester() : recorder(peer) { EXPECT_TRUE(peer.Startup(4, "127.0.0.1", 0)); }

    NetSystemAddress Address() const { return LoopbackAt(peer.GetPort()); }

    // Must be declared before recorder, whose constructor takes it: members are built in this
    // order.
    NetworkPeer peer;
    NetTest::PeerRecorder recorder;
};

// The manager's update and the tester's drain share each step, so a test can wait for a reply
// without a thread of its own.
bool PumpBoth(NetworkManager& manager, FakeTester& tester, const std::function<bool()>& done)
{
    return NetTest::PumpUntil([&] { manager.NetworkUpdate(); tester.recorder.Drain(); }, done, 5000);
}
}

TEST_F(NetworkManagerTest, TheNATTypeAnswerBecomesTheStatusAndEndsTheTest)
{
    struct Row { uint8_t type; int status; };
    // Type 5 lies past the known answers: it ends the test as failed, -2, with a log line that the
    // other rows must not produce.
    const Row rows[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {5, -2}};
    for (const Row& row : rows)
    {
        FakeTester tester;
        m_Manager->SetTesterAddress(tester.Address());
        ASSERT_TRUE(m_Manager->StartConnectionTest(ConnectionTester::kModeNATType));
        ASSERT_TRUE(PumpBoth(*m_Manager, tester, [&] { return tester.recorder.Count(kNetMessageNatTypeDetectionRequest) == 1; }));
        // The answer goes to the address the request came from, known only once it has arrived.
        const NetSystemAddress client = tester.recorder.First(kNetMessageNatTypeDetectionRequest)->sender;
        const uint8_t answer[] = {kNetMessageNatTypeDetectionResult, row.type};
        ASSERT_TRUE(tester.peer.Send(answer, 2, kNetReliableOrdered, client, false));
        ASSERT_TRUE(PumpBoth(*m_Manager, tester, [&] { return m_Manager->GetConnectionTestStatus() != -1; }));
        EXPECT_EQ(m_Manager->GetConnectionTestStatus(), row.status) << int(row.type);
        EXPECT_EQ(m_Manager->GetConnectionTester()->GetMode(), 0);
        EXPECT_FALSE(m_Manager->GetConnectionTester()->GetPeer().IsActive());
        EXPECT_EQ(m_Log.Count("Connection Tester returned invalid NAT type."), row.type == 5 ? 1 : 0);
        // Empties the log so that the next row counts only its own lines.
        m_Log.Take();
    }
}

TEST_F(NetworkManagerTest, AReachabilityTestSendsTheExternalPortAndTakesTheTestersAnswers)
{
    StartServer();
    FakeTester tester;
    m_Manager->SetTesterAddress(tester.Address());
    ASSERT_TRUE(m_Manager->StartConnectionTest(2));
    ASSERT_TRUE(PumpBoth(*m_Manager, tester, [&] { return tester.recorder.Count(kMsgConnectionTestRequest) == 1; }));
    const NetTest::ReceivedPacket& request = *tester.recorder.First(kMsgConnectionTestRequest);
    // The request is one ID byte followed by the port as a 32-bit integer.
    NetBitStream stream;
    stream.SetData(request.data.data(), request.data.size());
    uint8_t id = 0;
    int32_t port = 0;
    ASSERT_TRUE(stream.ReadUInt8(id) && stream.ReadInt32(port));
    EXPECT_EQ(port, int32_t(m_Manager->GetExternalPort()));

    // A lone byte 254 is a complete answer here and settles the test at status 3.
    const uint8_t answer = 254;
    ASSERT_TRUE(tester.peer.Send(&answer, 1, kNetReliableOrdered, request.sender, false));
    ASSERT_TRUE(PumpBoth(*m_Manager, tester, [&] { return m_Manager->GetConnectionTestStatus() == 3; }));
    EXPECT_FALSE(m_Manager->GetConnectionTester()->GetPeer().IsActive());

    // The tester connecting in to the manager's own peer means reachable.
    ASSERT_TRUE(m_Manager->StartConnectionTest(2));
    Deliver({kNetMessageNewIncomingConnection}, tester.Address());
    EXPECT_EQ(m_Manager->GetConnectionTestStatus(), 2);
    EXPECT_EQ(m_Manager->GetConnectionTester()->GetMode(), 0);
    EXPECT_FALSE(m_Manager->GetConnectionTester()->GetPeer().IsActive());
    // Its loss on the manager's peer is no player's.
    Deliver({kNetMessageConnectionLost}, tester.Address());
    EXPECT_EQ(m_Log.Count("A client has disconnected from this server."), 0);

    // The quit hook ends the test.
    m_Manager->ResetNetworkState();
    EXPECT_EQ(m_Manager->GetConnectionTester(), nullptr);
    EXPECT_EQ(m_Manager->GetConnectionTestStatus(), -1);
    // The tester address set above is dropped as well, and the port is the default one again.
    EXPECT_EQ(m_Manager->GetTesterAddress().port, 10737);
}

TEST_F(NetworkManagerTest, TheTestersConnectionEventsEndOrRestartTheTest)
{
    // Rows that leave the last two fields at their defaults must log no request for a new test; an
    // empty request skips that check.
    struct Row { uint8_t id; int status; const char* line; const char* request = "Connection Tester requesting"; int requests = 0; };
    const Row rows[] = {
        {kNetMessageConnectionAttemptFailed, -2, "Failed to connect to connection tester at "},
        {kNetMessageNoFreeIncomingConnections, -2, "The connection tester is not accepting new connections, test finished."},
        {kNetMessageDisconnectionNotification, -2, "Disconnected from connection tester."},
        {kNetMessageConnectionLost, -2, "Lost connection to connection tester."},
        {kNetMessageConnectionBanned, -2, "The connection tester has banned this connection."},
        {kNetMessageConnectionAccepted, -1, "Connection Tester requesting test on external IP and port 0", "", 0},
        // 16 asks again exactly as a fresh connection does.
        {kNetMessageAlreadyConnected, -1, "Already connected to connection tester, attempting to trigger new test.",
         "Connection Tester requesting test on external IP and port 0", 1},
        {99, -1, "Received invalid message type 99 from connection tester at "},
    };
    m_Manager->SetDebugLevel(1);
    FakeTester tester;
    for (const Row& row : rows)
    {
        m_Log.Take();
        // Each row gets a fresh tester and a packet handed in directly, since a final status would
        // carry over to the next row.
        ConnectionTester connectionTester(tester.Address());
        ASSERT_TRUE(connectionTester.Start(2));
        const uint8_t packet[] = {row.id};
        connectionTester.DispatchPacket(packet, 1, tester.Address());
        EXPECT_EQ(connectionTester.GetStatus(), row.status) << int(row.id);
        EXPECT_EQ(m_Log.Count(row.line), 1) << int(row.id);
        if (row.request[0] != '\0')
            EXPECT_EQ(m_Log.Count(row.request), row.requests) << int(row.id);
        EXPECT_EQ(connectionTester.GetPeer().IsActive(), row.status == -1) << int(row.id);
    }
    // Nobody but the tester is heard.
    ConnectionTester connectionTester(tester.Address());
    ASSERT_TRUE(connectionTester.Start(1));
    const uint8_t answer[] = {kNetMessageNatTypeDetectionResult, 0};
    // The right content from the wrong port is refused and leaves the test running.
    connectionTester.DispatchPacket(answer, 2, LoopbackAt(1));
    EXPECT_EQ(connectionTester.GetStatus(), -1);
    EXPECT_EQ(m_Log.Count("Refused packet from 127.0.0.1:1: not the connection tester at " + tester.Address().ToString()), 1);
    // The same answer with length 1 lacks its type byte, which fails the test.
    connectionTester.DispatchPacket(answer, 1, tester.Address());
    EXPECT_EQ(connectionTester.GetStatus(), -2);
}

TEST_F(NetworkManagerTest, ATestWithoutAnAnswerForAMinuteTimesOutAndStaysFailed)
{
    // Switched on before the test starts, so that its start time and the later checks read the
    // same clock.
    PlatformUseVirtualClock(true);
    FakeTester tester;
    m_Manager->SetTesterAddress(tester.Address());
    ASSERT_TRUE(m_Manager->StartConnectionTest(2));
    // The clock moves in nanoseconds: 60000 ms is exactly one minute and still in time, and the
    // further millisecond below passes the limit.
    PlatformAdvanceVirtualClock(60000ull * 1000000ull);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetConnectionTestStatus(), -1);
    PlatformAdvanceVirtualClock(1000000ull);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Log.Count("Timeout during connection test"), 1);
    EXPECT_EQ(m_Manager->GetConnectionTestStatus(), -2);
    EXPECT_FALSE(m_Manager->GetConnectionTester()->GetPeer().IsActive());
    // A further update must neither repeat the line nor change the status.
    m_Manager->NetworkUpdate();
    EXPECT_EQ(m_Manager->GetConnectionTestStatus(), -2);
    EXPECT_EQ(m_Log.Count("Timeout during connection test"), 1);
}
