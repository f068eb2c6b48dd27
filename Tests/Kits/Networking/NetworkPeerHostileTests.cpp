/*
 * Sends malformed, misplaced and excessive messages to a NetworkPeer and checks what it logs, what
 * it passes on and which connections survive. ScriptedRemotePeer plays the other side and can send
 * raw bytes at any stage; PeerRecorder drains the peer under test and keeps the packets it
 * delivers. Everything runs by pumping: PumpUntil repeats a step that serves both sides until a
 * condition holds or the time is up. A bad message during the handshake closes the connection,
 * while one on an open connection is dropped and the connection goes on.
 */
#include "Kits/Networking/NetworkPeer.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedRemotePeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using NetTest::PeerRecorder;
using NetTest::PumpUntil;
using NetTest::ScriptedRemotePeer;

namespace
{
    const uint8_t kData = 0;

    // A server that a scripted peer reaches on 127.0.0.1.
    class HostileServer : public testing::Test
    {
    protected:
        void SetUp() override
        {
            NetPeerSettings settings;
            settings.handshakeTimeoutMS = 1000;
            m_Server.SetSettings(settings);
            // Port 0 lets the system pick a free one; remotes ask for it with GetPort.
            ASSERT_TRUE(m_Server.Startup(8, "127.0.0.1", 0));
        }

        // With answerHello false the remote stops after the server's hello, and the test decides
        // what follows.
        std::unique_ptr<ScriptedRemotePeer> Remote(bool answerHello, const std::string& password = "")
        {
            auto remote = std::make_unique<ScriptedRemotePeer>();
            remote->Connect(m_Server.GetPort(), answerHello, password);
            return remote;
        }

        // Serves the server and the remote in turn on this one thread, so a wait that pumped just
        // one of them would not get an answer.
        bool Until(ScriptedRemotePeer& remote, const std::function<bool()>& done, int timeoutMS = 3000)
        {
            return PumpUntil([&] { m_Recorder.Drain(); remote.Pump(); }, done, timeoutMS);
        }

        std::unique_ptr<ScriptedRemotePeer> OpenRemote()
        {
            auto remote = Remote(true);
            EXPECT_TRUE(Until(*remote, [&] { return remote->IsAccepted() && m_Recorder.Count(kNetMessageNewIncomingConnection) > 0; }));
            // Drops the packet about the new connection, so tests can count from zero.
            m_Recorder.packets.clear();
            return remote;
        }

        NetworkPeer m_Server;
        // Must stay below m_Server, which it refers to: members are built in order of declaration.
        PeerRecorder m_Recorder{m_Server};
    };
}

