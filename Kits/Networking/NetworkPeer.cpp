/*
 * Runs connections over an ENet host, with a password handshake, clock offsets, rate limits,
 * lockouts and connectionless pings. Receive drives it: with nothing queued, one pass services
 * ENet, turns its events into packets on m_Ready, checks the timers and flushes. In the handshake
 * the accepting side sends a hello, the connecting side answers, and an accept or refusal settles
 * it; application data passes in the open state alone. Each ENet peer's data field points to its
 * Connection, which lives in m_Connections until FreeConnection. Startup has to succeed before
 * Connect, Ping or Send can work.
 */
#include "Kits/Networking/NetworkPeer.h"

#include "Kits/Networking/NetClock.h"
#include "Kits/Networking/NetControlMessage.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <enet/enet.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
    const char* const kSourceFile = "Kits/Networking/NetworkPeer";
    // ENet keeps order per channel, so a lost reliable packet holds up its own channel and no
    // other. HandleReceive counts on the control channel having the highest number.
    enum { kChannelReliableOrdered = 0, kChannelReliable = 1, kChannelUnreliable = 2, kChannelControl = 3, kChannelCount = 4 };
    // The disconnect data of a deliberate close; 0 is ENet's time-out.
    const uint32_t kNoticeValue = 0x4B19;
    enum { kNonceBytes = NetControlMessage::kNonceBytes, kAnswerBytes = NetControlMessage::kAnswerBytes, kRefusalsLoggedPerSecond = 10, kMaximumLockouts = 4096 };

    // Tells the intercept hook, which is given just the ENet host, whose pass is running. It is
    // per thread, so peers serviced on different threads keep apart.
    thread_local NetworkPeer* s_ServicingPeer = nullptr;

    // Unconnected ping and pong: a magic ENet never sends, the sender's time, and
    // for the pong the answering peer's GUID. A ping is as long as its pong, so
    // answering one never sends more than it received.
    const uint8_t kPingMagic[6] = {0xFF, 'C', 'P', 'I', 'N', 'G'};
    const uint8_t kPongMagic[6] = {0xFF, 'C', 'P', 'O', 'N', 'G'};
    // Six bytes of magic, 8 of time and 8 of GUID make 22; a ping leaves the last 8 zero.
    enum { kUnconnectedBytes = 22, kPendingPingLimit = 64, kPingAnswerWindowMS = 10000, kUnsolicitedPongLinesPerSecond = 10 };

    void Log(const std::string& text)
    {
        ReportLogMessage(text.c_str(), 0, kSourceFile, 0, kLogModeError, 0);
    }

    // Further peers skip the setup, on whichever thread they are made. The matching deinitialize
    // runs at exit, and only if the setup succeeded.
    void InitializeENetOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            if (enet_initialize() == 0)
                atexit(enet_deinitialize);
        });
    }

    // Both types hold the host in network order and the port as a plain number, so nothing is
    // swapped.
    NetSystemAddress FromENet(const ENetAddress& address)
    {
        NetSystemAddress result;
        result.binaryAddress = address.host;
        result.port = address.port;
        return result;
    }

    // Each step moves the value up by one byte, so data[0] ends on top.
    uint64_t ReadBigEndian64(const uint8_t* data)
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | data[i];
        return value;
    }

    // Fills from the last byte back, taking the low byte each time: 0x0102 leaves 1 in data[6] and
    // 2 in data[7].
    void WriteBigEndian64(uint8_t* data, uint64_t value)
    {
        for (int i = 7; i >= 0; --i, value >>= 8)
            data[i] = uint8_t(value);
    }
}

// The kit's state for one ENet peer. An outgoing connection goes through kConnecting,
// kAwaitingHello and kAwaitingVerdict to kOpen; an incoming one starts at kAwaitingAnswer and goes
// straight to kOpen. kClosing can follow any of them and is final: FindConnection skips such an
// entry and HandleReceive discards what still arrives on it.
struct NetworkPeer::Connection
{
    enum State { kConnecting, kAwaitingHello, kAwaitingAnswer, kAwaitingVerdict, kOpen, kClosing };

    ENetPeer* peer = nullptr;
    NetSystemAddress address;
    NetGUID remoteGUID;
    State state = kConnecting;
    // True on the side that called Connect, which is the side that has to prove the password.
    bool outgoing = false;
    // Closed by this side: the engine hears nothing more of it.
    bool silent = false;
    // Held by the connecting side from Connect until HandleHello has computed the answer.
    std::vector<uint8_t> password;
    // The challenge sent in the hello; only the accepting side fills it.
    uint8_t nonce[kNonceBytes] = {};
    // When ENet's own connect finished; CheckTimers measures the handshake limit from here.
    uint64_t handshakeStarted = 0;
    // The remote clock minus this one.
    int64_t clockOffset = 0;
    // When the last ping went out, or when the connection opened if none has yet.
    uint64_t lastPing = 0;
    // Start of the current one-second window. HandleReceive renews it together with the two
    // counters below.
    uint64_t windowStart = 0;
    uint32_t packetsInWindow = 0;
    uint32_t refusalsInWindow = 0;
};

NetworkPeer::NetworkPeer()
    : m_Host(nullptr), m_MaximumConnections(0), m_LastPassEvents(0), m_PassTime(0), m_UnsolicitedPongWindowMS(0), m_UnsolicitedPongs(0)
{
    InitializeENetOnce();
    // Drawn in the constructor, so neither Shutdown nor another Startup changes it.
    RAND_bytes(reinterpret_cast<unsigned char*>(&m_GUID.value), sizeof(m_GUID.value));
}

