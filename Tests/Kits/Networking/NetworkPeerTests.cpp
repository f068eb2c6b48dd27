/*
 * Runs real peers against each other over loopback UDP and checks the events, data and log lines
 * that come out. PeerNetwork owns a server and its clients. A test starts an action such as
 * Connect or Send, whose return value says only that it began, then calls Until, which drains the
 * recorders until the expected event has been counted. Clock tests shift one peer's time through
 * its settings and compare stamps as the other side reads them. The remote call and log text tests
 * need no network and work on bytes in memory.
 */
#include "Kits/Networking/NetworkPeer.h"
#include "Platform/PlatformClock.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackUdpSocket.h"
#include "Support/ScriptedRemotePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

using NetTest::LoopbackUdpSocket;
using NetTest::PeerRecorder;
using NetTest::PumpUntil;
using NetTest::ScriptedRemotePeer;

namespace
{
    NetSystemAddress Loopback(uint16_t port)
    {
        NetSystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = port;
        return address;
    }

    // A server and its clients on 127.0.0.1, pumped together.
    class PeerNetwork
    {
    public:
        // The recorder is built on server.peer, so server has to stay declared before
        // serverRecorder: members are initialised in declaration order, whatever this list says.
        // Port 0 lets the system pick a free port, which is why tests ask GetPort for it rather
        // than using a fixed number.
        explicit PeerNetwork(uint32_t serverLimit = 4, NetPeerSettings settings = NetPeerSettings())
            : server(settings), serverRecorder(server.peer)
        {
            EXPECT_TRUE(server.peer.Startup(serverLimit, "127.0.0.1", 0));
        }

        struct Side
        {
            // Settings go in while the peer is built, so they are in place before Startup is
            // called on it.
            explicit Side(const NetPeerSettings& settings) { peer.SetSettings(settings); }
            NetworkPeer peer;
        };

        // Tests keep the returned reference while adding more clients. That works because the
        // vectors hold unique_ptrs: when a vector grows, the pointers move but the peers and
        // recorders stay where they are.
        PeerRecorder& AddClient(NetPeerSettings settings = NetPeerSettings())
        {
            clients.push_back(std::make_unique<Side>(settings));
            EXPECT_TRUE(clients.back()->peer.Startup(8, "127.0.0.1", 0));
            recorders.push_back(std::make_unique<PeerRecorder>(clients.back()->peer));
            return *recorders.back();
        }

        void Pump()
        {
            serverRecorder.Drain();
            for (auto& recorder : recorders)
                recorder->Drain();
            for (ScriptedRemotePeer* scripted : scriptedPeers)
                scripted->Pump();
        }

        // Returns false when the time runs out first. A test can pass a condition that is never
        // true to keep the network pumped for a set time, as with 100 ms where it must show that
        // no further event turns up.
        bool Until(const std::function<bool()>& done, int timeoutMS = 3000) { return PumpUntil([this] { Pump(); }, done, timeoutMS); }
        NetSystemAddress ServerAddress() const { return Loopback(server.peer.GetPort()); }

        Side server;
        PeerRecorder serverRecorder;
        std::vector<std::unique_ptr<Side>> clients;
        std::vector<std::unique_ptr<PeerRecorder>> recorders;
        std::vector<ScriptedRemotePeer*> scriptedPeers;
    };

    bool Connect(PeerNetwork& network, PeerRecorder& client, const char* password = "")
    {
        // The length leaves out the terminating zero, so the default password is sent with length
        // 0. A true result means the attempt has started; whether it succeeds arrives later as an
        // event in the client's recorder.
        return client.peer.Connect("127.0.0.1", network.server.peer.GetPort(), password, uint32_t(strlen(password)));
    }
}

