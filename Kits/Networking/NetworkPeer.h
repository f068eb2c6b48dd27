#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetPacket.h"
#include "Kits/Networking/NetRPCRegistry.h"
#include "Kits/Networking/NetSystemAddress.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct NetControlMessage;

// Limits and timings of one peer.
struct NetPeerSettings
{
    uint32_t maximumPacketBytes = NetBitStream::kDefaultByteLimit;
    uint32_t maximumWaitingBytes = 1024 * 1024;
    uint32_t eventsPerPass = 4096;
    uint32_t packetsPerSecond = 10000;
    uint32_t handshakeTimeoutMS = 5000;
    // Silence after which an open connection counts as lost.
    uint32_t connectionTimeoutMS = 10000;
    uint32_t pingIntervalMS = 5000;
    uint32_t wrongAnswersBeforeLockout = 5;
    uint32_t lockoutMS = 60000;
    // Added to the kit clock: tests give two peers clocks far apart.
    int64_t clockOffsetMS = 0;
};

// One ENet host with the kit's handshake on top: a random identity, passwords
// proved by challenge and response (never sent), a clock offset to every
// connection, and the connection events the engine reads as packets.
// ENet channels: 0 reliable ordered, 1 reliable, 2 unreliable sequenced,
// 3 the kit's own control messages.
class NetworkPeer
{
public:
    NetworkPeer();
    ~NetworkPeer();
    NetworkPeer(const NetworkPeer&) = delete;
    NetworkPeer& operator=(const NetworkPeer&) = delete;

    void SetSettings(const NetPeerSettings& settings) { m_Settings = settings; }
    const NetPeerSettings& GetSettings() const { return m_Settings; }

    // Listens on the address (empty: every local address; port 0 picks one)
    // for up to maximumConnections incoming connections.
    bool Startup(uint32_t maximumConnections, const char* address, uint16_t port);
    // Closes every connection with a notice, waiting up to blockMS for them.
    void Shutdown(uint32_t blockMS);
    bool IsActive() const { return m_Host != nullptr; }
    uint16_t GetPort() const;

    // Starts a connection attempt lasting attempts x intervalMS.
    bool Connect(const char* host, uint16_t port, const char* password, uint32_t passwordLength, uint32_t attempts = 12, uint32_t intervalMS = 500);
    void CloseConnection(const NetSystemAddress& target, bool sendNotice);
    bool IsConnected(const NetSystemAddress& target) const;
    // An unconnected ping on the host socket. The answer, from that address within
    // ten seconds, comes back as a pong event (28); other pongs are dropped.
    bool Ping(const char* host, uint16_t port);
    uint32_t GetConnectionCount() const;
    uint32_t GetMaximumConnections() const { return m_MaximumConnections; }

    // The password incoming connections must prove; cleared from memory when it changes.
    void SetIncomingPassword(const char* password, uint32_t length);
    uint32_t GetIncomingPasswordLength() const { return uint32_t(m_IncomingPassword.size()); }

    NetGUID GetGUID() const { return m_GUID; }
    // This peer's address as the first remote side reported it; unassigned before.
    NetSystemAddress GetExternalAddress() const { return m_ExternalAddress; }
    // The kit clock of this peer, in milliseconds.
    uint64_t GetTime() const;

    // The next packet (a message or an event), or null; runs a receive pass
    // when none is waiting.
    NetPacket* Receive();
    void Release(NetPacket* packet);

    // Sends to the target, or with broadcast to every open connection but it.
    bool Send(const NetBitStream& stream, NetPriority priority, NetReliability reliability, int orderingChannel, const NetSystemAddress& target, bool broadcast);
    bool Send(const uint8_t* data, uint32_t length, NetReliability reliability, const NetSystemAddress& target, bool broadcast);
    // Sends queued data now rather than at the next receive pass.
    void Flush();