// Shutdown comes first because it releases the queued packets into m_FreePackets, which the loop
// then deletes. Packets taken from Receive have to be back through Release before this runs.
NetworkPeer::~NetworkPeer()
{
    Shutdown(0);
    ClearPassword(m_IncomingPassword);
    for (NetPacket* packet : m_FreePackets)
        delete packet;
}

// Wipes before clearing, because clear alone leaves the bytes standing in the vector's buffer.
void NetworkPeer::ClearPassword(std::vector<uint8_t>& password)
{
    if (!password.empty())
        OPENSSL_cleanse(password.data(), password.size());
    password.clear();
}

// NetGetTimeMS shifted by the configured offset. Handshakes, connection pings and lockouts use
// this clock, while Shutdown's wait and the expiry of unconnected pings read the unshifted one, so
// the two must not be mixed in a comparison.
uint64_t NetworkPeer::GetTime() const
{
    return uint64_t(int64_t(NetGetTimeMS()) + m_Settings.clockOffsetMS);
}

// Fails when already started, when the address is not dotted IPv4 or when ENet cannot create the
// host. A null or empty address listens on all interfaces.
bool NetworkPeer::Startup(uint32_t maximumConnections, const char* address, uint16_t port)
{
    if (m_Host != nullptr)
        return false;
    ENetAddress bind;
    bind.host = ENET_HOST_ANY;
    bind.port = port;
    if (address != nullptr && address[0] != '\0' && enet_address_set_host_ip(&bind, address) != 0)
    {
        Log(FormatString("Cannot listen on %s: no IPv4 address", NetLogText(address, strlen(address)).c_str()));
        return false;
    }
    // One slot more than the limit, so a connection past it can be told the peer is full.
    m_Host = enet_host_create(&bind, maximumConnections + 1, kChannelCount, 0, 0);
    if (m_Host == nullptr)
        return false;
    m_MaximumConnections = maximumConnections;
    // Packets up to the waiting limit reach the kit's own size check and its log
    // line; ENet drops anything larger by itself.
    m_Host->maximumPacketSize = std::max<size_t>(m_Settings.maximumPacketBytes, m_Settings.maximumWaitingBytes);
    m_Host->maximumWaitingData = m_Settings.maximumWaitingBytes;
    // The hook sees a datagram before ENet parses it, which is how connectionless pings can share
    // the socket.
    m_Host->intercept = InterceptDatagram;
    m_ExternalAddress = NetSystemAddress::Unassigned();
    return true;
}

// Notifies the connected peers, waits up to blockMS for their disconnects to complete, then frees
// everything whatever came of it. With blockMS at 0 the wait loop does not run: the notices are
// flushed once and nobody waits for a reply.
void NetworkPeer::Shutdown(uint32_t blockMS)
{
    if (m_Host == nullptr)
        return;
    bool waiting = false;
    for (Connection* connection : m_Connections)
    {
        connection->silent = true;
        // ENet has already let go of this peer, so there is nobody to notify; the last loop still
        // frees the entry.
        if (connection->peer->state == ENET_PEER_STATE_DISCONNECTED)
            continue;
        // With time to wait, what is queued goes out ahead of the notice; without, the
        // notice goes now and the queue is dropped.
        if (blockMS > 0)
            enet_peer_disconnect_later(connection->peer, kNoticeValue);
        else
            enet_peer_disconnect(connection->peer, kNoticeValue);
        waiting = true;
    }
    enet_host_flush(m_Host);
    const uint64_t end = NetGetTimeMS() + blockMS;
    // The intercept hook stays in use during the wait, so unconnected pings are still answered.
    s_ServicingPeer = this;
    ENetEvent event;
    // Each round waits at most a millisecond, so a clock that stands still (the
    // tests' virtual one) still ends the wait.
    for (uint32_t round = 0; waiting && round < blockMS && NetGetTimeMS() < end; ++round)
    {
        if (enet_host_service(m_Host, &event, 1) <= 0)
            continue;
        // Late data is thrown away. Only disconnects count here, as each one can shrink
        // m_Connections until the wait may end.
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            FreeConnection(event.peer);
        waiting = !m_Connections.empty();
    }
    s_ServicingPeer = nullptr;
    // Frees whatever did not finish in time. This has to come before the host is destroyed,
    // because FreeConnection writes to the ENet peer, which is the host's memory.
    while (!m_Connections.empty())
        FreeConnection(m_Connections.back()->peer);
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_MaximumConnections = 0;
    // Drops what the caller never fetched, including pongs that came in during the wait.
    for (NetPacket* packet : m_Ready)
        Release(packet);
    m_Ready.clear();
    m_Lockouts.clear();
    m_PendingPings.clear();
    // A later Startup begins without a password unless SetIncomingPassword is called again.
    ClearPassword(m_IncomingPassword);
    m_ExternalAddress = NetSystemAddress::Unassigned();
}

uint16_t NetworkPeer::GetPort() const
{
    return m_Host != nullptr ? m_Host->address.port : 0;
}

// Applies to answers checked from now on, even for handshakes already under way. Null or a zero
// length means no password, and the connecting side then matches by giving none either.
void NetworkPeer::SetIncomingPassword(const char* password, uint32_t length)
{
    ClearPassword(m_IncomingPassword);
    if (password != nullptr && length > 0)
        m_IncomingPassword.assign(password, password + length);
}

// Closing connections are skipped, so one that is still saying goodbye does not stand in the way
// of a new Connect to the same address.
NetworkPeer::Connection* NetworkPeer::FindConnection(const NetSystemAddress& address) const
{
    for (Connection* connection : m_Connections)
        if (connection->address == address && connection->state != Connection::kClosing)
            return connection;
    return nullptr;
}

