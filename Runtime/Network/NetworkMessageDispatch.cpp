// The network manager's handling of every packet the update receives: the
// kit's connection events, the engine's handshake, state updates and relayed
// messages. Every sender is checked against its role before anything changes.
#include "Runtime/Network/NetworkManager.h"

#include <algorithm>

#include "Runtime/Network/ConnectionTester.h"


#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Upper bounds for what a server init (129) may announce. HandleClientInit checks the announced
// size and count against them before it sizes a vector or resets the allocator, so a bad count
// cannot cause a large allocation.
const uint32_t kMaximumBatchSize = 100000;
// With 64 batches as the limit, the batch list takes at most 64 * 4 = 256 bytes of the message.
const int32_t kMaximumBatchCount = 64;
// The relayed form: 135 and the client's address ahead of the client's message.
const uint32_t kRelayHeaderBytes = 7;
// A stamp is one ID byte followed by a 64-bit time, 1 + 8 = 9 bytes, and the real message ID comes
// right after it.
const uint32_t kStampBytes = 9;
}

// Points the shared m_Stream at the packet being handled and moves past skipBytes whole bytes. The
// handlers later reuse the same stream to build their replies, so whatever is needed from the
// packet must be read before m_Stream.Reset().
void NetworkManager::LoadCurrentPacket(uint32_t skipBytes)
{
    m_Stream.SetData(m_CurrentPacket->data, m_CurrentPacket->length);
    m_Stream.IgnoreBits(skipBytes * 8);
}

// Routes the packet in m_CurrentPacket, which must be set before the call, by messageID. A joining
// client passes through several of these cases on the two sides: its accepted connection makes it
// send 131, the server answers with 129, and HandleClientInit then makes it a client. Failed
// attempts are reported to scripts with the kit's message ID as the reason.
void NetworkManager::DispatchNetworkMessage(int messageID)
{
    const NetPacket& packet = *m_CurrentPacket;
    const std::string sender = packet.sender.ToString();
    switch (messageID)
    {
    case 1:
        break;
    case kNetMessageRPC:
    {
        std::string error;
        if (!m_Peer.DecodeRPC(packet.data, packet.length, packet.sender, error))
            NetError(this, "%s", error.c_str());
        break;
    }
    case kNetMessageConnectionAccepted:
        HandleConnectionAccepted();
        break;
    case kNetMessagePong:
        HandlePong();
        break;
    case kNetMessageConnectionAttemptFailed:
        NetLogAlways(kLogModeError, "The connection request to %s failed. Are you sure the server can be connected to?", sender.c_str());
        BroadcastNetworkMessage(kOnFailedToConnect, kNetMessageConnectionAttemptFailed);
        break;
    case kNetMessageAlreadyConnected:
        NetError(this, "Failed to connect to %s because this system is already connected. This can occur when the network connection is disconnected too quickly for the remote system to receive the disconnect notification, for example when using Network.Disconnect(0).", sender.c_str());
        BroadcastNetworkMessage(kOnFailedToConnect, kNetMessageAlreadyConnected);
        break;
    case kNetMessageNewIncomingConnection:
        // The tester is compared before the role is looked at, because its connection is a test
        // result and not a player, and it counts on a peer that is not a server too.
        if (packet.sender == m_TesterAddress)
        {
            // The tester reached this host from outside.
            if (m_ConnectionTester != nullptr)
            {
                m_ConnectionTestStatus = ConnectionTester::kStatusReachable;
                m_ConnectionTester->Finish(ConnectionTester::kStatusReachable);
            }
        }
        else if (IsServer())
            NetInfo(this, "New connection established (%s)", sender.c_str());
        else
        {
            // A peer that is not serving has no use for an incoming connection, so it is closed
            // and not left open without a player entry.
            m_Peer.CloseConnection(packet.sender, true);
            NetError(this, "New incoming connection but not a server.");
        }
        break;
    case kNetMessageNoFreeIncomingConnections:
        NetLogAlways(kLogModeError, "The system we attempted to connect to is not accepting new connections.");
        BroadcastNetworkMessage(kOnFailedToConnect, kNetMessageNoFreeIncomingConnections);
        break;
    case kNetMessageDisconnectionNotification:
    case kNetMessageConnectionLost:
        HandleLostConnection(messageID);
        break;
    case 21:
        NetLogAlways(kLogModeError, "We preset an RSA public key which does not match what the system we connected to is using.");
        BroadcastNetworkMessage(kOnFailedToConnect, 21);
        break;
    case 22:
        NetLogAlways(kLogModeError, "We are banned from the system we attempted to connect to.");
        BroadcastNetworkMessage(kOnFailedToConnect, 22);
        break;
    case kNetMessageInvalidPassword:
        // The proxy and the server can each refuse a password. The sender's address decides which
        // text is logged, while scripts get the same event in both cases.
        if (packet.sender == m_ProxyAddress)
            NetLogAlways(kLogModeError, "The proxy server is using a password and has refused our connection because we did not set it correctly.");
        else
            NetLogAlways(kLogModeError, "The remote system is using a password and has refused our connection because we did not set the correct password.");
        BroadcastNetworkMessage(kOnFailedToConnect, kNetMessageInvalidPassword);
        break;
    case 26:
        NetLogAlways(kLogModeError, "A packet has been tampered with in transit.");
        break;
    case kMsgStateUpdate:
    case kMsgStateInitial:
        // Nothing is skipped here: HandleStateUpdate reads the message ID itself, since a stamp
        // may stand ahead of it.
        LoadCurrentPacket(0);
        HandleStateUpdate(packet.sender);
        break;
    case kMsgClientInit:
        HandleClientInit();
        break;
    case kMsgRemoveRPCs:
        HandleRemoveRPCsCommand();
        break;
    case kMsgRequestClientInit:
        // Skipping the ID byte leaves the stream at the protocol version, where
        // HandleClientInitRequest expects it on the relayed path as well.
        LoadCurrentPacket(1);
        // The unassigned address marks a direct request, so the handler takes the packet's sender
        // as the player's address.
        HandleClientInitRequest(NetSystemAddress::Unassigned());
        break;
    case kMsgRelayedFromClient:
        HandleRelayedMessage();
        break;
    default:
        NetError(this, "Unhandled message %d from %s", int(packet.data[0]), sender.c_str());
        break;
    }
}

