/*
 * Sends, relays, stores and receives remote procedure calls, and builds network instantiation,
 * network destroy and view ID batches on top of them. A client's calls go to the server, directly
 * or through the proxy; the server passes them on to the connected players and may store them in
 * m_RPCBuffer for replay by SendBufferedRPCs. Instantiate and destroy act locally first and then
 * travel, so relays leave the sender out. The Handle methods check the sender and the payload
 * before they change any state. Both ends must write and read payload fields in the same order.
 */
#include "Runtime/Network/NetworkManager.h"

#include <cstring>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TempRemapTable.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
const char* const kInstantiateRPC = "__RPCNetworkInstantiate";
const char* const kReceiveBatchRPC = "__RPCReceiveViewIDBatch";
const char* const kRequestBatchRPC = "__RPCRequestViewIDBatch";
const char* const kDestroyRPC = "__RPCNetworkDestroy";
// IDs one instantiation may carry.
const uint32_t kMaximumInstantiateViewIDs = 256;
// The smallest form of a view ID on the wire.
const uint32_t kSmallestViewIDBits = 16;

// Copies the call's bits into a separate stream, so a handler can read and rewind it without
// touching the call. The length is taken in bits because a payload need not end on a byte
// boundary.
NetBitStream PayloadOf(const NetRPCCall& call)
{
    NetBitStream stream;
    stream.WriteBitsFrom(call.payload, call.payloadBits);
    return stream;
}

// An instantiation as it travels: the payload's fields in order.
struct InstantiateMessage
{
    int32_t group = 0;
    AssetGUID asset;
    // 255 means the prefab's game object itself; any other value is the index of the component to
    // clone.
    uint8_t componentIndex = 255;
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    std::vector<NetworkViewID> viewIDs;
};

// The order of the fields here is the wire format and must stay in step with ReadInstantiate. The
// ID count goes ahead of the IDs so that the reader knows how many follow.
void WriteInstantiate(const InstantiateMessage& message, NetBitStream& stream)
{
    StatePacker packer(stream, nullptr, nullptr, 0, false);
    // The packer's calls serve both reading and writing and take variables they can fill in, so a
    // const message has to be copied first.
    InstantiateMessage copy = message;
    packer.PackInt(copy.group);
    for (uint32_t& word : copy.asset.data)
        packer.PackInt(word);
    packer.PackByte(copy.componentIndex);
    packer.PackVector3(copy.position, 0.0f);
    packer.PackQuaternion(copy.rotation, 0.0f);
    uint32_t count = uint32_t(copy.viewIDs.size());
    packer.PackInt(count);
    for (NetworkViewID& id : copy.viewIDs)
        packer.PackViewID(id);
}

// False for a truncated payload or a count the payload cannot hold.
bool ReadInstantiate(NetBitStream& stream, InstantiateMessage& message)
{
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    packer.PackInt(message.group);
    for (uint32_t& word : message.asset.data)
        packer.PackInt(word);
    packer.PackByte(message.componentIndex);
    packer.PackVector3(message.position, 0.0f);
    packer.PackQuaternion(message.rotation, 0.0f);
    uint32_t count = 0;
    packer.PackInt(count);
    // The count comes from the network, so it is checked before the resize below allocates for it.
    // Each ID takes at least 16 bits: a count of 3 needs 48 unread bits, and with 40 left the
    // message is refused.
    if (!packer.IsOk() || count > kMaximumInstantiateViewIDs || uint64_t(count) * kSmallestViewIDBits > stream.GetNumberOfUnreadBits())
        return false;
    message.viewIDs.resize(count);
    for (NetworkViewID& id : message.viewIDs)
        packer.PackViewID(id);
    // The size check used the smallest ID form, so longer IDs can still run past the end; the
    // packer's state after the last one decides.
    return packer.IsOk();
}