TEST_F(HostileServer, BrokenHandshakesCloseTheirConnectionWithALine)
{
    struct Case
    {
        const char* what;
        // Sent once the ENet connection stands (and the hello arrived).
        std::vector<uint8_t> message;
        uint8_t channel;
        const char* line;
    };
    NetControlMessage hello;
    hello.type = NetControlMessage::kHello;
    // Written by the message's own Write, so the hello is well formed and wrong only in its
    // direction.
    NetBitStream helloBytes;
    hello.Write(helloBytes);
    const std::vector<uint8_t> helloMessage(helloBytes.GetData(), helloBytes.GetData() + helloBytes.GetNumberOfBytesUsed());
    // In the expected lines the first number is the message's type byte and the second its full
    // length, so an answer with three bytes after the type reads "2 of 4 bytes".
    const Case cases[] = {
        {"data first", {200, 1, 2}, kData, ": a packet before the handshake"},
        {"a short answer", {NetControlMessage::kAnswer, 1, 2, 3}, NetTest::kControlChannel, ": a control message 2 of 4 bytes out of order, repeated or malformed"},
        {"a hello to the server", helloMessage, NetTest::kControlChannel, ": a control message 1 of 40 bytes out of order, repeated or malformed"},
        {"an unknown control message", {99}, NetTest::kControlChannel, ": a control message 99 of 1 bytes out of order, repeated or malformed"},
        {"nothing at all", {}, 0, ": handshake not done within 1000 ms"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        auto remote = Remote(false);
        // Waiting for the hello makes sure the server is expecting an answer when the message
        // comes. The case without a message sends nothing and runs into the 1000 ms limit.
        ASSERT_TRUE(Until(*remote, [&] { return remote->Hello().type == NetControlMessage::kHello; })) << c.what;
        if (!c.message.empty())
            remote->Send(c.channel, c.message, true);
        ASSERT_TRUE(Until(*remote, [&] { return remote->disconnected; })) << c.what;
        const std::string expected = "Closed connection " + remote->GetAddress().ToString() + c.line;
        EXPECT_EQ(log.Count(expected), 1) << c.what << ": " << (log.Entries().empty() ? "" : log.Last().message);
        // The recorder is not cleared between cases, so this also holds for all the cases before.
        EXPECT_EQ(m_Recorder.packets.size(), 0u) << c.what << ": the engine hears nothing of it";
        EXPECT_EQ(m_Server.GetConnectionCount(), 0u);
    }
}

TEST_F(HostileServer, AReplayedAnswerFailsOnAFreshNonce)
{
    m_Server.SetIncomingPassword("pass", 4);
    auto first = Remote(true, "pass");
    ASSERT_TRUE(Until(*first, [&] { return first->IsAccepted(); }));
    auto replay = Remote(false);
    ASSERT_TRUE(Until(*replay, [&] { return replay->Hello().type == NetControlMessage::kHello; }));
    // The two connections must get different nonces, or the old answer would fit the new one.
    EXPECT_NE(memcmp(replay->Hello().nonce, first->Hello().nonce, NetControlMessage::kNonceBytes), 0);
    // Sends the exact bytes that were accepted on the first connection. They belong to its nonce,
    // so here they count as a wrong password.
    replay->Send(NetTest::kControlChannel, first->SentAnswer(), true);
    ASSERT_TRUE(Until(*replay, [&] { return replay->RefusalReason() != 0; }));
    EXPECT_EQ(replay->RefusalReason(), kNetMessageInvalidPassword);
    EXPECT_FALSE(replay->IsAccepted());
    // Still the one from the first remote; the replay added none.
    EXPECT_EQ(m_Recorder.Count(kNetMessageNewIncomingConnection), 1);
}

TEST_F(HostileServer, BadPacketsOnAnOpenConnectionAreDroppedWithALineAndTheConnectionGoesOn)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        uint8_t channel;
        const char* line;
    };
    // 63 bytes in all, the length named in the expected line; the type byte is filled in below and
    // the rest stays zero.
    const std::vector<uint8_t> repeatedAnswer(1 + 8 + 32 + 6 + 8 + 8, 0);
    std::vector<uint8_t> answer = repeatedAnswer;
    answer[0] = NetControlMessage::kAnswer;
    // The oversized packet has 300 * 1024 = 307200 bytes against a limit of 262144. The stamp has
    // 3 bytes after its type where 8 are needed.
    const Case cases[] = {
        {"an empty packet", {}, kData, "Refused an empty packet from "},
        {"a stamp of 3 bytes", {kNetMessageTimestamp, 1, 2, 3}, kData, "Refused a time stamp shorter than 8 bytes from "},
        {"an oversized packet", std::vector<uint8_t>(300 * 1024, 200), kData, "Refused a packet of 307200 bytes, over the limit of 262144 from "},
        {"a repeated answer", answer, NetTest::kControlChannel, "Refused a control message 2 of 63 bytes out of order, repeated or malformed from "},
        {"a ping of 2 bytes", {NetControlMessage::kPing, 0}, NetTest::kControlChannel, "Refused a control message 5 of 2 bytes out of order, repeated or malformed from "},
    };
    // One connection serves all cases, so each case also shows that the one before left it open.
    auto remote = OpenRemote();
    for (const Case& c : cases)
    {
        LogCapture log;
        remote->Send(c.channel, c.message, true);
        // A valid packet sent after the bad one. On the data channel reliable packets keep their
        // order, so once it arrives the bad one has been dealt with.
        const std::vector<uint8_t> marker = {201, 7};
        remote->Send(kData, marker, true);
        ASSERT_TRUE(Until(*remote, [&] { return m_Recorder.Count(201) == 1; })) << c.what;
        EXPECT_EQ(log.Count(c.line + remote->GetAddress().ToString()), 1) << c.what;
        EXPECT_EQ(m_Recorder.packets.size(), 1u) << c.what << ": only the marker arrived";
        m_Recorder.packets.clear();
    }
    EXPECT_EQ(m_Server.GetConnectionCount(), 1u);
    EXPECT_FALSE(remote->disconnected);
}

