/*
 * Holds the state of one network session and drives it once per update. Starting a server or
 * connecting first runs Disconnect, which brings the peer, player table and view state back to a
 * known start. NetworkUpdate then takes packets, runs the connection test and the queued pings,
 * and sends view state at the set rate. Players and views are kept in plain lists, with an index
 * for view lookups that is rebuilt on demand after the lists change. The logging functions here
 * filter by the manager's debug level.
 */
#include "Runtime/Network/NetworkManager.h"

#include <cstdarg>
#include <cstring>

#include "Kits/Networking/NetClock.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(NetworkManager)
CORVID_IMPLEMENT_TRANSFER(NetworkManager)

namespace
{
const char* const kSourceFile = "Runtime/Network/NetworkManager";
const uint16_t kFacilitatorPort = 50005;
const uint16_t kTesterPort = 10737;
const uint16_t kProxyPort = 10746;
const char* const kDefaultProxyHostName = "127.0.0.1";
const char* const kDefaultTesterHostName = "127.0.0.1";
// Carried beside the default and not used.
const char* const kAlternativeProxyHostName = "127.0.0.2";

// A zero address with a port means that the host is still to be filled in; StartConnectionTest
// tests for exactly that.
NetSystemAddress AddressZero(uint16_t port)
{
    NetSystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}

// Writes the line when the manager's debug level reaches the minimum; without a
// manager nothing is written.
void ReportNetLine(int minimumLevel, const Object* context, int mode, const char* format, va_list args)
{
    // A negative minimum skips the level test altogether, so such a line is written even while no
    // manager exists.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (minimumLevel >= 0 && (manager == nullptr || manager->GetDebugLevel() < minimumLevel))
        return;
    const std::string text = VFormatString(format, args);
    ReportLogMessage(text.c_str(), 0, kSourceFile, 0, mode, context != nullptr ? context->GetInstanceID() : 0);
}
}

NetworkManager::TraceHook NetworkManager::s_TraceHook = nullptr;

NetworkManager* GetNetworkManagerPtr()
{
    return GetManagerOfClass<NetworkManager>(kManagerNetworkManager);
}

// Relies on the function's last named parameter being called format, and declares a local, so it
// fits once in a function body.
#define CORVID_NET_LINE(minimumLevel, context, mode) \
    va_list args; \
    va_start(args, format); \
    ReportNetLine(minimumLevel, context, mode, format, args); \
    va_end(args)

// Errors need level 0, NetInfo level 1 and NetDetail level 2. With a debug level of 1, errors and
// info are written and details are not.
void NetError(const Object* context, const char* format, ...) { CORVID_NET_LINE(0, context, kLogModeError); }
void NetErrorLookup(const Object* context, const char* format, ...) { CORVID_NET_LINE(0, context, kLogModeError); }
void NetInfo(const Object* context, const char* format, ...) { CORVID_NET_LINE(1, context, kLogModeScriptCreation); }
void NetDetail(const Object* context, const char* format, ...) { CORVID_NET_LINE(2, context, kLogModeScriptCreation); }
void NetLogAlways(int mode, const char* format, ...) { CORVID_NET_LINE(-1, nullptr, mode); }

NetworkManager::NetworkManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode), m_PacketPumpEnabled(true), m_Sendrate(15), m_LastSendTime(-1), m_PeerType(kPeerDisconnected),
      m_PlayerID(-1), m_HighestPlayerID(0), m_MinimumViewIDs(100), m_CurrentPacket(nullptr), m_LevelPrefix(0), m_DebugLevel(0),
      m_SendingGroups(0), m_NATPunchthrough(false), m_FacilitatorAddress(AddressZero(kFacilitatorPort)), m_WaitingForNATTarget(false),
      m_NATWaitStartMS(0), m_ConnectionTestStatus(-1), m_TesterAddress(AddressZero(kTesterPort)), m_MaximumConnections(0),
      m_ProxyAddress(AddressZero(kProxyPort)), m_UseProxy(false), m_ProxyHostName(kDefaultProxyHostName), m_RelayPort(0), m_ReceivedClientInit(false), m_ViewIndexValid(false)
{
    // The engine's own calls are registered with the peer and also listed by name. Disconnect
    // touches neither, so they last across sessions.
    const std::pair<const char*, NetRPCHandler> engineRPCs[] = {
        {"__RPCNetworkInstantiate", &HandleInstantiateRPC},
        {"__RPCReceiveViewIDBatch", &HandleReceiveViewIDBatchRPC},
        {"__RPCRequestViewIDBatch", &HandleRequestViewIDBatchRPC},
        {"__RPCNetworkDestroy", &HandleDestroyRPC},
    };
    for (const auto& [name, handler] : engineRPCs)
    {
        m_Peer.RegisterRPC(name, handler);
        m_RegisteredRPCs.push_back(name);
    }
    // Gives a new manager the same state as one that has just left a session. The peer type is
    // still disconnected, so no message is broadcast.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    if (s_TraceHook != nullptr)
        s_TraceHook("destroy NetworkManager");
    // The thread is joined before the queue is emptied. Records still waiting hold the reference
    // taken in QueuePing, which no thread will release any more.
    m_PingThread.Join(true);
    for (PingRecord* record : m_PingQueue)
        record->Release();
}