// Hands the IDs to the views depth first: a game object's views in component
// order, then its children. Answers the IDs left over, or -1 when some view got none.
int AssignViewIDsDepthFirst(Transform& transform, const std::vector<NetworkViewID>& ids, size_t& next)
{
    Corvid::GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Corvid::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != kClassIDNetworkView)
            continue;
        // The IDs ran out before the views did. The -1 travels up through the recursion and stops
        // the walk, so views further on keep the IDs they had.
        if (next == ids.size())
            return -1;
        // next is shared by the whole recursion, so a child carries on where its parent's
        // components stopped. The pairing depends only on hierarchy order, so the sender's list
        // must follow that same order.
        static_cast<NetworkView*>(component)->AssignViewID(ids[next++]);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            if (AssignViewIDsDepthFirst(*child, ids, next) < 0)
                return -1;
    // With 4 IDs and 3 views this gives 1 at the root; with 2 IDs and 3 views the third view gives
    // -1. Only 0 means an exact match.
    return int(ids.size() - next);
}

// Walks the clone in the same order as the ID assignment and calls each script's
// network-instantiate method, if it has one. Run it after the views have their IDs and the objects
// are awake, since script code may use both.
void SendNetworkInstantiateDepthFirst(Transform& transform, const NetSystemAddress& sender, uint64_t timeStamp)
{
    Corvid::GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Corvid::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || component->GetClassID() != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour& script = *static_cast<MonoBehaviour*>(component);
        // A component without a script instance has nothing to invoke. It is reported and skipped,
        // and the rest of the hierarchy is still told.
        if (script.GetInstance() == nullptr)
        {
            NetError(&gameObject, "Network instantiated object, %s, has a missing script component attached", gameObject.GetName());
            continue;
        }
        if (MonoMethod* method = script.GetCachedMethod(kSlotNetworkInstantiate))
        {
            // The method gets no arguments from the wire, so an empty stream is passed; sender and
            // time stamp still reach the unpacking code.
            NetBitStream empty;
            UnpackAndInvokeRPC(script, method, empty, sender, NetworkViewID(), timeStamp, nullptr);
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            SendNetworkInstantiateDepthFirst(*child, sender, timeStamp);
}
}

// A relayed player is reached through the proxy: the packet goes to the proxy's address and the
// player's own address is passed along as the final recipient. Sends to players go through here so
// that callers need not tell the two cases apart.
bool NetworkManager::CallRPCOnPlayer(const ConnectedPlayer& player, const char* name, const NetBitStream& payload, const uint64_t* timeStamp)
{
    if (player.relayed)
        return m_Peer.CallRPC(name, &payload, kNetReliableOrdered, m_ProxyAddress, false, timeStamp, &player.address);
    return m_Peer.CallRPC(name, &payload, kNetReliableOrdered, player.address, false, timeStamp);
}

// Stamps the call with the current peer time. The address chosen here is the one IsFromServer
// expects answers to come from.
bool NetworkManager::CallRPCOnServer(const char* name, const NetBitStream& payload)
{
    const uint64_t now = m_Peer.GetTime();
    return m_Peer.CallRPC(name, &payload, kNetReliableOrdered, m_UseProxy ? m_ProxyAddress : m_ServerAddress, false, &now);
}