// Wipes the connection's secrets, takes it off the list and deletes it. A second call for the same
// ENet peer finds no connection and does nothing.
void NetworkPeer::FreeConnection(ENetPeer* peer)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection == nullptr)
        return;
    // ENet reuses its peers, and HandleConnect takes a peer with data for an attempt of our own,
    // so the pointer must not stay behind.
    peer->data = nullptr;
    ClearPassword(connection->password);
    OPENSSL_cleanse(connection->nonce, sizeof(connection->nonce));
    m_Connections.erase(std::find(m_Connections.begin(), m_Connections.end(), connection));
    delete connection;
}

// Starts an attempt and returns before it is settled; the outcome arrives through Receive. True
// means that the attempt began, or that a connection to the address exists and an event saying so
// was queued. The name is resolved right here, so the call can block.
bool NetworkPeer::Connect(const char* host, uint16_t port, const char* password, uint32_t passwordLength, uint32_t attempts, uint32_t intervalMS)
{
    if (m_Host == nullptr || host == nullptr)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0)
    {
        Log(FormatString("Cannot connect to %s: the name has no IPv4 address", NetLogText(host, strlen(host)).c_str()));
        return false;
    }
    address.port = port;
    const NetSystemAddress target = FromENet(address);
    if (FindConnection(target) != nullptr)
    {
        PushEvent(kNetMessageAlreadyConnected, target, NetGUID());
        return true;
    }
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (peer == nullptr)
        return false;
    Connection* connection = new Connection();
    connection->peer = peer;
    connection->address = target;
    connection->outgoing = true;
    if (password != nullptr && passwordLength > 0)
        connection->password.assign(password, password + passwordLength);
    peer->data = connection;
    m_Connections.push_back(connection);
    // The whole attempt gets the product: 12 attempts of 500 ms make 6000 ms. Zeros count as 1
    // because ENet would read a time-out of 0 as its own default. Using the value as both minimum
    // and maximum keeps ENet's retry limit from ending the attempt sooner.
    const uint32_t attemptMS = std::max<uint32_t>(1, attempts) * std::max<uint32_t>(1, intervalMS);
    enet_peer_timeout(peer, 0, attemptMS, attemptMS);
    // Sends the connect request now instead of at the next pass.
    enet_host_flush(m_Host);
    return true;
}

// An unknown address is ignored. With a notice the entry lingers as kClosing until ENet reports
// the disconnect. Without one it is gone on return, and the remote side finds out by its own
// time-out.
void NetworkPeer::CloseConnection(const NetSystemAddress& target, bool sendNotice)
{
    Connection* connection = FindConnection(target);
    if (connection == nullptr)
        return;
    connection->silent = true;
    connection->state = Connection::kClosing;
    if (sendNotice)
    {
        // What is queued for the connection goes out first.
        enet_peer_disconnect_later(connection->peer, kNoticeValue);
        enet_host_flush(m_Host);
    }
    else
    {
        // Kept aside because FreeConnection deletes the connection that holds it.
        ENetPeer* peer = connection->peer;
        FreeConnection(peer);
        enet_peer_reset(peer);
    }
}

bool NetworkPeer::IsConnected(const NetSystemAddress& target) const
{
    const Connection* connection = FindConnection(target);
    return connection != nullptr && connection->state == Connection::kOpen;
}

// Incoming and outgoing connections both count, but those still in the handshake or closing do
// not.
uint32_t NetworkPeer::GetConnectionCount() const
{
    return uint32_t(std::count_if(m_Connections.begin(), m_Connections.end(), [](const Connection* c) { return c->state == Connection::kOpen; }));
}

// The counter belongs to the ENet host, so it starts over with each Startup.
uint64_t NetworkPeer::GetTotalSentBytes() const
{
    return m_Host != nullptr ? m_Host->totalSentData : 0;
}

// ENet calls this for an arriving datagram: 1 means it has been dealt with, 0 leaves it to ENet.
// The recorder runs first, so it also gets the datagrams that are consumed here.
int NetworkPeer::InterceptDatagram(ENetHost* host, ENetEvent*)
{
    NetworkPeer* peer = s_ServicingPeer;
    if (peer == nullptr || peer->m_Host != host)
        return 0;
    if (peer->m_Recorder)
        peer->m_Recorder(host->receivedData, host->receivedDataLength);
    return peer->HandleUnconnected(host->receivedData, host->receivedDataLength, FromENet(host->receivedAddress)) ? 1 : 0;
}

// Sends a ping outside any connection, straight through the host's socket. True means that it
// left; an answer shows up later from Receive as kNetMessagePong.
bool NetworkPeer::Ping(const char* host, uint16_t port)
{
    if (m_Host == nullptr)
        return false;
    ENetAddress address;
    address.port = port;
    if (enet_address_set_host(&address, host) != 0)
    {
        Log(FormatString("Cannot ping %s: the name has no IPv4 address", NetLogText(host, strlen(host)).c_str()));
        return false;
    }
    const uint64_t now = NetGetTimeMS();
    // Expired entries go first, so a live one is displaced only when 64 are really outstanding,
    // and then it is the oldest.
    std::erase_if(m_PendingPings, [now](const PendingPing& ping) { return ping.expiresMS <= now; });
    const NetSystemAddress target = FromENet(address);
    // A repeated ping neither adds an entry nor extends the first. Pings to one target at 0 and
    // 6000 ms share an entry that expires at 10000, and a single pong uses it up.
    if (std::none_of(m_PendingPings.begin(), m_PendingPings.end(), [&](const PendingPing& ping) { return ping.target == target; }))
    {
        if (m_PendingPings.size() >= kPendingPingLimit)
            m_PendingPings.erase(m_PendingPings.begin());
        m_PendingPings.push_back({target, now + kPingAnswerWindowMS});
    }
    uint8_t datagram[kUnconnectedBytes] = {};
    memcpy(datagram, kPingMagic, sizeof(kPingMagic));
    WriteBigEndian64(datagram + 6, GetTime());
    ENetBuffer buffer;
    buffer.data = datagram;
    buffer.dataLength = sizeof(datagram);
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == int(sizeof(datagram));
}