// Only settings are stored. Session state comes from the constructor and Disconnect, and the
// reverse prefab map from WakeUp.
template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", 1);
}

void NetworkManager::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // The reverse map is derived from the loaded one and is cleared first, so waking again leaves
    // no entries for prefabs that were removed.
    m_PrefabToAsset.clear();
    for (const auto& pair : m_AssetToPrefab)
        m_PrefabToAsset.insert({pair.second.GetInstanceID(), pair.first});
}

bool NetworkManager::InitializeServer(uint32_t connections, uint16_t port, const std::string& password, const char* bindAddress)
{
    // Must come before the password is set, because it clears the peer's incoming password.
    Disconnect(0, true);
    SetServerPassword(password);
    if (!m_Peer.Startup(connections, bindAddress, port))
    {
        NetError(this, "Failed to initialize server on port %u", unsigned(port));
        return false;
    }
    // Session state is set only once the peer is up, so a failed start leaves the manager
    // disconnected. The server takes player ID 0.
    m_PeerType = kPeerServer;
    m_PlayerID = 0;
    // All 32 bits set, so the server sends state for every group from 0 to 31.
    m_SendingGroups = 0xFFFFFFFF;
    m_MaximumConnections = connections;
    m_Allocator.Reset(m_Allocator.GetBatchSize(), m_MinimumViewIDs, 0, -1);
    NetInfo(this, "Server initialized on port %u", unsigned(m_Peer.GetPort()));
    return true;
}

// Success means that the request was sent. The peer type stays disconnected here, since the server
// has not answered yet.
bool NetworkManager::Connect(const std::string& host, uint16_t port, const std::string& password)
{
    Disconnect(0, true);
    // Through the proxy the kit proves the proxy's password; the server's stays here.
    const std::string& kitPassword = m_UseProxy ? m_ProxyPassword : password;
    if (!m_Peer.Startup(1, "", 0) || !m_Peer.Connect(host.c_str(), port, kitPassword.data(), uint32_t(kitPassword.size())))
    {
        NetError(this, "Failed to connect to %s:%u", host.c_str(), unsigned(port));
        return false;
    }
    // Stored after Disconnect, which would have cleared it.
    m_ServerPassword = password;
    return true;
}

bool NetworkManager::ConnectToNATTarget(const NetGUID& target, const std::vector<NetSystemAddress>& internalAddresses, const std::string& password)
{
    Disconnect(0, true);
    // Room for the server and the facilitator.
    if (!m_Peer.Startup(2, "", 0))
    {
        NetError(this, "Failed to start the network peer for a NAT connect");
        return false;
    }
    m_NATTargetGUID = target;
    m_NATPingedAddresses.clear();
    // Only addresses whose ping went out are remembered. If none did, the wait still starts and
    // NetworkUpdate reports the failure after five seconds.
    for (const NetSystemAddress& address : internalAddresses)
        if (m_Peer.Ping(address.ToString(false).c_str(), address.port))
            m_NATPingedAddresses.push_back(address);
    m_ServerPassword = password;
    m_WaitingForNATTarget = true;
    m_NATWaitStartMS = NetGetTimeMS();
    return true;
}