TEST(NetworkPeer, HandshakeOpensBothSidesAndAReconnectIsAlreadyConnected)
{
    PeerNetwork network;
    network.server.peer.SetIncomingPassword("secret", 6);
    PeerRecorder& client = network.AddClient();
    ASSERT_TRUE(Connect(network, client, "secret"));
    // Each side reports the connection through its own recorder, and either may be first, so the
    // wait covers both before First is dereferenced below.
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageConnectionAccepted) == 1 && network.serverRecorder.Count(kNetMessageNewIncomingConnection) == 1; }));

    const NetSystemAddress clientAddress = Loopback(client.peer.GetPort());
    EXPECT_EQ(network.serverRecorder.First(kNetMessageNewIncomingConnection)->sender, clientAddress);
    EXPECT_EQ(network.serverRecorder.First(kNetMessageNewIncomingConnection)->guid, client.peer.GetGUID());
    EXPECT_EQ(client.First(kNetMessageConnectionAccepted)->guid, network.server.peer.GetGUID());
    EXPECT_EQ(client.peer.GetExternalAddress(), clientAddress) << "as the server saw it";
    EXPECT_TRUE(client.peer.IsConnected(network.ServerAddress()));
    EXPECT_EQ(network.server.peer.GetConnectionCount(), 1u);
    EXPECT_NE(client.peer.GetGUID().value, network.server.peer.GetGUID().value);

    // Connecting again still returns true. That the connection already exists is told by an event,
    // not by the return value.
    ASSERT_TRUE(Connect(network, client, "secret"));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageAlreadyConnected) == 1; }));
    EXPECT_EQ(client.First(kNetMessageAlreadyConnected)->sender, network.ServerAddress());

    // A shutdown with time to wait sends what is queued ahead of its notice.
    for (int i = 0; i < 2000; ++i)
    {
        // 200 is the test's own message id, by which the recorder counts. The second byte wraps
        // after 255, so it does not number the 2000 messages uniquely; the count alone is checked
        // here.
        const uint8_t message[] = {200, uint8_t(i)};
        ASSERT_TRUE(client.peer.Send(message, sizeof(message), kNetReliableOrdered, network.ServerAddress(), false));
    }
    // The server is served from a thread of its own while the client blocks.
    bool noticed = false;
    // Shutdown blocks this thread, so nobody else would drain the server meanwhile. The thread
    // touches the server's recorder only, leaving the client to the main thread, and the results
    // are read after join, which makes its writes visible here.
    std::thread server([&] {
        noticed = PumpUntil([&] { network.serverRecorder.Drain(); }, [&] { return network.serverRecorder.Count(kNetMessageDisconnectionNotification) == 1; }, 3000);
    });
    client.peer.Shutdown(2000);
    server.join();
    ASSERT_TRUE(noticed);
    EXPECT_EQ(network.serverRecorder.Count(200), 2000);
    // The notice being the last packet, together with the count of 2000, shows that the whole
    // queue went out ahead of it.
    EXPECT_EQ(network.serverRecorder.packets.back().ID(), kNetMessageDisconnectionNotification);
    EXPECT_EQ(network.serverRecorder.First(kNetMessageDisconnectionNotification)->sender, clientAddress);
    EXPECT_EQ(network.server.peer.GetConnectionCount(), 0u);
}