// True when the datagram is one of the kit's own, which keeps it from ENet even if it is then
// dropped. A ping is answered on the spot; a pong counts only when it matches an entry that Ping
// left.
bool NetworkPeer::HandleUnconnected(const uint8_t* data, size_t length, const NetSystemAddress& sender)
{
    const bool ping = length >= sizeof(kPingMagic) && memcmp(data, kPingMagic, sizeof(kPingMagic)) == 0;
    const bool pong = length >= sizeof(kPongMagic) && memcmp(data, kPongMagic, sizeof(kPongMagic)) == 0;
    if (!ping && !pong)
        return false;
    // The magic marks it as ours, so a wrong length is swallowed without an answer or a log line.
    if (length != kUnconnectedBytes)
        return true;
    if (ping)
    {
        uint8_t answer[kUnconnectedBytes];
        memcpy(answer, kPongMagic, sizeof(kPongMagic));
        // The sender's time goes back byte for byte, so this side need not know its clock.
        memcpy(answer + 6, data + 6, 8);
        WriteBigEndian64(answer + 14, m_GUID.value);
        ENetBuffer buffer;
        buffer.data = answer;
        buffer.dataLength = sizeof(answer);
        ENetAddress address;
        address.host = sender.binaryAddress;
        address.port = sender.port;
        enet_socket_send(m_Host->socket, &address, &buffer, 1);
        return true;
    }
    const uint64_t now = NetGetTimeMS();
    // The expiry is tested again here because stale entries are removed only when Ping runs.
    auto pending = std::find_if(m_PendingPings.begin(), m_PendingPings.end(),
                                [&](const PendingPing& entry) { return entry.target == sender && entry.expiresMS > now; });
    if (pending == m_PendingPings.end())
    {
        // A new window starts once a second has passed; within one, the eleventh stray pong and
        // those after it are dropped without a line.
        if (now - m_UnsolicitedPongWindowMS >= 1000)
        {
            m_UnsolicitedPongWindowMS = now;
            m_UnsolicitedPongs = 0;
        }
        if (++m_UnsolicitedPongs <= kUnsolicitedPongLinesPerSecond)
            Log(FormatString("Dropped a pong from %s: it answers no ping of ours", sender.ToString().c_str()));
        return true;
    }
    // One pong answers one ping.
    m_PendingPings.erase(pending);
    NetGUID guid;
    guid.value = ReadBigEndian64(data + 14);
    PushEvent(kNetMessagePong, sender, guid);
    return true;
}

// Runs a pass only when the queue is empty, so events already gathered go out first. Null means
// that a fresh pass brought nothing for the caller, though it may well have moved handshakes
// along. Each packet has to go back through Release.
NetPacket* NetworkPeer::Receive()
{
    if (m_Ready.empty() && m_Host != nullptr)
        RunPass();
    if (m_Ready.empty())
        return nullptr;
    NetPacket* packet = m_Ready.front();
    m_Ready.pop_front();
    return packet;
}

// Destroys the ENet packet along with the data in it, so pointers into the packet are dead
// afterwards. The emptied NetPacket is kept for reuse, up to eventsPerPass of them.
void NetworkPeer::Release(NetPacket* packet)
{
    if (packet == nullptr)
        return;
    if (packet->enetPacket != nullptr)
        enet_packet_destroy(packet->enetPacket);
    packet->enetPacket = nullptr;
    packet->ownData.clear();
    packet->data = nullptr;
    packet->length = 0;
    if (m_FreePackets.size() < m_Settings.eventsPerPass)
        m_FreePackets.push_back(packet);
    else
        delete packet;
}

// A reused packet still carries its old sender and GUID, so the caller has to set both, as
// PushEvent and HandleReceive do.
NetPacket* NetworkPeer::NewPacket()
{
    if (m_FreePackets.empty())
        return new NetPacket();
    NetPacket* packet = m_FreePackets.back();
    m_FreePackets.pop_back();
    return packet;
}

// Queues a one-byte packet holding the ID, with no ENet packet behind it.
void NetworkPeer::PushEvent(uint8_t id, const NetSystemAddress& sender, const NetGUID& guid)
{
    NetPacket* packet = NewPacket();
    packet->ownData.assign(1, id);
    // Taken after the assign, which may move the buffer; ownData must stay untouched while the
    // packet is in use.
    packet->data = packet->ownData.data();
    packet->length = 1;
    packet->sender = sender;
    packet->guid = guid;
    m_Ready.push_back(packet);
}

void NetworkPeer::RunPass()
{
    // One clock reading serves the whole pass.
    m_PassTime = GetTime();
    s_ServicingPeer = this;
    ENetEvent event;
    uint32_t handled = 0;
    // The limit keeps a flood of events from holding the caller; what is left over waits in ENet
    // for the next pass.
    for (; handled < m_Settings.eventsPerPass && m_Host != nullptr; ++handled)
    {
        // A wait of 0 polls. No event and a failure both end the loop.
        if (enet_host_service(m_Host, &event, 0) <= 0)
            break;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            HandleConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            HandleDisconnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            HandleReceive(event.peer, event.channelID, event.packet);
            break;
        default:
            break;
        }
    }
    s_ServicingPeer = nullptr;
    m_LastPassEvents = handled;
    if (m_Host != nullptr)
    {
        // Timers come after the events, so an answer that arrived in this pass counts before its
        // handshake is judged late. The flush comes last to send what the handlers and timers
        // queued.
        CheckTimers();
        enet_host_flush(m_Host);
    }
}