// Server side of a call that a client sent: forwards it to the other players and stores it if
// asked. The low two bits of mode are the target and kRPCBuffered is a separate flag, so a mode of
// 6 has target 2. On a client it only logs.
void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, uint64_t timeStamp, const NetSystemAddress& sender,
                              const NetBitStream& payload)
{
    NetDetail(this, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    if (!IsServer())
        return;
    const int target = mode & 3;
    // A time stamp of 0 stands for none and becomes a null pointer. The sender is excluded for
    // both targets, so it does not get its own call back.
    if (target == kRPCTargetOthers || target == kRPCTargetAll)
        BroadcastRPC(name, payload, sender, timeStamp != 0 ? &timeStamp : nullptr, group);
    if ((mode & kRPCBuffered) != 0)
        AddBufferedRPC(name, GetPlayerIDForAddress(sender), viewID, group, payload);
}

// Sends to each player that is not excluded, not leaving and has sending enabled for the group. A
// failed send is logged and the loop goes on, so one bad connection does not hold up the others.
// Callers with nobody to leave out pass Unassigned.
void NetworkManager::BroadcastRPC(const char* name, const NetBitStream& payload, const NetSystemAddress& excluded, const uint64_t* timeStamp, uint32_t group)
{
    for (const ConnectedPlayer& player : m_Players)
    {
        if (player.address == excluded || !IsSendingEnabled(player.address, int(group)) || player.leaving)
            continue;
        if (!CallRPCOnPlayer(player, name, payload, timeStamp))
            NetError(this, player.relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name);
    }
}

// Delivers to one player by ID, stamped with the server's current time rather than the time of the
// original call.
void NetworkManager::RelayRPCToPlayer(const char* name, const NetBitStream& payload, int playerID)
{
    const ConnectedPlayer* player = FindPlayerByID(playerID);
    if (player == nullptr)
    {
        NetError(this, "Couldn't relay RPC call '%s' because the player %d is not connected", name, playerID);
        return;
    }
    const uint64_t now = m_Peer.GetTime();
    if (player->relayed)
        NetDetail(this, "Server sending proxied relay specific target RPC '%s' to %s", name, player->address.ToString().c_str());
    if (!CallRPCOnPlayer(*player, name, payload, &now))
        NetError(this, "Couldn't relay RPC call '%s'", name);
}

// Appends a call to the replay buffer and answers false when the owner's share is used up. Shares
// are counted per owner by scanning the buffer, so one player filling its share does not block
// another.
bool NetworkManager::AddBufferedRPC(const char* name, int ownerPlayerID, const NetworkViewID& viewID, uint32_t group, const NetBitStream& payload)
{
    size_t entries = 0, bytes = 0;
    for (const BufferedRpcEntry& entry : m_RPCBuffer)
        if (entry.ownerPlayerID == ownerPlayerID)
        {
            ++entries;
            bytes += entry.payload.GetNumberOfBytesUsed();
        }
    // The byte limit includes the new payload, so a call that fills the share exactly is still
    // accepted. Only payload bytes count, not the name.
    if (entries >= kMaximumBufferedRPCsPerPlayer || bytes + payload.GetNumberOfBytesUsed() > kMaximumBufferedBytesPerPlayer)
    {
        NetError(this, "RPC '%s' from player %d was not buffered: the player's share of the RPC buffer is full", name, ownerPlayerID);
        return false;
    }
    BufferedRpcEntry entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.ownerPlayerID = ownerPlayerID;
    entry.group = int32_t(group);
    entry.payload.SetData(payload.GetData(), payload.GetNumberOfBytesUsed());
    // Appending keeps the order of arrival, which the replay relies on: an instantiation has to
    // reach a new player before calls on the views it creates.
    m_RPCBuffer.push_back(std::move(entry));
    NetInfo(this, "Added RPC '%s' to buffer.", name);
    return true;
}

// A client only sends the request to the server, as it does not hold the buffer to clean;
// otherwise the matching entries are erased here. Group, view and player must all match for an
// entry to go.
void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        m_Stream.Reset();
        m_Stream.WriteUInt8(kMsgRemoveRPCs);
        m_Stream.WriteInt32(playerID);
        WriteViewID(viewID, m_Stream);
        m_Stream.WriteUInt32(groupMask);
        if (SendToAddress(m_Stream, m_ServerAddress))
            NetInfo(this, "Sent remove RPCs player command to server");
        else
            NetError(this, "Failed to send remove RPCs command to network");
        return;
    }
    // A default view ID is a wildcard for every view, just as a playerID of -1 is for every
    // player.
    const bool anyView = viewID == NetworkViewID();
    int removed = 0;
    std::erase_if(m_RPCBuffer, [&](const BufferedRpcEntry& entry) {
        // The range test comes before the shift because shifting a 32-bit value by a negative
        // amount or by 32 or more is undefined. A mask of 5 has bits 0 and 2 set and so selects
        // groups 0 and 2; entries outside 0 to 31 are never removed here.
        const bool matches = entry.group >= 0 && entry.group < 32 && (groupMask & (1u << entry.group)) && (anyView || entry.viewID == viewID) &&
                             (playerID == -1 || entry.ownerPlayerID == playerID);
        if (matches)
        {
            NetInfo(this, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(), ViewIDToText(entry.viewID).c_str(),
                    entry.ownerPlayerID, entry.group);
            ++removed;
        }
        return matches;
    });
    NetInfo(this, "%d RPC function were removed with RemoveRPC", removed);
}