TEST(NetworkPeer, FailedAttemptsFullServersAndTimeOutsBecomeTheirEvents)
{
    // Nobody listens on a port a peer just gave up.
    uint16_t silentPort;
    {
        NetworkPeer gone;
        ASSERT_TRUE(gone.Startup(1, "127.0.0.1", 0));
        silentPort = gone.GetPort();
    }
    NetPeerSettings quick;
    quick.connectionTimeoutMS = 2000;
    // A limit of 1 lets the first client fill the server, so the second meets a full one. The
    // lonely client takes no place, as it only ever calls the silent port.
    PeerNetwork network(1, quick);
    PeerRecorder& lonely = network.AddClient();
    ASSERT_TRUE(lonely.peer.Connect("127.0.0.1", silentPort, "", 0, 4, 100));
    ASSERT_TRUE(network.Until([&] { return lonely.Count(kNetMessageConnectionAttemptFailed) == 1; }));

    PeerRecorder& first = network.AddClient(quick);
    PeerRecorder& second = network.AddClient(quick);
    ASSERT_TRUE(Connect(network, first));
    ASSERT_TRUE(network.Until([&] { return first.Count(kNetMessageConnectionAccepted) == 1; }));
    ASSERT_TRUE(Connect(network, second));
    ASSERT_TRUE(network.Until([&] { return second.Count(kNetMessageNoFreeIncomingConnections) == 1; }));
    // An event that should not come cannot be waited for, so the network is pumped for another 100
    // ms to give a late one the chance to show. The false result is expected and ignored.
    network.Until([] { return false; }, 100);
    EXPECT_EQ(network.serverRecorder.Count(kNetMessageNewIncomingConnection), 1) << "the refused one never reaches the server's engine";
    EXPECT_EQ(second.Count(kNetMessageConnectionAttemptFailed), 0) << "one event for one refusal";

    // The first client falls silent: the server loses it after its 2 s time-out.
    first.peer.CloseConnection(network.ServerAddress(), false);
    const auto start = std::chrono::steady_clock::now();
    // The wait is raised from the default 3000 ms to 6000 because the upper bound below is 4.5 s.
    // The lower bound of 1 s shows that the loss came from the time-out of 2 s and not from a
    // notice, which would have ended the connection almost at once.
    ASSERT_TRUE(network.Until([&] { return network.serverRecorder.Count(kNetMessageConnectionLost) == 1; }, 6000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 4.5);
    EXPECT_EQ(first.Count(kNetMessageConnectionLost) + first.Count(kNetMessageDisconnectionNotification), 0) << "a local close tells nobody here";
}

TEST(NetworkPeer, WrongPasswordsAreRefusedWithoutEverTravellingAndRepeatedOnesLockTheAddressOut)
{
    const std::string password = "correct horse";
    PeerNetwork network;
    network.server.peer.SetIncomingPassword(password.data(), uint32_t(password.size()));
    // Both peers' datagram recorders add to this one list, so the search below covers what either
    // end recorded.
    std::vector<std::vector<uint8_t>> datagrams;
    network.server.peer.SetDatagramRecorder([&](const uint8_t* data, size_t length) { datagrams.emplace_back(data, data + length); });
    LogCapture log;

    PeerRecorder& client = network.AddClient();
    client.peer.SetDatagramRecorder([&](const uint8_t* data, size_t length) { datagrams.emplace_back(data, data + length); });
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", network.server.peer.GetPort(), "wrong horse", 11));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageInvalidPassword) == 1; }));
    EXPECT_EQ(network.serverRecorder.packets.size(), 0u) << "the server's engine hears nothing";

    ASSERT_TRUE(client.peer.Connect("127.0.0.1", network.server.peer.GetPort(), password.data(), uint32_t(password.size())));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageConnectionAccepted) == 1; }));
    // Passing true this time tells the server. The connection has to be gone before the guesses
    // below, since a Connect on an open one ends in kNetMessageAlreadyConnected instead of a
    // password answer.
    client.peer.CloseConnection(network.ServerAddress(), true);

    // With no datagrams the search loop would pass without having looked at anything.
    ASSERT_FALSE(datagrams.empty());
    for (const std::string& secret : {password, std::string("wrong horse")})
        for (const std::vector<uint8_t>& datagram : datagrams)
            EXPECT_EQ(std::search(datagram.begin(), datagram.end(), secret.begin(), secret.end()), datagram.end()) << "a password on the wire";

    // Four more wrong answers make five within the minute.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // Waiting for each refusal before the next guess keeps the attempts apart. The count
        // stands at 1 from "wrong horse", so the four rounds take it to 2, 3, 4 and 5. The
        // accepted login in between does not start the count afresh, or the lock would not fall on
        // the fifth.
        const int refused = client.Count(kNetMessageInvalidPassword);
        ASSERT_TRUE(client.peer.Connect("127.0.0.1", network.server.peer.GetPort(), "guess", 5));
        ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageInvalidPassword) == refused + 1; })) << attempt;
    }
    EXPECT_EQ(log.Count("Refusing connections from 127.0.0.1 for 60 s"), 1);
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", network.server.peer.GetPort(), password.data(), uint32_t(password.size())));
    // The sixth refusal answers the right password, and the accepted count stays at the 1 from
    // before the lock.
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageInvalidPassword) == 6; })) << "even the right password waits out the lock";
    EXPECT_EQ(client.Count(kNetMessageConnectionAccepted), 1);

    for (const std::string& message : log.Messages())
    {
        EXPECT_EQ(message.find(password), std::string::npos) << message;
        EXPECT_EQ(message.find("guess"), std::string::npos) << message;
    }
}