    bool RegisterRPC(const char* name, NetRPCHandler handler) { return m_RPCs.Register(name, handler); }
    // The stamp is a time of this peer's clock; none without one.
    bool CallRPC(const char* name, const NetBitStream* payload, NetReliability reliability, const NetSystemAddress& target, bool broadcast, const uint64_t* stamp, const NetSystemAddress* relayTarget = nullptr);
    // Runs an arriving call's handler, or returns false with the error text.
    bool DecodeRPC(const uint8_t* data, uint32_t length, const NetSystemAddress& sender, std::string& error) const { return m_RPCs.Decode(data, length, sender, error); }

    // Every datagram this peer receives, before ENet reads it (tests).
    typedef std::function<void(const uint8_t* data, size_t length)> DatagramRecorder;
    void SetDatagramRecorder(DatagramRecorder recorder) { m_Recorder = std::move(recorder); }
    // ENet events the last receive pass handled (at most eventsPerPass).
    uint32_t GetLastPassEvents() const { return m_LastPassEvents; }
    // Bytes ENet sent since start-up.
    uint64_t GetTotalSentBytes() const;

private:
    struct Connection;
    struct Lockout
    {
        std::deque<uint64_t> wrongAnswers;
        uint64_t lockedUntil = 0;
    };

    static int InterceptDatagram(_ENetHost* host, _ENetEvent* event);
    // True when the datagram was an unconnected ping or pong, which ENet never sees.
    bool HandleUnconnected(const uint8_t* data, size_t length, const NetSystemAddress& sender);
    void RunPass();
    void HandleConnect(_ENetPeer* peer);
    void HandleDisconnect(_ENetPeer* peer, uint32_t data);
    void HandleReceive(_ENetPeer* peer, uint8_t channel, struct _ENetPacket* packet);
    void HandleControl(Connection& connection, const uint8_t* data, size_t length);
    void HandleHello(Connection& connection, const NetControlMessage& hello);
    void HandleAnswer(Connection& connection, const NetControlMessage& answer);
    void HandleAccept(Connection& connection, const NetControlMessage& accept);
    void HandleRefuse(Connection& connection, const NetControlMessage& refusal);
    void CheckTimers();
    void Open(Connection& connection);
    void SendControl(Connection& connection, const NetControlMessage& message, bool reliable);
    void SendPing(Connection& connection);
    void UpdateClockOffset(Connection& connection, uint64_t echoed, uint64_t remoteTime);
    // Ends a connection the kit gave up on; the engine hears the given event.
    void Drop(Connection& connection, const char* reason, uint8_t event);
    void Refuse(Connection& connection, uint8_t reason);
    void Refused(Connection& connection, const std::string& what);
    NetPacket* NewPacket();
    void PushEvent(uint8_t id, const NetSystemAddress& sender, const NetGUID& guid);
    bool IsLockedOut(uint32_t binaryAddress);
    void NoteWrongAnswer(uint32_t binaryAddress, const std::string& from);
    Connection* FindConnection(const NetSystemAddress& address) const;
    void FreeConnection(_ENetPeer* peer);
    void ClearPassword(std::vector<uint8_t>& password);

    NetPeerSettings m_Settings;
    _ENetHost* m_Host;
    uint32_t m_MaximumConnections;
    uint32_t m_LastPassEvents;
    uint64_t m_PassTime;
    NetGUID m_GUID;
    NetSystemAddress m_ExternalAddress;
    std::vector<uint8_t> m_IncomingPassword;
    std::vector<Connection*> m_Connections;
    std::deque<NetPacket*> m_Ready;
    std::vector<NetPacket*> m_FreePackets;
    std::unordered_map<uint32_t, Lockout> m_Lockouts;
    NetRPCRegistry m_RPCs;
    NetBitStream m_Scratch;
    DatagramRecorder m_Recorder;
    struct PendingPing
    {
        NetSystemAddress target;
        uint64_t expiresMS;
    };
    std::vector<PendingPing> m_PendingPings;
    uint64_t m_UnsolicitedPongWindowMS;
    uint32_t m_UnsolicitedPongs;
};