// ENet reports both directions with the same event. Data on the peer marks an attempt begun by
// Connect; without it a remote side has reached us, and this side opens the handshake with a
// hello.
void NetworkPeer::HandleConnect(ENetPeer* peer)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    const uint64_t now = m_PassTime;
    if (connection != nullptr)
    {
        // Our own attempt reached the remote side: its hello comes next.
        connection->state = Connection::kAwaitingHello;
        connection->handshakeStarted = now;
        connection->windowStart = now;
        return;
    }
    connection = new Connection();
    connection->peer = peer;
    connection->address = FromENet(peer->address);
    connection->state = Connection::kAwaitingAnswer;
    connection->handshakeStarted = now;
    connection->windowStart = now;
    peer->data = connection;
    // Counted before the newcomer joins the list: with a limit of 8 and eight others present, it
    // is refused. Unfinished incoming handshakes count, outgoing and closing connections do not.
    const uint32_t incoming = uint32_t(std::count_if(m_Connections.begin(), m_Connections.end(),
        [](const Connection* c) { return !c->outgoing && c->state != Connection::kClosing; }));
    // Listed even if it is refused next, because the refusal still has to go out and
    // HandleDisconnect frees the entry afterwards.
    m_Connections.push_back(connection);
    if (IsLockedOut(connection->address.binaryAddress))
    {
        Refuse(*connection, kNetMessageInvalidPassword);
        return;
    }
    if (incoming >= m_MaximumConnections)
    {
        Refuse(*connection, kNetMessageNoFreeIncomingConnections);
        return;
    }
    // A fresh nonce for each connection makes an answer given on one wrong for another.
    RAND_bytes(connection->nonce, sizeof(connection->nonce));
    NetControlMessage hello;
    hello.type = NetControlMessage::kHello;
    hello.guid = m_GUID.value;
    memcpy(hello.nonce, connection->nonce, sizeof(hello.nonce));
    // The address as seen from here, from which the other side learns its external address.
    hello.address = connection->address;
    hello.firstTime = now;
    SendControl(*connection, hello, true);
}

// Turns the end of a connection into at most one event and frees it. An open one reports a notice
// or a loss, depending on the disconnect data. An outgoing one that never opened reports a failed
// attempt, and an incoming one that never opened reports nothing, since it was never announced.
void NetworkPeer::HandleDisconnect(ENetPeer* peer, uint32_t data)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection == nullptr)
        return;
    if (!connection->silent)
    {
        if (connection->state == Connection::kOpen)
            PushEvent(data == kNoticeValue ? kNetMessageDisconnectionNotification : kNetMessageConnectionLost, connection->address, connection->remoteGUID);
        else if (connection->outgoing)
            PushEvent(kNetMessageConnectionAttemptFailed, connection->address, connection->remoteGUID);
    }
    FreeConnection(peer);
}

void NetworkPeer::Refused(Connection& connection, const std::string& what)
{
    // A peer that sends nothing but refused packets is closed by the packet limit;
    // until then its lines are held to a few a second.
    if (++connection.refusalsInWindow <= kRefusalsLoggedPerSecond)
        Log(FormatString("Refused %s from %s", what.c_str(), connection.address.ToString().c_str()));
}

// Sifts a packet in order: closing connection, rate limit, control channel, then the checks on
// application data. The function owns the ENet packet, so each path destroys it except the last,
// which passes it on for Release to destroy.
void NetworkPeer::HandleReceive(ENetPeer* peer, uint8_t channel, ENetPacket* packet)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection == nullptr || connection->state == Connection::kClosing)
    {
        enet_packet_destroy(packet);
        return;
    }
    const uint64_t now = m_PassTime;
    // A window ends only when a packet arrives a second or more after its start, and the summary
    // is logged then. With 25 refusals in a window, ten get their own lines and the summary counts
    // 15.
    if (now - connection->windowStart >= 1000)
    {
        if (connection->refusalsInWindow > kRefusalsLoggedPerSecond)
            Log(FormatString("Refused %u more packets from %s within one second", connection->refusalsInWindow - kRefusalsLoggedPerSecond, connection->address.ToString().c_str()));
        connection->windowStart = now;
        connection->packetsInWindow = 0;
        connection->refusalsInWindow = 0;
    }
    // Control messages count too, so the limit has to leave room for pings and pongs.
    if (++connection->packetsInWindow > m_Settings.packetsPerSecond)
    {
        enet_packet_destroy(packet);
        Drop(*connection, FormatString("more than %d packets in one second", int(m_Settings.packetsPerSecond)).c_str(), kNetMessageConnectionLost);
        return;
    }
    const size_t length = packet->dataLength;
    uint8_t* data = packet->data;
    if (channel == kChannelControl)
    {
        HandleControl(*connection, data, length);
        enet_packet_destroy(packet);
        return;
    }
    // The order of the checks matters: data[0] is read only after the length is known not to be 0.
    std::string refusal;
    if (channel > kChannelControl)
        refusal = FormatString("a packet on unknown channel %u", unsigned(channel));
    else if (connection->state != Connection::kOpen)
        refusal = "a packet before the handshake";
    else if (length == 0)
        refusal = "an empty packet";
    else if (length > m_Settings.maximumPacketBytes)
        refusal = FormatString("a packet of %zu bytes, over the limit of %u", length, m_Settings.maximumPacketBytes);
    else if (data[0] == kNetMessageTimestamp && length < 9)
        refusal = "a time stamp shorter than 8 bytes";
    if (!refusal.empty())
    {
        enet_packet_destroy(packet);
        // An open connection survives a bad packet with a log line, while before that a single one
        // ends the handshake.
        if (connection->state == Connection::kOpen)
            Refused(*connection, refusal);
        else
            Drop(*connection, refusal.c_str(), kNetMessageConnectionAttemptFailed);
        return;
    }
    // Rewrites the stamp in place from the sender's clock to ours: a stamp of 5000 with an offset
    // of 1200 becomes 3800. The length check above guarantees the 8 bytes.
    if (data[0] == kNetMessageTimestamp)
        WriteBigEndian64(data + 1, uint64_t(int64_t(ReadBigEndian64(data + 1)) - connection->clockOffset));
    NetPacket* result = NewPacket();
    // Nothing is copied; the data stays in the ENet packet, which lives until Release.
    result->data = data;
    result->length = uint32_t(length);
    result->sender = connection->address;
    result->guid = connection->remoteGUID;
    result->enetPacket = packet;
    m_Ready.push_back(result);
}