TEST(NetworkPeer, ReliableMessagesArriveInOrderAndStampsTurnIntoTheReceiversClock)
{
    NetPeerSettings farAhead;
    // Only the server gets this offset, as AddClient is called with default settings. The two
    // clocks then differ by about 10 s, far more than loopback delay could explain.
    farAhead.clockOffsetMS = 10000;
    PeerNetwork network(4, farAhead);
    PeerRecorder& client = network.AddClient();
    ASSERT_TRUE(Connect(network, client));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageConnectionAccepted) == 1 && network.serverRecorder.Count(kNetMessageNewIncomingConnection) == 1; }));
    // The cast to a signed type makes a server clock that is behind show as negative instead of a
    // huge unsigned number. The 10 ms of slack allow for the two clocks being read one after the
    // other.
    EXPECT_GE(int64_t(network.server.peer.GetTime() - client.peer.GetTime()), 9990);

    const int kMessages = 1000;
    for (int i = 0; i < kMessages; ++i)
    {
        NetBitStream stream;
        stream.WriteUInt8(200);
        stream.WriteInt32(i);
        ASSERT_TRUE(client.peer.Send(stream, kNetHighPriority, kNetReliableOrdered, 0, network.ServerAddress(), false));
    }
    ASSERT_TRUE(network.Until([&] { return network.serverRecorder.Count(200) == kMessages; }));
    int expected = 0;
    for (const NetTest::ReceivedPacket& packet : network.serverRecorder.packets)
    {
        // The recorder also holds the connection event, which carries no number and must not
        // advance the expected count.
        if (packet.ID() != 200)
            continue;
        NetBitStream stream(packet.data.data(), packet.data.size(), false);
        uint8_t id;
        // Starting at -1 makes a read that leaves the value alone fail the comparison, since
        // expected starts at 0.
        int32_t number = -1;
        stream.ReadUInt8(id);
        stream.ReadInt32(number);
        ASSERT_EQ(number, expected++);
    }

    const uint64_t sentAt = client.peer.GetTime();
    // One id byte, eight bytes of stamp, then the id of the message proper: 10 bytes in all. The
    // sender writes its own clock, and the receiver finds the stamp already turned into the
    // server's.
    NetBitStream stamped;
    stamped.WriteUInt8(kNetMessageTimestamp);
    stamped.WriteUInt64(sentAt);
    stamped.WriteUInt8(201);
    ASSERT_TRUE(client.peer.Send(stamped, kNetHighPriority, kNetReliableOrdered, 0, network.ServerAddress(), false));
    const uint64_t before = network.server.peer.GetTime();
    ASSERT_TRUE(network.Until([&] { return network.serverRecorder.Count(kNetMessageTimestamp) == 1; }));
    const uint64_t after = network.server.peer.GetTime();
    NetBitStream arrived(network.serverRecorder.First(kNetMessageTimestamp)->data.data(), 10, false);
    uint64_t stamp = 0;
    arrived.IgnoreBits(8);
    arrived.ReadUInt64(stamp);
    // With before at 10100 and after at 10105, the stamp has to lie from 10095 to 10110. An
    // unconverted stamp would be near 100 and fail by about 10 s.
    EXPECT_GE(stamp + (after - before), before) << "the stamp lies within the round trip, in the server's clock";
    EXPECT_LE(stamp, after + 5);
}