// Ends the wait started for a NAT target. The pong has to come from a pinged address and carry the
// target's GUID; then the ordinary connect runs with the stored server password.
void NetworkManager::HandlePong()
{
    const NetSystemAddress sender = m_CurrentPacket->sender;
    NetLogAlways(kLogModeScriptCreation, "Received pong from %s", sender.ToString().c_str());
    // Any other pong, or one from another peer at a pinged address, would connect
    // somewhere else with the server password.
    if (!m_WaitingForNATTarget || std::find(m_NATPingedAddresses.begin(), m_NATPingedAddresses.end(), sender) == m_NATPingedAddresses.end() ||
        !(m_CurrentPacket->guid == m_NATTargetGUID))
        return;
    // The wait is ended before connecting, so a second pong from another of the target's addresses
    // fails the test above and starts no second connect.
    m_WaitingForNATTarget = false;
    m_NATPingedAddresses.clear();
    ConnectToServer(sender.ToString(false), sender.port, m_ServerPassword);
}

// Sends the first engine message on a new outgoing connection. A server that reached its proxy
// announces itself there, a server with any other accepted connection refuses it, and any other
// peer asks for its player ID. The last branch cannot test IsClient(), because HandleClientInit
// sets that role when the answer arrives.
void NetworkManager::HandleConnectionAccepted()
{
    const NetPacket& packet = *m_CurrentPacket;
    if (packet.sender == m_ProxyAddress && IsServer())
    {
        if (!m_UseProxy)
        {
            NetError(this, "Connected to proxy server but proxy support not enabled.");
            return;
        }
        m_Stream.Reset();
        m_Stream.WriteUInt8(kMsgProxyServerInit);
        m_Stream.WriteInt32(1);
        if (!SendToAddress(m_Stream, m_ProxyAddress))
            NetError(this, "Failed to send server init to proxy server.");
        else
            NetInfo(this, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
        return;
    }
    if (IsServer())
    {
        Refuse(packet.sender, "a connection accepted event on a server");
        return;
    }
    m_Stream.Reset();
    bool sent;
    if (m_UseProxy)
    {
        // The password is proved to the server by the kit; it never goes to the proxy.
        m_Stream.WriteUInt8(kMsgRequestClientInitViaProxy);
        m_Stream.WriteInt32(1);
        // The packet came from the proxy here, so the real server's address must already be in
        // m_ServerAddress. It is sent along to tell the proxy where the request goes.
        WriteSystemAddress(m_ServerAddress, m_Stream);
        // These two single bits sit between whole values, so the reader has to take the fields in
        // exactly this order and width.
        m_Stream.WriteBit(false);
        m_Stream.WriteBit(m_NATPunchthrough);
        m_Stream.WriteInt32(kProtocolVersion);
        NetInfo(this, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
        sent = SendToAddress(m_Stream, m_ProxyAddress);
    }
    else
    {
        // The peer that accepted the connection becomes the server. HandleClientInit later
        // compares the sender of the init message with this address.
        m_ServerAddress = packet.sender;
        m_Stream.WriteUInt8(kMsgRequestClientInit);
        m_Stream.WriteInt32(kProtocolVersion);
        sent = SendToAddress(m_Stream, m_ServerAddress);
    }
    if (!sent)
        NetLogAlways(kLogModeError, "Failed to send client init to server.");
    NetInfo(this, "Connected to %s\n", packet.sender.ToString().c_str());
}

// Handles both an announced disconnect and a connection that just dropped; messageID tells scripts
// which. The tester and the proxy are sorted out by address before the role is tested, since
// neither is in itself a player or a lost server.
void NetworkManager::HandleLostConnection(int messageID)
{
    const NetPacket& packet = *m_CurrentPacket;
    if (packet.sender == m_TesterAddress)
        return;
    if (packet.sender == m_ProxyAddress)
    {
        NetDetail(this, "Lost connection to proxy server at %s", packet.sender.ToString().c_str());
        if (IsClient())
            BroadcastNetworkMessage(kOnDisconnectedFromServer, messageID);
        return;
    }
    if (IsServer())
    {
        // The player ID is looked up for the log before RemovePlayer takes the entry away.
        NetInfo(this, "A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIDForAddress(packet.sender), packet.sender.ToString().c_str());
        RemovePlayer(packet.sender);
        return;
    }
    if (IsClient())
    {
        // Losing some other peer must not end the session, so the address has to match the
        // server's before the role and the player table are cleared.
        if (packet.sender != m_ServerAddress)
        {
            Refuse(packet.sender, "a lost connection from a peer other than the server");
            return;
        }
        NetLogAlways(kLogModeScriptCreation, "The server has disconnected from the client. Most likely the server has shut down.");
        BroadcastNetworkMessage(kOnDisconnectedFromServer, messageID);
        m_PeerType = kPeerDisconnected;
        m_Players.clear();
        // HandleClientInit refuses an init message while this flag is set, so without clearing it
        // the next connection could not complete its handshake.
        m_ReceivedClientInit = false;
        return;
    }
    Refuse(packet.sender, "a lost connection while not connected");
}

// Unwraps a client's message that the proxy passed on and handles it as if that client had sent
// it. The client's address is read from the header and takes the place of the packet's sender,
// which is the proxy. The inner ID is peeked from the raw bytes, so the stream stays at the start
// of the inner message.
void NetworkManager::HandleRelayedMessage()
{
    const NetPacket& packet = *m_CurrentPacket;
    if (!m_UseProxy || packet.sender != m_ProxyAddress || !IsServer())
    {
        Refuse(packet.sender, "a relayed message (135) from a peer that is not the configured proxy");
        return;
    }
    // A packet of exactly 7 bytes is all header. At least 8 are needed for data[7], the inner
    // message ID, to exist.
    if (packet.length <= kRelayHeaderBytes)
    {
        Refuse(packet.sender, "a relayed message of %u bytes", packet.length);
        return;
    }
    LoadCurrentPacket(1);
    NetSystemAddress client;
    ReadSystemAddress(client, m_Stream);
    int innerID = packet.data[kRelayHeaderBytes];
    if (innerID == kNetMessageTimestamp)
    {
        // Behind a stamp the real ID sits at index 7 + 9 = 16, so the packet must have at least 17
        // bytes.
        if (packet.length <= kRelayHeaderBytes + kStampBytes)
        {
            Refuse(packet.sender, "a relayed stamped message of %u bytes", packet.length);
            return;
        }
        innerID = packet.data[kRelayHeaderBytes + kStampBytes];
    }
    const std::string clientText = client.ToString();
    switch (innerID)
    {
    case kNetMessageRPC:
    {
        std::string error;
        // The RPC decoder gets the raw bytes with the header cut off and the client as sender, so
        // the call is attributed to the player and not to the proxy.
        if (!m_Peer.DecodeRPC(packet.data + kRelayHeaderBytes, packet.length - kRelayHeaderBytes, client, error))
            NetError(this, "Error receiving proxy RPC: %s", error.c_str());
        break;
    }
    case kNetMessageDisconnectionNotification:
        NetInfo(this, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetPlayerIDForAddress(client), clientText.c_str());
        RemovePlayer(client);
        break;
    case kMsgStateUpdate:
    case kMsgStateInitial:
        NetDetail(this, "State update from client %s, through proxy", clientText.c_str());
        // The stream stands at the inner ID or its stamp, the same position a direct state update
        // has after LoadCurrentPacket(0).
        HandleStateUpdate(client);
        break;
    case kMsgRequestClientInit:
    {
        int32_t version = 0;
        // Steps over the inner message ID, as LoadCurrentPacket(1) does for a direct request.
        m_Stream.IgnoreBits(8);
        if (!m_Stream.ReadInt32(version))
        {
            Refuse(packet.sender, "a relayed client init request without its version");
            return;
        }
        NetDetail(this, "Proxy version %d", version);
        // The version is read again by the request handler.
        m_Stream.SetReadOffset(m_Stream.GetReadOffset() - 32);
        HandleClientInitRequest(client);
        break;
    }
    default:
        NetError(this, "Unhandled relayed message %d from %s", innerID, clientText.c_str());
        break;
    }
}

// Admits a new player on the server: view ID batches, a table entry, the init message, then the
// buffered RPCs. The stream must stand at the protocol version. For a relayed request the player
// is known by the client's address, while the reply still goes to the packet's sender, the proxy.
void NetworkManager::HandleClientInitRequest(const NetSystemAddress& relayedAddress)
{
    const NetPacket& packet = *m_CurrentPacket;
    const bool relayed = !relayedAddress.IsUnassigned();
    const NetSystemAddress playerAddress = relayed ? relayedAddress : packet.sender;
    if (!IsServer())
    {
        Refuse(packet.sender, "a client init request (131) on a peer that is not a server");
        return;
    }
    // One address gets one player. Without this check a repeated request would take another ID,
    // another scope slot and more batches from the allocator.
    if (FindPlayerByAddress(playerAddress) != nullptr)
    {
        Refuse(packet.sender, "a repeated client init request (131) from %s", playerAddress.ToString().c_str());
        return;
    }
    int32_t version = 0;
    if (!m_Stream.ReadInt32(version))
    {
        Refuse(packet.sender, "a client init request (131) without its version");
        return;
    }
    // Counting up from the highest ID, and not from the number of players, keeps the ID of a
    // player who left from being given to this one.
    const int playerID = m_HighestPlayerID + 1;
    NetDetail(this, "Network protocol version %d connected", version);

    const uint32_t batchSize = m_Allocator.GetBatchSize();
    // Rounds up to the number of batches that cover m_MinimumViewIDs. With batches of 50, a
    // minimum of 100 gives 99 / 50 + 1 = 2 and a minimum of 101 gives 100 / 50 + 1 = 3. A batch
    // size of 0 gives no batches and avoids the division.
    const int batchCount = batchSize == 0 ? 0 : (m_MinimumViewIDs - 1) / int(batchSize) + 1;
    std::vector<int32_t> batches;
    for (int i = 0; i < batchCount; ++i)
    {
        const int32_t batch = m_Allocator.AssignBatchTo(playerID);
        // A negative batch means the allocator has none left. The player is still admitted with
        // the batches assigned so far, and the message below carries that actual count.
        if (batch < 0)
        {
            NetError(this, "No view ID batches left for player %d", playerID);
            break;
        }
        batches.push_back(batch);
    }
    m_HighestPlayerID = playerID;

    ConnectedPlayer player;
    player.playerID = playerID;
    player.scopeSlot = AcquireScopeSlot();
    player.guidText = packet.guid.ToString();
    player.address = playerAddress;
    player.relayed = relayed;
    // The request has been read completely, so the shared stream can now hold the reply.
    m_Stream.Reset();
    if (relayed)
    {
        NetInfo(this, "Registering new proxied client %s", playerAddress.ToString().c_str());
        // The proxy needs to know whom the reply is for, so 134 and the client's address go ahead
        // of the same init message a direct client gets.
        m_Stream.WriteUInt8(kMsgRelayToTarget);
        WriteSystemAddress(playerAddress, m_Stream);
    }
    m_Players.push_back(player);

    // HandleClientInit reads these fields in the same order, so both must change together: the ID,
    // a value the reader skips, the server's player ID, the new player's ID, the batch size, the
    // batch count and the batches. With two batches that is 1 + 5 * 4 + 2 * 4 = 29 bytes.
    m_Stream.WriteUInt8(kMsgClientInit);
    m_Stream.WriteInt32(1);
    m_Stream.WriteInt32(m_PlayerID);
    m_Stream.WriteInt32(playerID);
    m_Stream.WriteInt32(int32_t(batchSize));
    m_Stream.WriteInt32(int32_t(batches.size()));
    for (int32_t batch : batches)
        m_Stream.WriteInt32(batch);
    NetDetail(this, "Allocated %d batches of size %d for player %d", int(batches.size()), int(batchSize), playerID);
    if (SendToAddress(m_Stream, packet.sender))
        NetInfo(this, "Sent initalization to player %d", playerID);
    else
        NetLogAlways(kLogModeError, "Failed to send initialization message to new client");
    // Buffered calls follow the init message because that message gives the client its player ID,
    // its role and its entry for the server.
    SendBufferedRPCs(playerAddress);
    BroadcastNetworkMessage(kOnPlayerConnected, playerID);
}

// Completes the client's side of the handshake. Every field and batch is checked into locals
// first, so a refused message leaves the allocator, the player table and the role as they were.
void NetworkManager::HandleClientInit()
{
    const NetPacket& packet = *m_CurrentPacket;
    // With a proxy in use the init message is delivered by the proxy, so its address is the one to
    // expect even though m_ServerAddress still names the real server.
    const NetSystemAddress expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    if (IsServer() || m_ReceivedClientInit || packet.sender != expected)
    {
        Refuse(packet.sender, "a server init (129) from a peer that is not this client's server, or a repeated one");
        return;
    }
    LoadCurrentPacket(1);
    int32_t ignored, serverPlayer, ownPlayer, batchSize, batchCount;
    if (!m_Stream.ReadInt32(ignored) || !m_Stream.ReadInt32(serverPlayer) || !m_Stream.ReadInt32(ownPlayer) || !m_Stream.ReadInt32(batchSize) ||
        !m_Stream.ReadInt32(batchCount))
    {
        Refuse(packet.sender, "a truncated server init (129)");
        return;
    }
    // The range checks come first, so the product at the end works on a count from 0 to 64 and
    // cannot overflow. Three announced batches, for example, need 96 unread bits.
    if (batchSize < 1 || uint32_t(batchSize) > kMaximumBatchSize || batchCount < 0 || batchCount > kMaximumBatchCount ||
        m_Stream.GetNumberOfUnreadBits() < uint32_t(batchCount) * 32)
    {
        Refuse(packet.sender, "a server init (129) with batch size %d and %d batches", batchSize, batchCount);
        return;
    }
    std::vector<uint32_t> batches(batchCount);
    for (uint32_t& batch : batches)
    {
        int32_t value = 0;
        m_Stream.ReadInt32(value);
        // Checks the last view ID of the batch: batch 2 of size 50 ends at (2 + 1) * 50 - 1 = 149.
        // The product is taken in 64 bits because a large batch number times the size would not
        // fit in 32.
        if (value < 0 || (uint64_t(value) + 1) * uint64_t(batchSize) - 1 > NetworkViewID::kMaximumAllocatedID)
        {
            Refuse(packet.sender, "a server init (129) with batch %d outside the view ID space", value);
            return;
        }
        batch = uint32_t(value);
    }
    // The reset gives the allocator the server's batch size and both player IDs, so it has to come
    // before the received batches are added.
    m_Allocator.Reset(uint32_t(batchSize), uint32_t(m_MinimumViewIDs), serverPlayer, ownPlayer);
    for (uint32_t batch : batches)
        m_Allocator.AddReceivedBatch(batch);
    m_ReceivedClientInit = true;
    m_PlayerID = ownPlayer;

    // A client keeps the server as an entry in its own player table. Its address is the packet's
    // sender, which is the proxy when one is in use.
    ConnectedPlayer server;
    server.playerID = serverPlayer;
    server.scopeSlot = 0;
    server.address = packet.sender;
    m_Players.push_back(server);
    m_PeerType = kPeerClient;
    m_SendingGroups = 0xFFFFFFFF;
    // From here on messages from the server arrive from the proxy, so the proxy's address stands
    // in for the server's in later comparisons and sends.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Scripts are told last, when the role, the player ID, the view ID batches and the server's
    // entry are all in place.
    BroadcastNetworkMessage(kOnConnectedToServer);
    NetInfo(this, "Set player ID to %d\n", ownPlayer);
}

// Finds the view an update is for, checks that the sender may change it, and hands the rest of the
// stream to the view. The sender parameter is the peer the update belongs to, while from is the
// peer that delivered it; they differ for a relayed client, where from is the proxy. The stream
// must stand at the message ID or at a stamp.
void NetworkManager::HandleStateUpdate(const NetSystemAddress& sender)
{
    const NetSystemAddress& from = m_CurrentPacket->sender;
    uint8_t id = 0;
    // Stays at -1 for an update without a stamp, which is how the view can tell the two apart.
    double timeStamp = -1;
    if (!m_Stream.ReadUInt8(id))
    {
        Refuse(from, "an empty state update");
        return;
    }
    if (id == kNetMessageTimestamp)
    {
        uint64_t time = 0;
        if (!m_Stream.ReadUInt64(time) || !m_Stream.ReadUInt8(id))
        {
            Refuse(from, "a truncated stamped state update");
            return;
        }
        // The stamp is divided by 1000, so 2500 on the wire becomes 2.5 for the view.
        timeStamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    // The ID is tested again because behind a stamp it has just been read from the stream. The
    // view ID is read when the type fits, and a wrong type and a missing view ID are refused
    // alike.
    if ((id != kMsgStateUpdate && id != kMsgStateInitial) || !ReadViewID(viewID, m_Stream))
    {
        Refuse(from, "a state update without its view ID");
        return;
    }
    NetworkViewBase* view = FindViewByID(viewID);
    if (view == nullptr)
    {
        NetErrorLookup(this, "Received state update for view id' %s' but the NetworkView doesn't exist", ViewIDToText(viewID).c_str());
        return;
    }
    // Receiving can be switched off per sender and group, so the view must be found first to know
    // its group.
    if (!IsReceivingEnabled(sender, view->GetGroup()))
    {
        NetInfo(this, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n", ViewIDToText(viewID).c_str(), view->GetGroup());
        return;
    }
    if (IsClient())
    {
        const NetSystemAddress owner = view->GetOwnerAddress();
        if (owner.binaryAddress != 0 && !owner.IsUnassigned())
        {
            NetError(this, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const NetSystemAddress server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        // A client accepts state from the peer it is connected to, so the delivering address is
        // compared: the proxy's when one is in use, otherwise the server's.
        if (from != server)
        {
            NetError(this, "State update was received from someone else than the server. Packet was ignored. Sender was %s", from.ToString().c_str());
            return;
        }
    }
    else if (IsServer())
    {
        // The owner of the view ID's batch must be the player the update belongs to. The
        // comparison uses sender, since the proxy's address would not identify a relayed client.
        if (GetViewIDOwner(viewID) != GetPlayerIDForAddress(sender))
        {
            Refuse(from, "a state update for view %s, which %s does not own", ViewIDToText(viewID).c_str(), sender.ToString().c_str());
            return;
        }
    }
    else
    {
        Refuse(from, "a state update while not connected");
        return;
    }
    // The stream now stands just behind the view ID, and the view reads its own state from there.
    // The message ID goes along so that it can tell an initial state (128) from a later update
    // (127).
    view->ReceiveState(m_Stream, timeStamp, id, sender);
}

// Lets a player remove buffered RPCs from the server by view ID and group mask. The role, the
// sender's player entry and all three fields are checked before the buffer is touched.
void NetworkManager::HandleRemoveRPCsCommand()
{
    const NetPacket& packet = *m_CurrentPacket;
    if (!IsServer())
    {
        Refuse(packet.sender, "a remove-RPCs command (130) on a peer that is not a server");
        return;
    }
    const int senderPlayer = GetPlayerIDForAddress(packet.sender);
    if (senderPlayer < 0)
    {
        Refuse(packet.sender, "a remove-RPCs command (130) from a peer that is not a player");
        return;
    }
    LoadCurrentPacket(1);
    int32_t playerID = 0;
    uint32_t groupMask = 0;
    NetworkViewID viewID;
    if (!m_Stream.ReadInt32(playerID) || !ReadViewID(viewID, m_Stream) || !m_Stream.ReadUInt32(groupMask))
    {
        Refuse(packet.sender, "a truncated remove-RPCs command (130)");
        return;
    }
    // A remote command reaches only its sender's own entries.
    if (playerID != -1 && playerID != senderPlayer)
    {
        Refuse(packet.sender, "a remove-RPCs command (130) for player %d from player %d", playerID, senderPlayer);
        return;
    }
    // The sender's own ID is passed on in place of the one from the message. Player 3 may send 3
    // or -1 and both remove entries of player 3, while 4 was refused above.
    RemoveRPCs(senderPlayer, viewID, groupMask);
}