// Picks the handler by message type, role and state together. A well-formed message at the wrong
// moment falls through to the same end as a malformed one, so a repeated hello cannot restart a
// handshake and a connecting side never judges an answer.
void NetworkPeer::HandleControl(Connection& connection, const uint8_t* data, size_t length)
{
    NetControlMessage message;
    const bool parsed = message.Parse(data, length);
    const bool open = connection.state == Connection::kOpen;
    const bool client = connection.outgoing;
    const Connection::State state = connection.state;
    if (parsed && open && message.type == NetControlMessage::kPing)
    {
        NetControlMessage pong;
        pong.type = NetControlMessage::kPong;
        pong.firstTime = message.firstTime;
        // Read as the pong is built, so the pinging side can place it in the middle of its round
        // trip.
        pong.secondTime = GetTime();
        SendControl(connection, pong, false);
        return;
    }
    if (parsed && open && message.type == NetControlMessage::kPong)
        return UpdateClockOffset(connection, message.firstTime, message.secondTime);
    if (parsed && client && state == Connection::kAwaitingHello && message.type == NetControlMessage::kHello)
        return HandleHello(connection, message);
    if (parsed && !client && state == Connection::kAwaitingAnswer && message.type == NetControlMessage::kAnswer)
        return HandleAnswer(connection, message);
    if (parsed && client && state == Connection::kAwaitingVerdict && message.type == NetControlMessage::kAccept)
        return HandleAccept(connection, message);
    if (parsed && client && (state == Connection::kAwaitingHello || state == Connection::kAwaitingVerdict) && message.type == NetControlMessage::kRefuse)
        return HandleRefuse(connection, message);
    const std::string what = FormatString("a control message %u of %zu bytes out of order, repeated or malformed", unsigned(length > 0 ? data[0] : 0), length);
    if (open)
        Refused(connection, what);
    else
        Drop(connection, what.c_str(), kNetMessageConnectionAttemptFailed);
}

// The connecting side's part: learns the remote GUID and external address, makes a first guess at
// the clock offset, proves the password over the hello's nonce and then waits for the verdict.
void NetworkPeer::HandleHello(Connection& connection, const NetControlMessage& hello)
{
    if (hello.version != NetControlMessage::kVersion)
        return Drop(connection, FormatString("a handshake of version %u", unsigned(hello.version)).c_str(), kNetMessageConnectionAttemptFailed);
    connection.remoteGUID.value = hello.guid;
    // The first report wins; later ones change nothing until Startup or Shutdown resets the
    // address.
    if (m_ExternalAddress.IsUnassigned())
        m_ExternalAddress = hello.address;
    const uint64_t now = GetTime();
    // A rough first value, too low by the hello's travel time, until the accept brings a measured
    // one. The unsigned difference wraps and the cast makes it negative: a hello time of 1000 at
    // 1500 gives -500.
    connection.clockOffset = int64_t(hello.firstTime - now);
    NetControlMessage answer;
    answer.type = NetControlMessage::kAnswer;
    answer.guid = m_GUID.value;
    ComputeHandshakeAnswer(connection.password.data(), connection.password.size(), hello.nonce, hello.guid, m_GUID.value, answer.answer);
    // The password has done its work.
    ClearPassword(connection.password);
    // The server's address as reached from here, which HandleAnswer may take as its external one.
    answer.address = connection.address;
    // Sent back so the server can measure the round trip without having stored its own time.
    answer.firstTime = hello.firstTime;
    answer.secondTime = now;
    connection.state = Connection::kAwaitingVerdict;
    SendControl(connection, answer, true);
    OPENSSL_cleanse(answer.answer, sizeof(answer.answer));
}

// The accepting side's verdict. A wrong answer is noted towards a lockout and refused; a right one
// yields the remote GUID and a clock offset, sends the accept and opens the connection.
void NetworkPeer::HandleAnswer(Connection& connection, const NetControlMessage& answer)
{
    uint8_t expected[kAnswerBytes];
    // The server's GUID goes first on both sides: here it is our own, in HandleHello it is the one
    // from the hello.
    ComputeHandshakeAnswer(m_IncomingPassword.data(), m_IncomingPassword.size(), connection.nonce, m_GUID.value, answer.guid, expected);
    // Each nonce answers once.
    OPENSSL_cleanse(connection.nonce, sizeof(connection.nonce));
    // Compares in constant time, so the duration does not tell how many bytes matched.
    const bool right = CRYPTO_memcmp(answer.answer, expected, kAnswerBytes) == 0;
    OPENSSL_cleanse(expected, sizeof(expected));
    if (!right)
    {
        NoteWrongAnswer(connection.address.binaryAddress, connection.address.ToString());
        Refuse(connection, kNetMessageInvalidPassword);
        return;
    }
    connection.remoteGUID.value = answer.guid;
    if (m_ExternalAddress.IsUnassigned())
        m_ExternalAddress = answer.address;
    UpdateClockOffset(connection, answer.firstTime, answer.secondTime);
    NetControlMessage accept;
    accept.type = NetControlMessage::kAccept;
    // The client's own time goes back to it, which lets HandleAccept measure a round trip.
    accept.firstTime = answer.secondTime;
    accept.secondTime = GetTime();
    SendControl(connection, accept, true);
    Open(connection);
    PushEvent(kNetMessageNewIncomingConnection, connection.address, connection.remoteGUID);
}

