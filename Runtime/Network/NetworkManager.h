#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetworkPeer.h"
#include "Runtime/BaseClasses/BitVector.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkViewBase.h"
#include "Runtime/Network/ViewIDBatchAllocator.h"
#include "Runtime/Threads/Thread.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
class ConnectionTester;
class PingRecord;

// The 128-bit identity of an asset, as stored: four 32-bit words.
struct AssetGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator<(const AssetGUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        return false;
    }
    bool operator==(const AssetGUID& other) const { return !(*this < other) && !(other < *this); }

    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// One connected player as the server (or, for the server itself, a client) sees it.
struct ConnectedPlayer
{
    int32_t playerID = -1;
    int32_t scopeSlot = 0;
    NetSystemAddress address;
    uint32_t receiveGroups = 0xFFFFFFFF;
    uint32_t sendGroups = 0xFFFFFFFF;
    bool leaving = false;
    bool relayed = false;
    std::string guidText;
};

// One RPC the server keeps for players who join later.
struct BufferedRpcEntry
{
    std::string name;
    NetworkViewID viewID;
    int32_t ownerPlayerID = -1;
    int32_t group = 0;
    NetBitStream payload;
};

// Engine message IDs on top of the kit's.
enum NetworkEngineMessage : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgStateInitial = 128,
    kMsgClientInit = 129,
    kMsgRemoveRPCs = 130,
    kMsgRequestClientInit = 131,
    kMsgRequestClientInitViaProxy = 132,
    kMsgRelayToServer = 133,
    kMsgRelayToTarget = 134,
    kMsgRelayedFromClient = 135,
    kMsgProxyServerInit = 136,
    kMsgConnectionTestRequest = 253
};