// Uses the peer as it stands: unlike Connect it neither disconnects nor starts it. Returns 0 when
// the request went out, -2 when the proxy connect was refused and -3 when the direct one was.
int NetworkManager::ConnectToServer(const std::string& host, uint16_t port, const std::string& password)
{
    m_NATPunchthrough = false;
    if (m_UseProxy)
    {
        ResolveProxyAddress();
        const std::string proxy = m_ProxyAddress.ToString(false);
        if (!m_Peer.Connect(proxy.c_str(), m_ProxyAddress.port, m_ProxyPassword.data(), uint32_t(m_ProxyPassword.size())))
        {
            NetLogAlways(kLogModeError, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        NetInfo(this, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        std::string dotted;
        // Reset first, so a failed lookup leaves no address from an earlier server. Behind a proxy
        // the peer connects to the proxy, and the real server is only recorded here.
        m_ServerAddress = NetSystemAddress::Unassigned();
        if (NetLookupHostName(host.c_str(), dotted))
            m_ServerAddress.SetBinaryAddress(dotted.c_str());
        m_ServerAddress.port = port;
        // An empty password keeps the one already stored.
        if (!password.empty())
            m_ServerPassword = password;
    }
    else if (!m_Peer.Connect(host.c_str(), port, password.data(), uint32_t(password.size())))
    {
        NetLogAlways(kLogModeError, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    NetInfo(this, "Running as client. No player ID set yet.");
    return 0;
}

bool NetworkManager::StartConnectionTest(int mode)
{
    // An address that was set earlier is kept; only an unset one gets the default host, with the
    // port it already has.
    if (m_TesterAddress.binaryAddress == 0)
        m_TesterAddress.SetBinaryAddress(kDefaultTesterHostName);
    // Replaces any running test, whose destructor shuts its peer down.
    m_ConnectionTester = std::make_unique<ConnectionTester>(m_TesterAddress);
    const bool started = m_ConnectionTester->Start(mode);
    // Read even after a failed start, so the error status is visible without waiting for an
    // update.
    m_ConnectionTestStatus = m_ConnectionTester->GetStatus();
    return started;
}

void NetworkManager::ResolveProxyAddress()
{
    ResolveServerAddressOnce(m_ProxyAddress, m_ProxyHostName.c_str(), kAlternativeProxyHostName,
                             "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
}

// Ends the session and clears what belongs to it; settings such as the proxy, the tester address
// and the minimum view ID count stay. It also runs ahead of each new session, so it must work when
// nothing is connected.
void NetworkManager::Disconnect(uint32_t timeoutMS, bool resetSecurity)
{
    m_Peer.Shutdown(timeoutMS);
    // Tested before the type is reset below, as the old type decides whether there was a session
    // to report. A peer that is neither server nor client sends no message.
    if (m_PeerType == kPeerServer || m_PeerType == kPeerClient)
        BroadcastNetworkMessage(kOnDisconnectedFromServer, kNetMessageDisconnectionNotification);
    if (resetSecurity)
        m_Peer.SetIncomingPassword(nullptr, 0);
    m_Players.clear();
    m_PeerType = kPeerDisconnected;
    m_PacketPumpEnabled = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_RPCBuffer.clear();
    m_RequestedBatchesByPlayer.clear();
    m_ServerAddress = NetSystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_WaitingForNATTarget = false;
    m_NATPingedAddresses.clear();
    m_NATTargetGUID = NetGUID();
    m_LastSendTime = -1;
    m_ScopeSlots.Clear();
    m_ReceivedClientInit = false;
    m_Refusals.clear();
    // Views outlive the session, so what they recorded about its peers is cleared to keep it from
    // being applied to the next one.
    for (NetworkViewBase* view : m_AllViews)
        view->ClearPeerState();
}

// Goes further than Disconnect and also puts back the settings a game may have changed: proxy,
// facilitator, tester and view ID minimum. The tester address returns to zero, so the next test
// fills in the default host again.
void NetworkManager::ResetNetworkState()
{
    if (s_TraceHook != nullptr)
        s_TraceHook("Network.ResetNetworkState");
    Disconnect(100, true);
    m_MinimumViewIDs = 100;
    m_NATPunchthrough = false;
    m_FacilitatorAddress = AddressZero(kFacilitatorPort);
    m_ConnectionTester.reset();
    m_TesterAddress = AddressZero(kTesterPort);
    m_ConnectionTestStatus = -1;
    m_MaximumConnections = 0;
    m_PingThread.Join(true);
    m_ProxyAddress = AddressZero(kProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::SetServerPassword(const std::string& password)
{
    // An empty password is passed as null, the same call Disconnect uses to drop the password.
    m_Peer.SetIncomingPassword(password.empty() ? nullptr : password.data(), uint32_t(password.size()));
}

void NetworkManager::SetProxy(const NetSystemAddress& address, bool use, const std::string& password)
{
    m_ProxyAddress = address;
    m_UseProxy = use;
    m_ProxyPassword = password;
}

// The queue takes a reference of its own, so the caller may release its own at any time. Records
// are pinged one by one from NetworkUpdate.
void NetworkManager::QueuePing(PingRecord* record)
{
    record->Retain();
    m_PingQueue.push_back(record);
}

// A timestamped packet carries its real ID after the first nine bytes, at index 9, so it needs at
// least ten bytes. A shorter one is reported as the timestamp message itself, and an empty packet
// as -1.
int NetworkManager::PacketMessageID(const uint8_t* data, uint32_t length)
{
    if (length == 0)
        return -1;
    if (data[0] == kNetMessageTimestamp && length > 9)
        return data[9];
    return data[0];
}

void NetworkManager::NetworkUpdate()
{
    if (s_TraceHook != nullptr)
        s_TraceHook("Network.NetworkUpdate");
    m_CurrentPacket = m_PacketPumpEnabled ? m_Peer.Receive() : nullptr;
    if (m_WaitingForNATTarget && NetGetTimeMS() - m_NATWaitStartMS > 5000)
    {
        // Cleared before the broadcast, so the failure is reported once and a new attempt begun in
        // response is not cancelled.
        m_WaitingForNATTarget = false;
        NetLogAlways(kLogModeError, "Unable to connect internally to NAT target(s), no response.");
        BroadcastNetworkMessage(kOnFailedToConnect, -5);
    }
    if (m_ConnectionTester != nullptr)
        m_ConnectionTestStatus = m_ConnectionTester->Update();
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        // The previous thread has ended but must still be joined before the object starts another.
        // This keeps it to one ping at a time.
        m_PingThread.Join();
        PingRecord* record = m_PingQueue.front();
        m_PingQueue.pop_front();
        // The queue's reference goes to the thread, which releases it.
        m_PingThread.Start(&RunPingThread, record);
    }
    for (int handled = 0; m_CurrentPacket != nullptr;)
    {
        DispatchNetworkMessage(PacketMessageID(m_CurrentPacket->data, m_CurrentPacket->length));
        m_Peer.Release(m_CurrentPacket);
        m_CurrentPacket = nullptr;
        // The limit keeps a flood of packets from holding up the frame; the rest wait for the next
        // update. The pump flag is read again because a handler may switch it off.
        if (++handled < kPacketsPerFrame && m_PacketPumpEnabled)
            m_CurrentPacket = m_Peer.Receive();
    }
    // Checked after the packets, since handling one may have shut the peer down.
    if (m_Peer.IsActive())
        SendStateUpdates();
}

void NetworkManager::SendStateUpdates()
{
    const float now = float(GetTimeManager().GetRealtimeSinceStartup());
    // At 15 sends per second the interval is about 0.067 s, so after a send at 10.0 the next comes
    // after 10.067. The starting value of -1 lets the first send through at once. Without players
    // the time is not advanced, so the first player does not wait for an interval.
    if (!(1.0f / m_Sendrate + m_LastSendTime < now) || m_Players.empty())
        return;
    for (NetworkViewBase* view : m_SynchronisedViews)
    {
        const int group = view->GetGroup();
        // The range test comes first because a shift by 32 or more is undefined. Group 3, for
        // example, tests bit value 8.
        if (group < 0 || group >= 32 || !(m_SendingGroups & (1u << group)))
            continue;
        if (IsServer())
            view->SendStateToAll();
        else if (IsClient() && view->GetOwnerAddress() == m_Peer.GetExternalAddress())
            view->SendState(m_ServerAddress, false);
    }
    m_LastSendTime = now;
}

// Handles bytes as if the peer had received them. The packet lives on the stack and borrows the
// data, so the current packet is cleared again before returning.
void NetworkManager::DispatchPacket(const uint8_t* data, uint32_t length, const NetSystemAddress& sender, const NetGUID& guid)
{
    if (length == 0)
        return;
    NetPacket packet;
    packet.data = const_cast<uint8_t*>(data);
    packet.length = length;
    packet.sender = sender;
    packet.guid = guid;
    m_CurrentPacket = &packet;
    DispatchNetworkMessage(PacketMessageID(data, length));
    m_CurrentPacket = nullptr;
}

bool NetworkManager::SendToAddress(const NetBitStream& stream, const NetSystemAddress& target)
{
    return m_Peer.Send(stream, kNetHighPriority, kNetReliableOrdered, 0, target, false);
}

int NetworkManager::GetPlayerIDForAddress(const NetSystemAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return player.playerID;
    // Also the manager's own player ID while it has none, so callers must test for it before using
    // the result as a player.
    return -1;
}

NetSystemAddress NetworkManager::GetAddressForPlayerID(int playerID) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID)
            return player.address;
    return NetSystemAddress::Unassigned();
}

// The pointer leads into the player table, so it must not be kept across a change to that table.
ConnectedPlayer* NetworkManager::FindPlayerByID(int playerID)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

ConnectedPlayer* NetworkManager::FindPlayerByAddress(const NetSystemAddress& address)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

// False for an unknown address as well as for a group outside 0 to 31. IsSendingEnabled works
// alike on the send mask but logs an unknown address.
bool NetworkManager::IsReceivingEnabled(const NetSystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return group >= 0 && group < 32 && (player.receiveGroups & (1u << group));
    return false;
}

bool NetworkManager::IsSendingEnabled(const NetSystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return group >= 0 && group < 32 && (player.sendGroups & (1u << group));
    NetInfo(this, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
    return false;
}

// Takes the lowest free slot and grows the table only when all are in use. With slots 0 and 2
// taken it returns 1; with 0, 1 and 2 taken it adds and returns 3.
int NetworkManager::AcquireScopeSlot()
{
    int slot = -1;
    for (size_t i = 0; i < m_ScopeSlots.Size(); ++i)
        if (!m_ScopeSlots.Test(i))
        {
            slot = int(i);
            break;
        }
    if (slot < 0)
    {
        slot = int(m_ScopeSlots.Size());
        m_ScopeSlots.Resize(m_ScopeSlots.Size() + 1, true);
    }
    m_ScopeSlots.Set(slot, true);
    // A reused slot still has its former player's marks in every view. They are reset so that the
    // new player counts as not having had the initial state and starts in scope.
    for (NetworkViewBase* view : m_AllViews)
    {
        view->MarkInitialStateSent(slot, false);
        view->SetPlayerScope(slot, true);
    }
    return slot;
}

// Only clears the bit. The table never shrinks here, so the slot numbers of other players stay
// valid.
void NetworkManager::ReleaseScopeSlot(int slot)
{
    if (slot >= 0 && size_t(slot) < m_ScopeSlots.Size())
        m_ScopeSlots.Set(slot, false);
}

void NetworkManager::RemovePlayer(const NetSystemAddress& address)
{
    ConnectedPlayer* player = FindPlayerByAddress(address);
    if (player == nullptr)
    {
        NetError(this, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The player stays in the table during the notification, so lookups by ID or address still
    // work, and this flag marks it as on its way out.
    player->leaving = true;
    const int playerID = player->playerID;
    BroadcastNetworkMessage(kOnPlayerDisconnected, playerID);
    // The notification may have changed the table.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (it->address == address)
        {
            ReleaseScopeSlot(it->scopeSlot);
            m_Players.erase(it);
            break;
        }
}

void NetworkManager::AddSynchronisedView(NetworkViewBase& view)
{
    // The lists hold plain pointers and own nothing, so a view must go through RemoveView before
    // it is destroyed.
    m_SynchronisedViews.push_back(&view);
    m_ViewIndexValid = false;
}

void NetworkManager::AddUnsynchronisedView(NetworkViewBase& view)
{
    m_UnsynchronisedViews.push_back(&view);
    m_ViewIndexValid = false;
}

void NetworkManager::AddToAllViews(NetworkViewBase& view)
{
    // The index covers only the two update lists, so it stays valid here.
    m_AllViews.push_back(&view);
}

void NetworkManager::RemoveView(NetworkViewBase& view)
{
    for (std::vector<NetworkViewBase*>* list : {&m_SynchronisedViews, &m_UnsynchronisedViews, &m_AllViews})
        std::erase(*list, &view);
    m_ViewIndexValid = false;
}

// The view stays in the list of all views, so it still gets scope changes and session resets, and
// its scene ID still counts as used.
void NetworkManager::RemoveFromUpdateLists(NetworkViewBase& view)
{
    std::erase(m_SynchronisedViews, &view);
    std::erase(m_UnsynchronisedViews, &view);
    m_ViewIndexValid = false;
}

void NetworkManager::RebuildViewIndex()
{
    m_ViewIndex.clear();
    for (std::vector<NetworkViewBase*>* list : {&m_SynchronisedViews, &m_UnsynchronisedViews})
        for (NetworkViewBase* view : *list)
        {
            // The ID is copied into the key, so a view whose ID changes afterwards is found under
            // the new one only after a rebuild.
            const NetworkViewID id = view->GetViewID();
            // The first in list order wins, as a walk of the lists would find it.
            m_ViewIndex.insert({{id.m_LevelPrefix, id.m_ID, id.m_Type}, view});
        }
    m_ViewIndexValid = true;
}

NetworkViewBase* NetworkManager::FindViewByID(const NetworkViewID& id)
{
    // Rebuilding here rather than at each change means that adding many views costs one rebuild,
    // at the next lookup.
    if (!m_ViewIndexValid)
        RebuildViewIndex();
    auto found = m_ViewIndex.find({id.m_LevelPrefix, id.m_ID, id.m_Type});
    if (found != m_ViewIndex.end())
        return found->second;
    NetError(this, "View ID %s not found during lookup. Strange behaviour may occur", ViewIDToText(id).c_str());
    return nullptr;
}

// Returns the ID unchanged if it is a non-zero scene ID that no other view in the update lists
// holds, and otherwise a new one. The view itself is not changed; the caller must store the
// result.
NetworkViewID NetworkManager::ValidateSceneViewID(NetworkViewBase& view, const NetworkViewID& id)
{
    bool valid = id.m_Type == NetworkViewID::kSceneType && id.m_ID != 0;
    if (valid)
    {
        // Any view with the ID other than this one makes it a duplicate.
        for (std::vector<NetworkViewBase*>* list : {&m_SynchronisedViews, &m_UnsynchronisedViews})
            for (NetworkViewBase* other : *list)
                if (other != &view && other->GetViewID() == id)
                    valid = false;
    }
    if (valid)
        return id;
    NetLogAlways(kLogModeScriptCreation, "Fixing invalid scene view ID %s", ViewIDToText(id).c_str());
    return GetUnusedSceneViewID();
}

NetworkViewID NetworkManager::GetUnusedSceneViewID() const
{
    // One above the highest scene ID in use, so gaps are not refilled: with 3 and 7 taken the
    // result is 8, and with none it is 1. IDs of other types are ignored, as the type is part of
    // the ID.
    uint32_t highest = 0;
    for (NetworkViewBase* view : m_AllViews)
    {
        const NetworkViewID id = view->GetViewID();
        if (id.m_Type == NetworkViewID::kSceneType && id.m_ID > highest)
            highest = id.m_ID;
    }
    return NetworkViewID::Scene(highest + 1);
}

// Limits the error lines to one window per second for each sender. For refusals at 5000, 5200,
// 5900 and 6100 ms, the first is logged, the next two are only counted, and the last reports those
// two before its own line.
void NetworkManager::Refuse(const NetSystemAddress& sender, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string what = VFormatString(format, args);
    va_end(args);
    const uint64_t now = NetGetTimeMS();
    // The port fills the low 16 bits and the address sits above them, so two peers behind one
    // address get separate windows.
    const uint64_t key = (uint64_t(sender.binaryAddress) << 16) | sender.port;
    // Senders are bounded by the connection limit; a long idle table is swept.
    if (m_Refusals.size() > 4096)
        std::erase_if(m_Refusals, [&](const auto& entry) { return now - entry.second.startMS >= 1000 && entry.second.suppressed == 0; });
    RefusalWindow& window = m_Refusals[key];
    // A start of 0 marks an entry just created by the lookup above, so a sender's first refusal is
    // never suppressed. That is why a clock reading of 0 is stored as 1 below.
    if (window.startMS != 0 && now - window.startMS < 1000)
    {
        ++window.suppressed;
        return;
    }
    if (window.suppressed > 0)
        NetError(this, "%d more packets from %s were refused in the last second", window.suppressed, sender.ToString().c_str());
    window.startMS = now == 0 ? 1 : now;
    window.suppressed = 0;
    NetError(this, "Refused packet from %s: %s", sender.ToString().c_str(), what.c_str());
}