// Replaces the rough offset from the hello with a measured one, then opens, after which Send takes
// this address.
void NetworkPeer::HandleAccept(Connection& connection, const NetControlMessage& accept)
{
    UpdateClockOffset(connection, accept.firstTime, accept.secondTime);
    Open(connection);
    PushEvent(kNetMessageConnectionAccepted, connection.address, connection.remoteGUID);
}

// The reason byte doubles as the event ID, so only the two that Refuse is called with are passed
// on; any other counts as a broken handshake.
void NetworkPeer::HandleRefuse(Connection& connection, const NetControlMessage& refusal)
{
    if (refusal.reason != kNetMessageNoFreeIncomingConnections && refusal.reason != kNetMessageInvalidPassword)
        return Drop(connection, FormatString("a refusal for reason %u", unsigned(refusal.reason)).c_str(), kNetMessageConnectionAttemptFailed);
    PushEvent(refusal.reason, connection.address, connection.remoteGUID);
    connection.silent = true;
    connection.state = Connection::kClosing;
    enet_peer_disconnect(connection.peer, kNoticeValue);
}

// Takes the remote clock as read halfway through the round trip. With an echo of 1000, now 1100
// and a remote time of 5050, the trip took 100, the remote clock should now show 5100, and the
// offset is 4000. Each sample replaces the last without smoothing.
void NetworkPeer::UpdateClockOffset(Connection& connection, uint64_t echoed, uint64_t remoteTime)
{
    const uint64_t now = GetTime();
    // An echo from the future is no round trip of ours.
    if (echoed > now)
        return;
    const uint64_t roundTrip = now - echoed;
    connection.clockOffset = int64_t(remoteTime + roundTrip / 2 - now);
}

// Puts the regular connection time-out in place of the one used while connecting. Setting lastPing
// makes the first ping wait a full interval.
void NetworkPeer::Open(Connection& connection)
{
    connection.state = Connection::kOpen;
    connection.lastPing = GetTime();
    enet_peer_timeout(connection.peer, 0, m_Settings.connectionTimeoutMS, m_Settings.connectionTimeoutMS);
}

// All control messages share one scratch stream, which works because ENet copies the bytes into
// its packet. Pings and pongs go unreliable and unsequenced: a lost one is made up for by the
// next.
void NetworkPeer::SendControl(Connection& connection, const NetControlMessage& message, bool reliable)
{
    m_Scratch.Reset();
    message.Write(m_Scratch);
    ENetPacket* packet = enet_packet_create(m_Scratch.GetData(), m_Scratch.GetNumberOfBytesUsed(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet takes the packet over only if the send succeeds; otherwise it has to be destroyed here.
    if (packet != nullptr && enet_peer_send(connection.peer, kChannelControl, packet) != 0)
        enet_packet_destroy(packet);
}

void NetworkPeer::SendPing(Connection& connection)
{
    NetControlMessage ping;
    ping.type = NetControlMessage::kPing;
    // One reading serves as both the ping's stamp and the start of the next interval.
    ping.firstTime = connection.lastPing = GetTime();
    SendControl(connection, ping, false);
}

// Sends the reason reliably and disconnects later, because an immediate disconnect would throw the
// queued refusal away. The entry stays listed as kClosing until then.
void NetworkPeer::Refuse(Connection& connection, uint8_t reason)
{
    NetControlMessage refusal;
    refusal.type = NetControlMessage::kRefuse;
    refusal.reason = reason;
    SendControl(connection, refusal, true);
    connection.silent = true;
    connection.state = Connection::kClosing;
    enet_peer_disconnect_later(connection.peer, kNoticeValue);
}

// Closes at once and drops what is queued. The given event applies to an open connection; an
// unopened outgoing one always reports a failed attempt, and an unopened incoming one reports
// nothing. The connection itself is not deleted here, so the caller's reference stays valid.
void NetworkPeer::Drop(Connection& connection, const char* reason, uint8_t event)
{
    Log(FormatString("Closed connection %s: %s", connection.address.ToString().c_str(), reason));
    if (!connection.silent)
    {
        if (connection.state == Connection::kOpen)
            PushEvent(event, connection.address, connection.remoteGUID);
        else if (connection.outgoing)
            PushEvent(kNetMessageConnectionAttemptFailed, connection.address, connection.remoteGUID);
    }
    connection.silent = true;
    connection.state = Connection::kClosing;
    enet_peer_disconnect(connection.peer, kNoticeValue);
}

void NetworkPeer::CheckTimers()
{
    const uint64_t now = GetTime();
    // Drop may not remove entries, but work on a copy all the same.
    const std::vector<Connection*> connections = m_Connections;
    for (Connection* connection : connections)
    {
        // kConnecting is left to the time-out Connect gave ENet: handshakeStarted is still 0 then,
        // and the test below would drop the attempt at once. kClosing just waits for its
        // disconnect.
        const Connection::State state = connection->state;
        if (state == Connection::kOpen)
        {
            if (now - connection->lastPing >= m_Settings.pingIntervalMS)
                SendPing(*connection);
        }
        else if (state != Connection::kClosing && state != Connection::kConnecting && now - connection->handshakeStarted > m_Settings.handshakeTimeoutMS)
            Drop(*connection, FormatString("handshake not done within %u ms", m_Settings.handshakeTimeoutMS).c_str(), kNetMessageConnectionAttemptFailed);
    }
}

// Keyed by address without port, so a lockout covers every port of a host. An expired entry merely
// stops counting here; NoteWrongAnswer removes it when it needs the room.
bool NetworkPeer::IsLockedOut(uint32_t binaryAddress)
{
    const auto entry = m_Lockouts.find(binaryAddress);
    return entry != m_Lockouts.end() && entry->second.lockedUntil > GetTime();
}

void NetworkPeer::NoteWrongAnswer(uint32_t binaryAddress, const std::string& from)
{
    const uint64_t now = GetTime();
    // Keeps the table to 4096 addresses. Pruning runs only when a new address would pass that; a
    // known one is always updated.
    if (m_Lockouts.size() >= kMaximumLockouts && m_Lockouts.count(binaryAddress) == 0)
    {
        // Forget addresses that are neither locked out nor recently wrong.
        for (auto it = m_Lockouts.begin(); it != m_Lockouts.end();)
        {
            const bool stale = it->second.lockedUntil <= now && (it->second.wrongAnswers.empty() || now - it->second.wrongAnswers.back() > 60000);
            it = stale ? m_Lockouts.erase(it) : std::next(it);
        }
        if (m_Lockouts.size() >= kMaximumLockouts)
            return;
    }
    Lockout& lockout = m_Lockouts[binaryAddress];
    lockout.wrongAnswers.push_back(now);
    // Keeps a sliding minute: with wrong answers at 0, 30000 and 61000 ms, the first falls out and
    // two count.
    while (!lockout.wrongAnswers.empty() && now - lockout.wrongAnswers.front() > 60000)
        lockout.wrongAnswers.pop_front();
    Log(FormatString("Refused a wrong password answer from %s", from.c_str()));
    if (lockout.wrongAnswers.size() >= m_Settings.wrongAnswersBeforeLockout)
    {
        lockout.lockedUntil = now + m_Settings.lockoutMS;
        // After the lockout the address starts again with its full allowance.
        lockout.wrongAnswers.clear();
        NetSystemAddress address;
        address.binaryAddress = binaryAddress;
        Log(FormatString("Refusing connections from %s for %u s after %u wrong password answers within a minute",
            address.ToString(false).c_str(), m_Settings.lockoutMS / 1000, m_Settings.wrongAnswersBeforeLockout));
    }
}

// The priority and the unnamed int change nothing; the rest goes to the byte version below.
bool NetworkPeer::Send(const NetBitStream& stream, NetPriority, NetReliability reliability, int, const NetSystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), reliability, target, broadcast);
}