TEST(NetworkPeer, PeerTextInLogLinesIsCutAndEscaped)
{
    struct Case
    {
        std::string text;
        std::string logged;
    };
    // The second text needs its explicit length of 10, or the zero byte would end it after the
    // "a". The backslash is escaped too, so a peer cannot send text that reads like an escape made
    // by the logger. In the last case 70 characters are cut to 64 and the dots are added after
    // them.
    const Case cases[] = {
        {"__RPCProbe", "__RPCProbe"},
        {std::string("a\0b\x1B[2Jc\x7F\\", 10), "a\\x00b\\x1B[2Jc\\x7F\\x5C"},
        {"line\nfeed", "line\\x0Afeed"},
        {std::string(70, 'n'), std::string(64, 'n') + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetLogText(c.text.data(), c.text.size()), c.logged) << c.text;
}

TEST(NetworkPeer, TheOccasionalPingFollowsAClockThatJumps)
{
    // The server alone pings every 20 ms, so the 150 ms wait below leaves room for about seven
    // pings after the client's clock has jumped.
    NetPeerSettings pingOften;
    pingOften.pingIntervalMS = 20;
    PeerNetwork network(4, pingOften);
    PeerRecorder& client = network.AddClient();
    ASSERT_TRUE(Connect(network, client));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessageConnectionAccepted) == 1 && network.serverRecorder.Count(kNetMessageNewIncomingConnection) == 1; }));

    NetPeerSettings jumped;
    jumped.clockOffsetMS = -30000;
    // The client was running on default settings, so replacing the whole set changes nothing but
    // its clock offset.
    client.peer.SetSettings(jumped);
    // Past a few of the server's pings.
    network.Until([] { return false; }, 150);
    NetBitStream stamped;
    stamped.WriteUInt8(kNetMessageTimestamp);
    stamped.WriteUInt64(client.peer.GetTime());
    stamped.WriteUInt8(201);
    const uint64_t before = network.server.peer.GetTime();
    ASSERT_TRUE(client.peer.Send(stamped, kNetHighPriority, kNetReliableOrdered, 0, network.ServerAddress(), false));
    ASSERT_TRUE(network.Until([&] { return network.serverRecorder.Count(kNetMessageTimestamp) == 1; }));
    const uint64_t after = network.server.peer.GetTime();
    // Nine bytes are enough here: the id and the stamp, without the 201 that follows.
    NetBitStream arrived(network.serverRecorder.First(kNetMessageTimestamp)->data.data(), 9, false);
    uint64_t stamp = 0;
    arrived.IgnoreBits(8);
    arrived.ReadUInt64(stamp);
    EXPECT_GE(stamp + 50, before) << "the offset measured at the handshake alone would put it 30 s back";
    EXPECT_LE(stamp, after + 50);
}

