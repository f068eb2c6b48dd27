/*
 * Kills one of two client processes in the middle of heavy traffic and checks that the server
 * notices the loss while the other client misses nothing. The parent runs the server and forks two
 * children, each of which reports its port through a pipe, connects and trades numbered messages
 * with the server. Tally follows the numbers on each receiving side, by port on the server. The
 * first pump loop runs until the server has sent half its messages to the first child to join;
 * after the kill, a second loop runs until that child is reported lost and the survivor has left
 * by itself.
 */
#include "Kits/Networking/NetworkPeer.h"
#include "Support/ScriptedRemotePeer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

using NetTest::PumpUntil;

namespace
{
    // Counted per kind and direction: with 400 numbers a round, a sender needs 50 rounds.
    const int kMessages = 20000;
    const int kPerPump = 400;
    const uint8_t kReliable = 200, kUnreliable = 201;

    std::vector<uint8_t> Numbered(uint8_t id, int number)
    {
        // One type byte and the number, highest byte first; NumberOf is its inverse.
        return {id, uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    }

    // The casts to uint32_t come before the shifts, so a high byte of 128 or more does not
    // overflow an int.
    int NumberOf(const uint8_t* data) { return int(uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4]); }

    // What one side saw of the other's numbered messages.
    struct Tally
    {
        int nextReliable = 0;
        int lastUnreliable = -1;
        bool inOrder = true;

        void See(const uint8_t* data, uint32_t length)
        {
            // Messages of other lengths, such as notices from the peer itself, are not numbered
            // and are passed over.
            if (length != 5)
                return;
            const int number = NumberOf(data);
            // Reliable numbers must come without a gap. The increment stands behind the &&, so
            // after the first break of order nextReliable stops counting.
            if (data[0] == kReliable)
                inOrder = inOrder && number == nextReliable++;
            else if (data[0] == kUnreliable)
            {
                // Sequenced messages may be lost but must not go back: 3, 7, 8 is fine, 3, 8, 7 is
                // not.
                inOrder = inOrder && number > lastUnreliable;
                lastUnreliable = number;
            }
        }
    };

    // Sends the next batch of both kinds; true once all are queued.
    bool SendSome(NetworkPeer& peer, const NetSystemAddress& target, int& sent)
    {
        // One counter serves both kinds and belongs to the caller, so the next call goes on where
        // this one stopped.
        for (int i = 0; i < kPerPump && sent < kMessages; ++i, ++sent)
        {
            const std::vector<uint8_t> reliable = Numbered(kReliable, sent), unreliable = Numbered(kUnreliable, sent);
            peer.Send(reliable.data(), 5, kNetReliableOrdered, target, false);
            peer.Send(unreliable.data(), 5, kNetUnreliableSequenced, target, false);
        }
        peer.Flush();
        return sent == kMessages;
    }

    // A child's whole life: connect, trade numbered messages both ways, check
    // what arrived, leave. The exit code says what went wrong.
    int RunChild(uint16_t serverPort, int portPipe)
    {
        NetworkPeer client;
        NetPeerSettings settings;
        // Raised so that this traffic does not count as a flood and close the connection.
        settings.packetsPerSecond = 1000000;
        client.SetSettings(settings);
        if (!client.Startup(1, "127.0.0.1", 0))
            return 2;
        const uint16_t port = client.GetPort();
        // The port goes to the parent before the connection is tried, since the parent waits for
        // it before it starts pumping the server.
        if (write(portPipe, &port, sizeof(port)) != sizeof(port) || !client.Connect("127.0.0.1", serverPort, "", 0))
            return 2;
        NetSystemAddress server;
        server.SetBinaryAddress("127.0.0.1");
        server.port = serverPort;
        Tally tally;
        bool open = false;
        int sent = 0;
        const bool done = PumpUntil(
            [&] {
                while (NetPacket* packet = client.Receive())
                {
                    // Sending starts once the server has accepted; the flag then stays set.
                    open = open || packet->data[0] == kNetMessageConnectionAccepted;
                    tally.See(packet->data, packet->length);
                    client.Release(packet);
                }
                if (open)
                    SendSome(client, server, sent);
            },
            [&] { return sent == kMessages && tally.nextReliable == kMessages; }, 12000);
        if (!done)
            return 3;
        if (!tally.inOrder)
            return 4;
        // Long enough for what is still queued to go out ahead of the notice.
        client.Shutdown(8000);
        return 0;
    }
}