TEST_F(HostileServer, AFloodClosesItsSenderWhileOthersGoOn)
{
    NetworkPeer neighbour;
    ASSERT_TRUE(neighbour.Startup(1, "127.0.0.1", 0));
    PeerRecorder neighbourRecorder(neighbour);
    ASSERT_TRUE(neighbour.Connect("127.0.0.1", m_Server.GetPort(), "", 0));
    auto flooder = OpenRemote();
    // Three peers take part here, so all three must be served for the neighbour to get in.
    ASSERT_TRUE(PumpUntil([&] { m_Recorder.Drain(); neighbourRecorder.Drain(); flooder->Pump(); },
                          [&] { return neighbourRecorder.Count(kNetMessageConnectionAccepted) == 1; }, 3000));
    m_Recorder.packets.clear();
    NetSystemAddress server;
    server.SetBinaryAddress("127.0.0.1");
    server.port = m_Server.GetPort();

    LogCapture log;
    const uint8_t packet[] = {202, 0, 0, 0};
    // Ten times the limit of 10000 a second, so the limit is still passed if some of these
    // unreliable packets get lost.
    for (int i = 0; i < 100000; ++i)
        flooder->Send(kData, packet, sizeof(packet), false);
    flooder->Flush();
    uint32_t largestPass = 0;
    int neighbourSent = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const uint8_t hello[] = {203};
            // The neighbour tries one packet each round while the flood is handled. At least 10
            // must arrive, which shows it still gets its turn.
            if (neighbour.Send(hello, 1, kNetReliableOrdered, server, false))
                ++neighbourSent;
            neighbour.Flush();
            m_Recorder.Drain();
            largestPass = std::max(largestPass, m_Server.GetLastPassEvents());
            neighbourRecorder.Drain();
            flooder->Pump();
        },
        [&] { return log.Count("Closed connection " + flooder->GetAddress().ToString() + ": more than 10000 packets in one second") == 1 && m_Recorder.Count(203) >= 10; },
        5000));
    // A single pass handles at most 4096 events, so even 10000 packets are spread over three
    // passes or more.
    EXPECT_LE(largestPass, 4096u);
    EXPECT_LE(m_Recorder.Count(202), 10000) << "nothing past the limit reaches the engine";
    // This connection was open, so its end is reported, unlike that of a failed handshake.
    EXPECT_EQ(m_Recorder.Count(kNetMessageConnectionLost), 1) << "the engine hears the sender is gone";
    EXPECT_EQ(m_Recorder.First(kNetMessageConnectionLost)->sender, flooder->GetAddress());
    EXPECT_TRUE(neighbour.IsConnected(server)) << "the neighbour goes on";
    // The flood must not fill the log with a line for each packet.
    EXPECT_LE(log.Count("Refused"), 12);
}

// The roles are turned round: the real peer is the client, and the scripted one is a server that
// breaks the handshake.
TEST(HostileServerSide, AServerThatNeverFinishesTheHandshakeFailsTheAttempt)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> hello;
        const char* line;
    };
    // The accept is 17 bytes, its type and 16 zeros, and comes where the client still waits for a
    // hello.
    const Case cases[] = {
        {"a silent server", {}, ": handshake not done within 300 ms"},
        {"a short hello", {NetControlMessage::kHello, 1, 2}, ": a control message 1 of 3 bytes out of order, repeated or malformed"},
        {"an accept first", std::vector<uint8_t>{NetControlMessage::kAccept, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ": a control message 3 of 17 bytes out of order, repeated or malformed"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ScriptedRemotePeer server;
        ASSERT_TRUE(server.IsValid());
        NetworkPeer client;
        NetPeerSettings settings;
        settings.handshakeTimeoutMS = 300;
        client.SetSettings(settings);
        ASSERT_TRUE(client.Startup(1, "127.0.0.1", 0));
        PeerRecorder recorder(client);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "", 0));
        bool sent = false;
        ASSERT_TRUE(PumpUntil(
            [&] {
                recorder.Drain();
                server.Pump();
                // Sends once, as soon as the client is connected. The flag stays false while
                // SendToFirst fails, so the next round tries again.
                if (server.connected && !sent && !c.hello.empty())
                    sent = server.SendToFirst(NetTest::kControlChannel, c.hello);
            },
            [&] { return recorder.Count(kNetMessageConnectionAttemptFailed) == 1; }, 3000)) << c.what;
        EXPECT_EQ(log.Count(c.line), 1) << c.what;
        // The failed attempt is the one thing the client hears of.
        EXPECT_EQ(recorder.packets.size(), 1u) << c.what;
    }
}