// Queues the bytes for one open connection or, with broadcast, for all open ones except target.
// True means that ENet took the packet for at least one of them, not that it arrived; it leaves
// with the next flush or pass.
bool NetworkPeer::Send(const uint8_t* data, uint32_t length, NetReliability reliability, const NetSystemAddress& target, bool broadcast)
{
    if (m_Host == nullptr || length == 0)
        return false;
    if (length > m_Settings.maximumPacketBytes)
    {
        Log(FormatString("Refused to send a packet of %u bytes to %s: over the limit of %u", length, target.ToString().c_str(), m_Settings.maximumPacketBytes));
        return false;
    }
    uint8_t channel = kChannelUnreliable;
    // Without a flag ENet sends unreliably but in sequence: a packet overtaken by a newer one is
    // discarded on arrival.
    uint32_t flags = 0;
    if (reliability == kNetReliableOrdered)
    {
        channel = kChannelReliableOrdered;
        flags = ENET_PACKET_FLAG_RELIABLE;
    }
    else if (reliability == kNetReliable)
    {
        // ENet has no unordered reliable mode: the reliable channel keeps order too.
        channel = kChannelReliable;
        flags = ENET_PACKET_FLAG_RELIABLE;
    }
    if (!broadcast)
    {
        Connection* connection = FindConnection(target);
        if (connection == nullptr || connection->state != Connection::kOpen)
            return false;
        ENetPacket* packet = enet_packet_create(data, length, flags);
        if (packet == nullptr)
            return false;
        if (enet_peer_send(connection->peer, channel, packet) != 0)
        {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }
    ENetPacket* packet = enet_packet_create(data, length, flags);
    if (packet == nullptr)
        return false;
    bool sent = false;
    // The send stands left of the ||, so it runs for each connection even after one has succeeded.
    for (Connection* connection : m_Connections)
        if (connection->state == Connection::kOpen && connection->address != target)
            sent = enet_peer_send(connection->peer, channel, packet) == 0 || sent;
    // All receivers share this packet and ENet frees it after the last. A count of 0 means that
    // nobody took it, so it has to be destroyed here.
    if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
    return sent;
}

// Sends what is queued without waiting for the next pass; it reads nothing and yields no events.
void NetworkPeer::Flush()
{
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
}

// Builds the message and sends it to target. A relay target is only written into the message, as
// its final address, while target remains the connection it travels over.
bool NetworkPeer::CallRPC(const char* name, const NetBitStream* payload, NetReliability reliability, const NetSystemAddress& target, bool broadcast, const uint64_t* stamp, const NetSystemAddress* relayTarget)
{
    NetBitStream message;
    // The limit makes an oversized call fail while it is written, before a packet exists.
    message.SetByteLimit(m_Settings.maximumPacketBytes);
    if (!WriteRPCMessage(message, name, payload, stamp, relayTarget))
    {
        Log(FormatString("Refused to send RPC '%s': unusable name or over the packet limit", name != nullptr ? NetLogText(name, strlen(name)).c_str() : ""));
        return false;
    }
    return Send(message.GetData(), message.GetNumberOfBytesUsed(), reliability, target, broadcast);
}