TEST(NetworkPeer, RemoteCallsRunByNameAndBadOnesReturnTheirError)
{
    // Being static, the list can be used by the handler without a capture. It also outlives the
    // test, so it is cleared first in case the test is run again in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    NetRPCRegistry registry;
    EXPECT_FALSE(registry.Register("", [](const NetRPCCall&) {}));
    EXPECT_FALSE(registry.Register(std::string(65, 'n').c_str(), [](const NetRPCCall&) {}));
    EXPECT_FALSE(registry.Register("with space", [](const NetRPCCall&) {}));
    ASSERT_TRUE(registry.Register("__RPCProbe", [](const NetRPCCall& call) {
        // The payload is counted in bits, so its bytes are rounded up: 33 bits give (33 + 7) / 8 =
        // 5 bytes, the last holding a single used bit.
        NetBitStream payload(call.payload, (call.payloadBits + 7) / 8, false);
        int32_t value = 0;
        payload.ReadInt32(value);
        calls.push_back(std::string(call.name) + " " + std::to_string(value) + " bits " + std::to_string(call.payloadBits) + " at " +
                        std::to_string(call.remoteTime) + " from " + call.sender.ToString());
    }));
    const NetSystemAddress sender = Loopback(4242);
    NetBitStream payload;
    // 32 bits of integer and one more bit make the 33 that the handler reports. The odd length
    // shows that the bit count survives, not just the byte count.
    payload.WriteInt32(77);
    payload.WriteBit(true);
    const uint64_t stamp = 123456;
    std::string error;

    NetBitStream plain, withStamp, relayed;
    ASSERT_TRUE(WriteRPCMessage(plain, "__RPCProbe", &payload, nullptr, nullptr));
    ASSERT_TRUE(WriteRPCMessage(withStamp, "__RPCProbe", &payload, &stamp, nullptr));
    ASSERT_TRUE(WriteRPCMessage(relayed, "__RPCProbe", &payload, nullptr, &sender));
    EXPECT_EQ(relayed.GetData()[0], kNetMessageRelayToTarget);
    // A relayed call is the plain one behind seven bytes, the relay id and six more. Decode does
    // not take that prefix, so it is skipped by hand below.
    EXPECT_EQ(relayed.GetNumberOfBytesUsed(), plain.GetNumberOfBytesUsed() + 7);
    EXPECT_TRUE(registry.Decode(plain.GetData(), plain.GetNumberOfBytesUsed(), sender, error)) << error;
    EXPECT_TRUE(registry.Decode(withStamp.GetData(), withStamp.GetNumberOfBytesUsed(), sender, error)) << error;
    EXPECT_TRUE(registry.Decode(relayed.GetData() + 7, relayed.GetNumberOfBytesUsed() - 7, sender, error)) << error;
    // A call without a stamp reports time 0. The stamp of the second call comes back as written,
    // for Decode does no clock conversion.
    EXPECT_EQ(calls, (std::vector<std::string>{"__RPCProbe 77 bits 33 at 0 from 127.0.0.1:4242", "__RPCProbe 77 bits 33 at 123456 from 127.0.0.1:4242",
                                               "__RPCProbe 77 bits 33 at 0 from 127.0.0.1:4242"}));

    // Builds a raw call: head, one byte of name length, the name, the bit count with its highest
    // byte first, then filler. The claimed bits and the real payload size are separate arguments
    // so that they can disagree. A head of {11}, "__RPCProbe", 33 and 4 give 1 + 1 + 10 + 4 + 4 =
    // 20 bytes.
    auto message = [](std::initializer_list<uint8_t> head, const std::string& name, uint32_t bits, size_t payloadBytes) {
        std::vector<uint8_t> bytes(head);
        bytes.push_back(uint8_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(bits >> shift));
        bytes.resize(bytes.size() + payloadBytes, 0xAA);
        return bytes;
    };
    struct Bad
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> lying = message({11}, "__RPCProbe", 0, 0);
    // The length byte now promises 60 characters while only 14 bytes follow it, ten of name and
    // four of bit count.
    lying[1] = 60;
    // Each case sits at an edge. 33 bits are one more than four bytes hold. For 0xFFFFFFFF,
    // rounding up in 32 bits would wrap to 6, and 6 / 8 = 0 bytes would seem to fit an empty
    // payload. The two heads starting with 27 carry a stamp: one ends a byte short of its eight,
    // the other has 12 after it where the other calls have 11.
    const Bad cases[] = {
        {message({11}, "__RPCMissing", 8, 1), "Unknown RPC '__RPCMissing' from 127.0.0.1:4242"},
        {message({11}, "bad\nname", 0, 0), "Unknown RPC 'bad\\x0Aname' from 127.0.0.1:4242"},
        {message({11}, std::string(65, 'n'), 0, 0), "RPC name of 65 bytes from 127.0.0.1:4242 passes the limit of 64"},
        {message({11}, "__RPCProbe", 33, 4), "RPC '__RPCProbe' from 127.0.0.1:4242 claims 33 bits but the packet holds 32"},
        {message({11}, "__RPCProbe", 0xFFFFFFFF, 0), "RPC '__RPCProbe' from 127.0.0.1:4242 claims 4294967295 bits but the packet holds 0"},
        {lying, "Truncated RPC from 127.0.0.1:4242"},
        {{11}, "Truncated RPC from 127.0.0.1:4242"},
        {{27, 0, 0, 0, 0, 0, 0, 0}, "Truncated RPC from 127.0.0.1:4242"},
        {message({27, 0, 0, 0, 0, 0, 0, 0, 1, 12}, "__RPCProbe", 0, 0), "Truncated RPC from 127.0.0.1:4242"},
    };
    for (const Bad& bad : cases)
    {
        error.clear();
        EXPECT_FALSE(registry.Decode(bad.bytes.data(), uint32_t(bad.bytes.size()), sender, error));
        EXPECT_EQ(error, bad.error);
    }
    EXPECT_EQ(calls.size(), 3u) << "no handler ran for a bad call";
}

namespace
{
    // Lays out 0xFF, up to five characters of magic and zeros to the end. The length must be at
    // least 1; below 6 the magic is cut to what fits.
    std::vector<uint8_t> Unconnected(const char* magic, size_t length)
    {
        std::vector<uint8_t> bytes(length, 0);
        bytes[0] = 0xFF;
        memcpy(bytes.data() + 1, magic, std::min<size_t>(5, length - 1));
        return bytes;
    }
}