TEST(NetworkPeerKill, AKilledPeerIsLostWhileTheOtherGetsEverythingInOrder)
{
    const auto start = std::chrono::steady_clock::now();
    NetPeerSettings settings;
    // Short, yet long enough that a loaded machine does not lose the survivor.
    settings.connectionTimeoutMS = 3000;
    // Two children each sending 40,000 messages as fast as they can.
    settings.packetsPerSecond = 1000000;
    NetworkPeer server;
    server.SetSettings(settings);
    ASSERT_TRUE(server.Startup(4, "127.0.0.1", 0));

    pid_t children[2];
    uint16_t childPorts[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        int portPipe[2];
        ASSERT_EQ(pipe(portPipe), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        // _exit skips destructors and the test framework's own ending, so the child does not shut
        // down the server object it inherited through fork.
        if (children[i] == 0)
            _exit(RunChild(server.GetPort(), portPipe[1]));
        // With the parent's write end closed, a child that dies early ends the pipe, and the read
        // below comes back short instead of waiting.
        close(portPipe[1]);
        pollfd ready = {portPipe[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 5000), 1);
        ASSERT_EQ(read(portPipe[0], &childPorts[i], sizeof(childPorts[i])), ssize_t(sizeof(childPorts[i])));
        close(portPipe[0]);
    }

    // Keyed by port alone, since all peers share the address 127.0.0.1.
    std::map<uint16_t, Tally> tallies;
    std::map<uint16_t, int> sent;
    std::vector<NetSystemAddress> joined;
    uint16_t killedPort = 0, survivorPort = 0;
    int earlyLeaves = 0;
    bool killedLost = false, survivorLeft = false;
    const bool finished = PumpUntil(
        [&] {
            while (NetPacket* packet = server.Receive())
            {
                const uint8_t id = packet->data[0];
                if (id == kNetMessageNewIncomingConnection)
                    joined.push_back(packet->sender);
                else if (id == kNetMessageConnectionLost || id == kNetMessageDisconnectionNotification)
                    ++earlyLeaves;
                else
                    tallies[packet->sender.port].See(packet->data, packet->length);
                server.Release(packet);
            }
            for (const NetSystemAddress& address : joined)
                if (server.IsConnected(address))
                    SendSome(server, address, sent[address.port]);
            // Kill the first child to join once half the server's messages to it are out:
            // it cannot have finished, since it waits for all of them.
            if (killedPort == 0 && joined.size() == 2 && sent[joined[0].port] >= kMessages / 2)
            {
                killedPort = joined[0].port;
                survivorPort = joined[1].port;
            }
        },
        [&] { return killedPort != 0; }, 10000);
    ASSERT_TRUE(finished) << "both children joined and the server sent the first half its messages";
    ASSERT_EQ(earlyLeaves, 0) << "no child left before the kill";

    // The joining order need not be the order of the forks, so the ports from the pipes tell which
    // process to kill.
    const pid_t killed = childPorts[0] == killedPort ? children[0] : children[1];
    const pid_t survivor = killed == children[0] ? children[1] : children[0];
    kill(killed, SIGKILL);
    int status = 0;
    // Waits until the process is really gone, so the time measured from here starts with a dead
    // peer.
    waitpid(killed, &status, 0);
    const auto killedAt = std::chrono::steady_clock::now();

    double lostAfter = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            while (NetPacket* packet = server.Receive())
            {
                const uint8_t id = packet->data[0];
                if (id == kNetMessageConnectionLost && packet->sender.port == killedPort && !killedLost)
                {
                    killedLost = true;
                    lostAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
                }
                else if (id == kNetMessageDisconnectionNotification && packet->sender.port == survivorPort)
                    survivorLeft = true;
                else
                    tallies[packet->sender.port].See(packet->data, packet->length);
                server.Release(packet);
            }
            NetSystemAddress survivorAddress;
            survivorAddress.SetBinaryAddress("127.0.0.1");
            survivorAddress.port = survivorPort;
            // The survivor finishes only with all 20000 reliable messages, so the server has to
            // keep sending to it in this loop.
            if (server.IsConnected(survivorAddress))
                SendSome(server, survivorAddress, sent[survivorPort]);
        },
        [&] { return killedLost && survivorLeft; }, 12000))
        << "lost " << killedLost << ", survivor left " << survivorLeft << ", survivor's reliable " << tallies[survivorPort].nextReliable << ", sent to it " << sent[survivorPort];
    // A killed process sends no farewell, so the loss can come only from the time-out, not at
    // once.
    EXPECT_GT(lostAfter, 0.5);
    // The time-out runs from the oldest unanswered send; a loaded machine adds its own delay.
    EXPECT_LT(lostAfter, 8.0) << "lost within its 3 s time-out";
    EXPECT_EQ(tallies[survivorPort].nextReliable, kMessages);
    EXPECT_TRUE(tallies[survivorPort].inOrder);
    EXPECT_TRUE(tallies[killedPort].inOrder) << "what arrived before the kill";
    // The survivor has already announced that it is leaving, so this wait is for the end of its
    // process. Exit code 0 means that its own checks passed too.
    waitpid(survivor, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the survivor got all the server's reliable messages in order";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
}