// Replays the buffer to one address, oldest entry first. Entries carry no time of their own, so
// all are stamped with the time of the replay.
void NetworkManager::SendBufferedRPCs(const NetSystemAddress& target)
{
    const uint64_t now = m_Peer.GetTime();
    // The target may not be in the player list yet, so a temporary record with just its address
    // stands in. For a listed player the real record is used, because it knows whether to go
    // through the proxy.
    ConnectedPlayer direct;
    direct.address = target;
    const ConnectedPlayer* player = FindPlayerByAddress(target);
    if (player == nullptr)
        player = &direct;
    for (const BufferedRpcEntry& entry : m_RPCBuffer)
        if (!CallRPCOnPlayer(*player, entry.name.c_str(), entry.payload, &now))
            NetError(this, player->relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

// Puts the routing header in front of the arguments: view ID, three mode bits and, for a single
// player, a relay bit with the player ID if that bit is set. The receiver must read them in this
// order. Answers false when the peer is neither client nor server, or when a client's send fails.
bool NetworkManager::SendRPC(const NetworkViewID& viewID, const char* name, int mode, int targetPlayer, const NetBitStream& arguments)
{
    const int target = mode & 3;
    NetBitStream payload;
    WriteViewID(viewID, payload);
    // Three bits keep the two target bits and the one above them; higher bits of mode are dropped.
    payload.WriteBitsMSB(uint64_t(mode & 7), 3);
    if (target == kRPCTargetPlayer)
    {
        // A client asks the server to pass the call on; the server sends it straight.
        payload.WriteBit(IsClient());
        if (IsClient())
            payload.WriteInt32(targetPlayer);
    }
    // Copied by bit count, as the header leaves the stream off a byte boundary and the arguments
    // may end off one too.
    payload.WriteBitsFrom(arguments.GetData(), arguments.GetNumberOfBitsUsed());
    if (IsClient())
        return CallRPCOnServer(name, payload);
    if (!IsServer())
        return false;
    // On the server, a call aimed at the server itself matches neither branch: nothing is sent,
    // and the method still answers true.
    if (target == kRPCTargetPlayer)
        RelayRPCToPlayer(name, payload, targetPlayer);
    else if (target != kRPCTargetServer)
    {
        const uint64_t now = m_Peer.GetTime();
        BroadcastRPC(name, payload, NetSystemAddress::Unassigned(), &now, GetViewGroup(viewID));
    }
    if ((mode & kRPCBuffered) != 0 && target != kRPCTargetServer)
        AddBufferedRPC(name, m_PlayerID, viewID, GetViewGroup(viewID), payload);
    return true;
}

// An unknown view counts as group 0, so a call on it is still sent and filtered under that group.
uint32_t NetworkManager::GetViewGroup(const NetworkViewID& viewID)
{
    NetworkViewBase* view = FindViewByID(viewID);
    return view != nullptr ? uint32_t(view->GetGroup()) : 0;
}

// Creates the objects here first and then tells the others. The result covers only the sending: a
// failed local instantiation is logged, and the message still goes out.
bool NetworkManager::SendInstantiate(const AssetGUID& asset, uint8_t componentIndex, const Vector3f& position, const Quaternionf& rotation,
                                     const std::vector<NetworkViewID>& viewIDs, int32_t group)
{
    if (!IsServer() && !IsClient())
        return false;
    InstantiateMessage message;
    message.group = group;
    message.asset = asset;
    message.componentIndex = componentIndex;
    message.position = position;
    message.rotation = rotation;
    message.viewIDs = viewIDs;
    NetBitStream payload;
    WriteInstantiate(message, payload);
    // The local run reads from a copy, so the read offset of the payload that is sent stays at the
    // start.
    NetBitStream local;
    local.SetData(payload.GetData(), payload.GetNumberOfBytesUsed());
    const uint64_t now = m_Peer.GetTime();
    // Runs through the same decoding path as a received message, with this peer's external address
    // as the sender. The relay on the server leaves the sender out, so the objects are not created
    // twice.
    InstantiateLocally(local, GetExternalAddress(), now);
    if (IsClient())
        return CallRPCOnServer(kInstantiateRPC, payload);
    BroadcastRPC(kInstantiateRPC, payload, NetSystemAddress::Unassigned(), &now, uint32_t(group));
    // Stored so that players who join later also get the object. It is filed under the default
    // view ID, so RemoveRPCs with a specific view does not match it.
    AddBufferedRPC(kInstantiateRPC, m_PlayerID, NetworkViewID(), uint32_t(group), payload);
    return true;
}

// Destroys the local object, if the view is found, and then sends the view ID. The ID goes into
// the payload first, and the message is sent even when there is nothing to destroy here.
bool NetworkManager::SendDestroy(const NetworkViewID& viewID)
{
    if (!IsServer() && !IsClient())
        return false;
    NetBitStream payload;
    WriteViewID(viewID, payload);
    uint32_t group = 0;
    if (NetworkView* view = dynamic_cast<NetworkView*>(FindViewByID(viewID)))
    {
        // The group must be read before the destroy, which takes the view along with its game
        // object.
        group = uint32_t(view->GetGroup());
        DestroyObjectImmediate(&view->GetGameObject(), false);
    }
    if (IsClient())
        return CallRPCOnServer(kDestroyRPC, payload);
    BroadcastRPC(kDestroyRPC, payload, NetSystemAddress::Unassigned(), nullptr, group);
    return true;
}

// Asks the server for another batch of view IDs. The answer arrives later in
// HandleReceiveViewIDBatchRPC.
bool NetworkManager::RequestViewIDBatch()
{
    if (!IsClient())
        return false;
    NetBitStream empty;
    if (!CallRPCOnServer(kRequestBatchRPC, empty))
        return false;
    // Counted only after a successful send, so the number tracks requests still waiting for an
    // answer; the receiving handler takes one off again.
    m_Allocator.SetRequestedBatches(m_Allocator.GetRequestedBatches() + 1);
    return true;
}

// With a proxy in use, the server's packets arrive from the proxy's address, so that is the one
// compared.
bool NetworkManager::IsFromServer(const NetSystemAddress& sender) const
{
    return sender == (m_UseProxy ? m_ProxyAddress : m_ServerAddress);
}

// Runs on clients and on the server. A client accepts the message only from its server; the server
// checks who owns each ID, creates the objects, then relays and stores the call. The checks come
// first, so a refused message creates nothing and reaches no one else.
void NetworkManager::HandleInstantiateRPC(const NetRPCCall& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (manager->IsClient() && !manager->IsFromServer(call.sender))
    {
        manager->Refuse(call.sender, "a network instantiation from a peer that is not the server");
        return;
    }
    NetBitStream payload = PayloadOf(call);
    InstantiateMessage message;
    if (!ReadInstantiate(payload, message))
    {
        manager->Refuse(call.sender, "a network instantiation with a truncated payload or more view IDs than it holds");
        return;
    }
    // Returning here also skips the relay: when the server has the group disabled for this sender,
    // the other players do not get the object either.
    if (!manager->IsReceivingEnabled(call.sender, message.group))
    {
        NetInfo(manager, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    if (manager->IsServer())
    {
        // A player hands out only IDs of its own batches.
        const int player = manager->GetPlayerIDForAddress(call.sender);
        for (const NetworkViewID& id : message.viewIDs)
            if (id.m_Type != NetworkViewID::kAllocatedType || manager->GetViewIDOwner(id) != player || player < 0)
            {
                manager->Refuse(call.sender, "a network instantiation with view %s, which player %d does not own", ViewIDToText(id).c_str(), player);
                return;
            }
    }
    // ReadInstantiate above left the offset behind the last ID, and InstantiateLocally decodes the
    // same stream from the start.
    payload.SetReadOffset(0);
    manager->InstantiateLocally(payload, call.sender, call.remoteTime);
    payload.SetReadOffset(0);
    // Has an effect on the server only, since RelayRPC returns early elsewhere. The original
    // remote time is passed on, so receivers see when the caller acted.
    manager->RelayRPC(call.name, kRPCTargetAll | kRPCBuffered, NetworkViewID(), uint32_t(message.group), call.remoteTime, call.sender, payload);
}

// Clones the prefab, gives the views their IDs, wakes the objects and then notifies the scripts,
// in that order. Anything that fails before the clone is made ends the method with nothing
// created.
void NetworkManager::InstantiateLocally(NetBitStream& payload, const NetSystemAddress& sender, uint64_t timeStamp)
{
    InstantiateMessage message;
    if (!ReadInstantiate(payload, message))
        return;
    const auto found = m_AssetToPrefab.find(message.asset);
    if (found == m_AssetToPrefab.end())
    {
        NetError(this, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return;
    }
    // The asset may be known and still not resolve to a game object, hence a second check with its
    // own message.
    Corvid::GameObject* prefab = found->second.Resolve();
    if (prefab == nullptr)
    {
        NetError(this, "Network.Instantiate sent component but found asset is not a prefab.");
        return;
    }
    Object* source = prefab;
    if (message.componentIndex != 255)
    {
        if (message.componentIndex >= prefab->CountComponents())
        {
            NetError(this, "Network.Instantiate component index is out of bounds.");
            return;
        }
        source = prefab->GetComponentAtIndex(message.componentIndex);
    }
    TempRemapTable table;
    Object* clone = CloneObject(*source, message.position, message.rotation, table);
    Corvid::GameObject* cloneObject = DynamicCastGameObject(clone);
    // The clone has the type of its source. When a component was cloned, the hierarchy is reached
    // through the game object it belongs to.
    if (cloneObject == nullptr)
        if (Corvid::Component* component = DynamicCastComponent(clone))
            cloneObject = component->GetGameObjectPtr();
    Transform* root = cloneObject != nullptr ? cloneObject->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        size_t next = 0;
        // Both leftover IDs and too few IDs are reported here, but the clone is kept and still
        // gets woken.
        if (AssignViewIDsDepthFirst(*root, message.viewIDs, next) != 0)
            NetError(this, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    }
    // Must follow the ID assignment, so that code running on awake already sees the final view
    // IDs. The table holds the objects CloneObject made.
    AwakeClonedObjects(table);
    if (root != nullptr)
        SendNetworkInstantiateDepthFirst(*root, sender, timeStamp);
}

// The view ID is read before the sender is checked because the server's ownership check needs it.
// A view that cannot be found is logged, and the server still forwards the call, under group 0.
void NetworkManager::HandleDestroyRPC(const NetRPCCall& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    NetBitStream payload = PayloadOf(call);
    NetworkViewID viewID;
    if (!ReadViewID(viewID, payload))
    {
        manager->Refuse(call.sender, "a network destroy without its view ID");
        return;
    }
    if (manager->IsClient() && !manager->IsFromServer(call.sender))
    {
        manager->Refuse(call.sender, "a network destroy from a peer that is not the server");
        return;
    }
    if (manager->IsServer() && manager->GetViewIDOwner(viewID) != manager->GetPlayerIDForAddress(call.sender))
    {
        manager->Refuse(call.sender, "a network destroy of view %s, which %s does not own", ViewIDToText(viewID).c_str(), call.sender.ToString().c_str());
        return;
    }
    NetDetail(manager, "Network destroying view ID '%s'", ViewIDToText(viewID).c_str());
    uint32_t group = 0;
    if (NetworkView* view = dynamic_cast<NetworkView*>(manager->FindViewByID(viewID)))
    {
        group = uint32_t(view->GetGroup());
        DestroyObjectImmediate(&view->GetGameObject(), false);
    }
    else
        NetError(manager, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.", ViewIDToText(viewID).c_str());
    // The caller already destroyed its copy in SendDestroy, so it is left out.
    if (manager->IsServer())
        manager->BroadcastRPC(call.name, payload, call.sender, nullptr, group);
}

// Server side of RequestViewIDBatch: reserves a batch for the calling player and sends back its
// index. The limit per player keeps one player from using up the batches.
void NetworkManager::HandleRequestViewIDBatchRPC(const NetRPCCall& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (!manager->IsServer())
    {
        manager->Refuse(call.sender, "a view ID batch request on a peer that is not a server");
        return;
    }
    ConnectedPlayer* player = manager->FindPlayerByAddress(call.sender);
    if (player == nullptr)
    {
        NetError(manager, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Indexing the map creates an entry of 0 on a player's first request. The reference lets the
    // increment below update the stored count.
    int& requested = manager->m_RequestedBatchesByPlayer[player->playerID];
    if (requested >= kMaximumBatchesPerPlayer)
    {
        manager->Refuse(call.sender, "a view ID batch request from player %d, which already asked for %d", player->playerID, requested);
        return;
    }
    const int32_t batch = manager->m_Allocator.AssignBatchTo(player->playerID);
    if (batch < 0)
    {
        NetError(manager, "No view ID batches left for player %d", player->playerID);
        return;
    }
    // Raised once the batch is assigned and before it is sent, so a batch whose send fails still
    // counts against the player. A request that finds no batch left does not.
    ++requested;
    NetBitStream answer;
    answer.WriteInt32(batch);
    if (manager->CallRPCOnPlayer(*player, kReceiveBatchRPC, answer, nullptr))
        NetDetail(manager, "Sent batch %d of size %d to %d\n", batch, int(manager->m_Allocator.GetBatchSize()), player->playerID);
    else
        NetError(manager, "Failed to send RPC batch to client!");
}

// Client side of the exchange: accepts a batch index from the server and adds it to the allocator.
void NetworkManager::HandleReceiveViewIDBatchRPC(const NetRPCCall& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (!manager->IsClient())
    {
        manager->Refuse(call.sender, "a view ID batch on a peer that is not a client");
        return;
    }
    NetBitStream payload = PayloadOf(call);
    int32_t batch = -1;
    // The order matters: the index is valid only after the read succeeds, and the cast to unsigned
    // needs the negative test before it. AddReceivedBatch comes last because it changes the
    // allocator, which must not happen for a message from another peer.
    if (!payload.ReadInt32(batch) || !manager->IsFromServer(call.sender) || batch < 0 || !manager->m_Allocator.AddReceivedBatch(uint32_t(batch)))
    {
        NetError(manager, "Failed receiving RPC batch index");
        return;
    }
    // Balances the increment in RequestViewIDBatch. A rejected answer returns earlier and leaves
    // the request counted as waiting.
    manager->m_Allocator.SetRequestedBatches(manager->m_Allocator.GetRequestedBatches() - 1);
}