TEST(NetworkPeer, AnUnconnectedPingIsAnsweredAndOnlyTheAnswerToOurOwnPingBecomesAPong)
{
    LogCapture log;
    PeerNetwork network;
    PeerRecorder& client = network.AddClient();
    ASSERT_TRUE(client.peer.Ping("127.0.0.1", network.server.peer.GetPort()));
    ASSERT_TRUE(network.Until([&] { return client.Count(kNetMessagePong) == 1; }));
    EXPECT_EQ(client.First(kNetMessagePong)->sender, network.ServerAddress());
    EXPECT_EQ(client.First(kNetMessagePong)->guid.value, network.server.peer.GetGUID().value);
    EXPECT_EQ(network.server.peer.GetConnectionCount(), 0u);

    // A raw socket is answered with a pong of the ping's own length, its time echoed.
    LoopbackUdpSocket raw;
    std::vector<uint8_t> ping = Unconnected("CPING", 22);
    // A non-zero byte in the otherwise zero tail tells a real echo from an answer that was merely
    // zero-filled.
    ping[13] = 0x5A;
    raw.SendTo(network.server.peer.GetPort(), ping);
    std::vector<uint8_t> answer;
    // Each round overwrites the answer, which loses nothing because the loop ends at the first
    // read that is not empty.
    ASSERT_TRUE(PumpUntil([&] { network.Pump(); answer = raw.Read(); }, [&] { return !answer.empty(); }, 3000));
    ASSERT_EQ(answer.size(), 22u);
    EXPECT_EQ(std::string(answer.begin() + 1, answer.begin() + 6), "CPONG");
    EXPECT_EQ(answer[13], 0x5A);

    // Pings of the wrong length get nothing.
    for (size_t length : {6u, 21u, 23u, 200u})
        raw.SendTo(network.server.peer.GetPort(), Unconnected("CPING", length));
    for (int i = 0; i < 5; ++i)
        network.Pump();
    EXPECT_TRUE(raw.Read().empty());

    // Unasked pongs, and a second pong for one ping, are dropped with a line.
    raw.SendTo(client.peer.GetPort(), Unconnected("CPONG", 22));
    // A dropped pong makes no event, so the log line is what can be waited for. The capture has
    // run since the start of the test, so its counts add up: 1 here, 2 after the next round.
    ASSERT_TRUE(network.Until([&] { return log.Count("Dropped a pong from " + Loopback(raw.port).ToString()) == 1; }));
    // This ping entitles the raw socket to one pong. Of the two it sends, the first becomes an
    // event and the second a log line.
    ASSERT_TRUE(client.peer.Ping("127.0.0.1", raw.port));
    EXPECT_EQ(raw.Read().size(), 22u);
    raw.SendTo(client.peer.GetPort(), Unconnected("CPONG", 22));
    raw.SendTo(client.peer.GetPort(), Unconnected("CPONG", 22));
    ASSERT_TRUE(network.Until([&] { return log.Count("Dropped a pong from " + Loopback(raw.port).ToString()) == 2; }));
    EXPECT_EQ(client.Count(kNetMessagePong), 2);
}

TEST(NetworkPeer, AShutdownWaitEndsEvenWhenTheClockStandsStill)
{
    // The socket takes the connection request but never answers, so the attempt is still pending
    // when Shutdown begins.
    LoopbackUdpSocket silent;
    NetworkPeer peer;
    ASSERT_TRUE(peer.Startup(1, "127.0.0.1", 0));
    ASSERT_TRUE(peer.Connect("127.0.0.1", silent.port, "", 0));
    // From here the platform clock stands still, so a wait measured by it alone would not end. The
    // test times itself with steady_clock, which this switch does not touch, and switches back
    // before the checks so that later tests get the real clock.
    PlatformUseVirtualClock(true);
    const auto start = std::chrono::steady_clock::now();
    peer.Shutdown(200);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    PlatformUseVirtualClock(false);
    EXPECT_FALSE(peer.IsActive());
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}