// The engine's one network peer and everything on it: the role, the player
// table, the view lists, the view ID batches and the per-frame packet pump.
class NetworkManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, kClassIDNetworkManager)
    CORVID_DECLARE_TRANSFER()

    enum { kPeerDisconnected = 0, kPeerServer = 1, kPeerClient = 2 };
    enum { kProtocolVersion = 1 };
    // Packets handled in one frame; the rest wait in the kit.
    enum { kPacketsPerFrame = 4096 };

    NetworkManager(MemoryLabel label, CreationMode mode);
    ~NetworkManager() override;

    void WakeUp(int mode) override;
    bool SkipsCollectorTraversal() const override { return true; }
    void ResetNetworkState() override;
    void NetworkUpdate() override;

    // Sees the update, the quit hook and the destruction (player tests trace their order).
    typedef void (*TraceHook)(const char* event);
    static void SetTraceHook(TraceHook hook) { s_TraceHook = hook; }

    // Starts serving (own player ID 0) or connecting; false when the peer refuses.
    // An empty bind address listens on every local address.
    bool InitializeServer(uint32_t connections, uint16_t port, const std::string& password, const char* bindAddress = "");
    bool Connect(const std::string& host, uint16_t port, const std::string& password);
    void Disconnect(uint32_t timeoutMS, bool resetSecurity);
    // A NAT-assisted connect: the target's internal addresses are pinged, and the
    // first pong the target sends from one of them connects there. Five seconds without one fail
    // with -5.
    bool ConnectToNATTarget(const NetGUID& target, const std::vector<NetSystemAddress>& internalAddresses, const std::string& password);
    bool IsWaitingForNATTarget() const { return m_WaitingForNATTarget; }
    // The client's connect on the running peer, through the proxy when it is in
    // use: 0, -2 (the proxy connect failed) or -3 (the direct connect failed).
    int ConnectToServer(const std::string& host, uint16_t port, const std::string& password);
    void ResolveProxyAddress();

    // Starts a connection test against the tester address (127.0.0.1 while unset):
    // mode 1 asks the NAT type, another positive mode whether the tester can
    // connect back. One tester at a time; a new start replaces a running test.
    bool StartConnectionTest(int mode);
    int GetConnectionTestStatus() const { return m_ConnectionTestStatus; }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    void SetTesterAddress(const NetSystemAddress& address) { m_TesterAddress = address; }
    NetSystemAddress GetTesterAddress() const { return m_TesterAddress; }

    bool IsServer() const { return m_PeerType == kPeerServer; }
    bool IsClient() const { return m_PeerType == kPeerClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    NetworkPeer& GetPeer() { return m_Peer; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    uint32_t GetSendingGroups() const { return m_SendingGroups; }
    float GetLastSendTime() const { return m_LastSendTime; }
    int GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    void SetMinimumViewIDs(int count) { m_MinimumViewIDs = count; }
    ViewIDBatchAllocator& GetViewIDAllocator() { return m_Allocator; }
    NetSystemAddress GetServerAddress() const { return m_ServerAddress; }

    bool RegisterRPC(const char* name, NetRPCHandler handler) { return m_Peer.RegisterRPC(name, handler); }
    // The engine RPC names, in the order they were registered.
    const std::vector<std::string>& GetRegisteredRPCNames() const { return m_RegisteredRPCs; }
    NetSystemAddress GetExternalAddress() const { return m_Peer.GetExternalAddress(); }
    uint16_t GetExternalPort() const { return m_Peer.IsActive() ? m_Peer.GetPort() : 0; }
    void SetServerPassword(const std::string& password);
    bool IsPasswordProtected() const { return m_Peer.GetIncomingPasswordLength() != 0; }

    int GetPlayerCount() const { return int(m_Players.size()); }
    const std::vector<ConnectedPlayer>& GetPlayers() const { return m_Players; }
    int GetPlayerIDForAddress(const NetSystemAddress& address) const;
    NetSystemAddress GetAddressForPlayerID(int playerID) const;
    ConnectedPlayer* FindPlayerByID(int playerID);
    ConnectedPlayer* FindPlayerByAddress(const NetSystemAddress& address);
    bool IsReceivingEnabled(const NetSystemAddress& address, int group) const;
    bool IsSendingEnabled(const NetSystemAddress& address, int group) const;
    int GetViewIDOwner(const NetworkViewID& id) const { return m_Allocator.FindBatchOwner(id); }
    bool IsMyViewID(const NetworkViewID& id) const { return GetViewIDOwner(id) == m_PlayerID; }

    // The view links itself into the lists and leaves them with RemoveView; a
    // view whose ID changes says so with ViewIDChanged.
    void AddSynchronisedView(NetworkViewBase& view);
    void AddUnsynchronisedView(NetworkViewBase& view);
    void AddToAllViews(NetworkViewBase& view);
    void RemoveView(NetworkViewBase& view);
    // A view leaving the update lists stays among all views.
    void RemoveFromUpdateLists(NetworkViewBase& view);
    void ViewIDChanged() { m_ViewIndexValid = false; }
    NetworkViewBase* FindViewByID(const NetworkViewID& id);
    NetworkViewID ValidateSceneViewID(NetworkViewBase& view, const NetworkViewID& id);
    NetworkViewID GetUnusedSceneViewID() const;
    const BitVector& GetScopeSlots() const { return m_ScopeSlots; }

    // RPC routing. A server relays a received call by its mode (target 1 or 2
    // to the other players, the buffer bit into the buffer for later joiners).
    enum { kRPCTargetServer = 0, kRPCTargetOthers = 1, kRPCTargetAll = 2, kRPCTargetPlayer = 3, kRPCBuffered = 4 };
    // Bounds on what one player may leave in the buffer and how many batches it may ask for.
    enum { kMaximumBufferedRPCsPerPlayer = 1024, kMaximumBufferedBytesPerPlayer = 1 << 20, kMaximumBatchesPerPlayer = 64 };
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, uint64_t timeStamp, const NetSystemAddress& sender,
                  const NetBitStream& payload);
    void BroadcastRPC(const char* name, const NetBitStream& payload, const NetSystemAddress& excluded, const uint64_t* timeStamp, uint32_t group);
    void RelayRPCToPlayer(const char* name, const NetBitStream& payload, int playerID);
    // False when the owner's share of the buffer is used up.
    bool AddBufferedRPC(const char* name, int ownerPlayerID, const NetworkViewID& viewID, uint32_t group, const NetBitStream& payload);
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    void SendBufferedRPCs(const NetSystemAddress& target);
    size_t GetBufferedRPCCount() const { return m_RPCBuffer.size(); }

    // The sending side, native: a script call on a view (arguments already in
    // their wire encodings), a network instantiation of a prefab asset, a
    // network destroy, a batch request.
    bool SendRPC(const NetworkViewID& viewID, const char* name, int mode, int targetPlayer, const NetBitStream& arguments);
    bool SendInstantiate(const AssetGUID& asset, uint8_t componentIndex, const Vector3f& position, const Quaternionf& rotation,
                         const std::vector<NetworkViewID>& viewIDs, int32_t group);
    bool SendDestroy(const NetworkViewID& viewID);
    bool RequestViewIDBatch();

    // Logs a refused packet, at most one line a second per sender.
    void Refuse(const NetSystemAddress& sender, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A client takes the engine's calls only from the server (or the proxy in use).
    bool IsFromServer(const NetSystemAddress& sender) const;

    // The engine RPC handlers (the kit calls them by name).
    static void HandleInstantiateRPC(const NetRPCCall& call);
    static void HandleReceiveViewIDBatchRPC(const NetRPCCall& call);
    static void HandleRequestViewIDBatchRPC(const NetRPCCall& call);
    static void HandleDestroyRPC(const NetRPCCall& call);

    void QueuePing(PingRecord* record);
    bool IsPingThreadRunning() const { return m_PingThread.IsRunning(); }

    // The proxy the server and clients use (off by default).
    void SetProxy(const NetSystemAddress& address, bool use, const std::string& password);
    bool UsesProxy() const { return m_UseProxy; }
    NetSystemAddress GetProxyAddress() const { return m_ProxyAddress; }
    // Resolved into the proxy address while that is 0.
    void SetProxyHostName(const std::string& name) { m_ProxyHostName = name; }

    // The dispatch of one packet as if the update received it (tests, fuzzing).
    void DispatchPacket(const uint8_t* data, uint32_t length, const NetSystemAddress& sender, const NetGUID& guid);
    // The message ID the update dispatches a packet by.
    static int PacketMessageID(const uint8_t* data, uint32_t length);

    std::map<AssetGUID, PPtr<Corvid::GameObject>> m_AssetToPrefab;
    const std::map<InstanceID, AssetGUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }

private:
    void DispatchNetworkMessage(int messageID);
    void HandleConnectionAccepted();
    void HandlePong();
    void HandleLostConnection(int messageID);
    void HandleRelayedMessage();
    void HandleClientInitRequest(const NetSystemAddress& relayedAddress);
    void HandleClientInit();
    void HandleStateUpdate(const NetSystemAddress& sender);
    void HandleRemoveRPCsCommand();
    void LoadCurrentPacket(uint32_t skipBytes);
    void RemovePlayer(const NetSystemAddress& address);
    int AcquireScopeSlot();
    void ReleaseScopeSlot(int slot);
    void RebuildViewIndex();
    void SendStateUpdates();
    bool SendToAddress(const NetBitStream& stream, const NetSystemAddress& target);
    // One kit call to a player, through the proxy for a relayed one.
    bool CallRPCOnPlayer(const ConnectedPlayer& player, const char* name, const NetBitStream& payload, const uint64_t* timeStamp);
    bool CallRPCOnServer(const char* name, const NetBitStream& payload);
    void InstantiateLocally(NetBitStream& payload, const NetSystemAddress& sender, uint64_t timeStamp);
    uint32_t GetViewGroup(const NetworkViewID& viewID);

    static TraceHook s_TraceHook;

    struct RefusalWindow
    {
        uint64_t startMS = 0;
        int suppressed = 0;
    };

    bool m_PacketPumpEnabled;
    float m_Sendrate;
    float m_LastSendTime;
    int m_PeerType;
    int m_PlayerID;
    int m_HighestPlayerID;
    int m_MinimumViewIDs;
    NetworkPeer m_Peer;
    NetPacket* m_CurrentPacket;
    int m_LevelPrefix;
    NetBitStream m_Stream;
    NetSystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<BufferedRpcEntry> m_RPCBuffer;
    // Batches each player asked for beyond its first ones.
    std::map<int, int> m_RequestedBatchesByPlayer;
    std::vector<NetworkViewBase*> m_SynchronisedViews;
    std::vector<NetworkViewBase*> m_UnsynchronisedViews;
    std::vector<NetworkViewBase*> m_AllViews;
    std::vector<ConnectedPlayer> m_Players;
    int m_DebugLevel;
    ViewIDBatchAllocator m_Allocator;
    uint32_t m_SendingGroups;
    bool m_NATPunchthrough;
    NetSystemAddress m_FacilitatorAddress;
    bool m_WaitingForNATTarget;
    uint64_t m_NATWaitStartMS;
    NetGUID m_NATTargetGUID;
    // Only a pong from one of these ends the wait.
    std::vector<NetSystemAddress> m_NATPingedAddresses;
    BitVector m_ScopeSlots;
    int m_ConnectionTestStatus;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    NetSystemAddress m_TesterAddress;
    uint32_t m_MaximumConnections;
    Thread m_PingThread;
    std::deque<PingRecord*> m_PingQueue;
    NetSystemAddress m_ProxyAddress;
    bool m_UseProxy;
    std::string m_ProxyPassword;
    std::string m_ProxyHostName;
    uint16_t m_RelayPort;
    std::map<InstanceID, AssetGUID> m_PrefabToAsset;
    std::vector<std::string> m_RegisteredRPCs;
    // The client's server init arrives once per connection.
    bool m_ReceivedClientInit;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, NetworkViewBase*> m_ViewIndex;
    bool m_ViewIndexValid;
    std::unordered_map<uint64_t, RefusalWindow> m_Refusals;
};

// The manager in its slot; null when the data has none.
NetworkManager* GetNetworkManagerPtr();

// The network log: errors at every debug level, info from level 1, detail from 2.
void NetError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetErrorLookup(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetDetail(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Written at every level: errors and plain log lines.
void NetLogAlways(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
