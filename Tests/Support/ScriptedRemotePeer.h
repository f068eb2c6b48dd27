/*
 * Plays the far side of a connection against a real NetworkPeer, with no thread of its own:
 * nothing moves until a test pumps. Pump() turns ENet events into flags and a list of arrivals,
 * and hands packets on the control channel to OnControl, which answers the hello and notes whether
 * the peer was accepted or refused. PeerRecorder collects what the real peer hands out, and
 * PumpUntil drives both sides until a condition holds.
 */
#pragma once
// A raw ENet host that speaks the kit's handshake by hand, for tests that need a
// remote side which skips steps, lies or floods. Every wait is bounded.
#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetControlMessage.h"
#include "Kits/Networking/NetPacket.h"
#include "Kits/Networking/NetworkPeer.h"

#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NetTest
{
    // The last of the four channels, 0 to 3, that the host and Connect() open.
    const int kControlChannel = 3;

    // Polls until done() holds or the time runs out; true when done.
    inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int timeoutMS)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
        while (std::chrono::steady_clock::now() < end)
        {
            pump();
            if (done())
                return true;
            // Keeps the wait from spinning and gives other threads time to run.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // One more round after the deadline, so something that arrived during the last sleep still
        // counts. With a timeout of 0 this is what pumps and checks at least once.
        pump();
        return done();
    }

    struct ReceivedPacket
    {
        std::vector<uint8_t> data;
        NetSystemAddress sender;
        NetGUID guid;
        // The first byte is the packet's ID. An empty packet reports 0, so Count(0) includes empty
        // ones.
        uint8_t ID() const { return data.empty() ? 0 : data[0]; }
    };

    // Drains a peer into a list of what it handed out.
    struct PeerRecorder
    {
        NetworkPeer& peer;
        std::vector<ReceivedPacket> packets;

        explicit PeerRecorder(NetworkPeer& p) : peer(p) {}
        void Drain()
        {
            while (NetPacket* packet = peer.Receive())
            {
                // The bytes are copied before Release gives the packet back to the peer, after
                // which its data must not be read.
                packets.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->sender, packet->guid});
                peer.Release(packet);
            }
        }
        int Count(uint8_t id) const
        {
            int count = 0;
            for (const ReceivedPacket& packet : packets)
                count += packet.ID() == id;
            return count;
        }
        // Points into the packets list, so a later Drain() that adds to the list can leave the
        // pointer dangling. Only packets already drained are searched.
        const ReceivedPacket* First(uint8_t id) const
        {
            for (const ReceivedPacket& packet : packets)
                if (packet.ID() == id)
                    return &packet;
            return nullptr;
        }
    };

    class ScriptedRemotePeer
    {
    public:
        struct Arrival
        {
            uint8_t channel;
            std::vector<uint8_t> data;
        };

        ScriptedRemotePeer()
        {
            ENetAddress address;
            enet_address_set_host_ip(&address, "127.0.0.1");
            // Port 0 lets the system pick a free port, so tests running side by side do not
            // collide; GetPort() reports the one chosen.
            address.port = 0;
            // Room for two peers and four channels, without bandwidth limits. The result is null
            // on failure, so check IsValid() before using the port or pumping.
            m_Host = enet_host_create(&address, 2, 4, 0, 0);
        }
        ~ScriptedRemotePeer()
        {
            if (m_Host != nullptr)
                enet_host_destroy(m_Host);
        }
        // A copy would share the host pointer and destroy it a second time.
        ScriptedRemotePeer(const ScriptedRemotePeer&) = delete;
        ScriptedRemotePeer& operator=(const ScriptedRemotePeer&) = delete;

        bool IsValid() const { return m_Host != nullptr; }
        uint16_t GetPort() const { return m_Host->address.port; }
        NetSystemAddress GetAddress() const
        {
            NetSystemAddress address;
            address.SetBinaryAddress("127.0.0.1");
            address.port = GetPort();
            return address;
        }

        // Starts an ENet connection; with answerHello the kit's hello gets its answer.
        void Connect(uint16_t port, bool answerHello, const std::string& password)
        {
            // Kept for OnControl, which needs both when the hello arrives in a later Pump(). A
            // peer that only listens never sets them and answers with an empty password.
            m_AnswerHello = answerHello;
            m_Password = password;
            ENetAddress address;
            enet_address_set_host_ip(&address, "127.0.0.1");
            address.port = port;
            // Only begins the connection; the connected flag turns true in a later Pump().
            m_Peer = enet_host_connect(m_Host, &address, 4, 0);
        }

        void Pump()
        {
            ENetEvent event;
            // A timeout of 0 takes what is ready without waiting, and the cap of 10000 events ends
            // the loop even if the other side floods.
            for (int i = 0; i < 10000 && enet_host_service(m_Host, &event, 0) > 0; ++i)
            {
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                {
                    connected = true;
                    // Listening, the first peer that reaches this host is the one it talks to.
                    if (m_Peer == nullptr)
                        m_Peer = event.peer;
                }
                else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                {
                    disconnected = true;
                    disconnectData = event.data;
                    // From here on Send() returns false instead of using a peer that is gone.
                    m_Peer = nullptr;
                }
                else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    // Copied because the ENet packet is destroyed below. OnControl adds nothing to
                    // arrivals, so the reference to the last entry stays valid while it runs.
                    arrivals.push_back({event.channelID, std::vector<uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength)});
                    if (event.channelID == kControlChannel)
                        OnControl(arrivals.back().data);
                    enet_packet_destroy(event.packet);
                }
            }
            // Sends what was queued during this round, such as the handshake answer, without
            // waiting for the next Pump().
            enet_host_flush(m_Host);
        }

        bool Send(uint8_t channel, const void* data, size_t length, bool reliable)
        {
            if (m_Peer == nullptr)
                return false;
            ENetPacket* packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            // ENet takes over the packet only when the send succeeds; after a failure it must be
            // destroyed here. True means queued, not delivered.
            if (enet_peer_send(m_Peer, channel, packet) != 0)
            {
                enet_packet_destroy(packet);
                return false;
            }
            return true;
        }
        bool Send(uint8_t channel, const std::vector<uint8_t>& data, bool reliable) { return Send(channel, data.data(), data.size(), reliable); }
        // Listening: to the peer that connected, reliably.
        bool SendToFirst(uint8_t channel, const std::vector<uint8_t>& data) { return Send(channel, data, true); }
        void Flush() { enet_host_flush(m_Host); }
        // Drops the ENet connection without a word.
        void Vanish()
        {
            // A reset raises no event on this host, so disconnected stays false and the pointer
            // has to be cleared by hand.
            if (m_Peer != nullptr)
                enet_peer_reset(m_Peer);
            m_Peer = nullptr;
        }

        bool IsAccepted() const { return m_Accepted; }
        int RefusalReason() const { return m_RefusalReason; }
        // The answer this peer sent, as it went on the wire.
        const std::vector<uint8_t>& SentAnswer() const { return m_SentAnswer; }
        const NetControlMessage& Hello() const { return m_Hello; }
        // Set it before the hello is answered: it goes both into the answer message and into the
        // computed handshake answer.
        uint64_t guid = 0x5C5C5C5C12345678ull;

        std::vector<Arrival> arrivals;
        bool connected = false;
        bool disconnected = false;
        uint32_t disconnectData = 0;

    private:
        void OnControl(const std::vector<uint8_t>& data)
        {
            NetControlMessage message;
            // Bytes that do not parse change no handshake state, but they remain in arrivals for
            // the test to inspect.
            if (!message.Parse(data.data(), data.size()))
                return;
            if (message.type == NetControlMessage::kHello)
            {
                // Stored before the early return, so a test that turned answering off can still
                // build its own reply from Hello().
                m_Hello = message;
                if (!m_AnswerHello)
                    return;
                NetControlMessage answer;
                answer.type = NetControlMessage::kAnswer;
                answer.guid = guid;
                ComputeHandshakeAnswer(reinterpret_cast<const uint8_t*>(m_Password.data()), m_Password.size(), message.nonce, message.guid, guid, answer.answer);
                answer.firstTime = message.firstTime;
                // No clock is read here: both times repeat the hello's first one, so a hello with
                // 500 is answered with 500 and 500.
                answer.secondTime = message.firstTime;
                NetBitStream stream;
                answer.Write(stream);
                // Kept byte for byte, so a test can send the same answer again or alter it.
                m_SentAnswer.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
                Send(kControlChannel, m_SentAnswer, true);
            }
            else if (message.type == NetControlMessage::kAccept)
                m_Accepted = true;
            else if (message.type == NetControlMessage::kRefuse)
                m_RefusalReason = message.reason;
        }

        ENetHost* m_Host = nullptr;
        ENetPeer* m_Peer = nullptr;
        bool m_AnswerHello = true;
        std::string m_Password;
        bool m_Accepted = false;
        // Stays 0 until a refusal arrives.
        int m_RefusalReason = 0;
        std::vector<uint8_t> m_SentAnswer;
        NetControlMessage m_Hello;
    };
}
