/*
 * Sends the observed component's state to other players, applies arriving state to it, and routes
 * script remote calls to the game object that a view ID names. A view registers with the manager
 * in WakeUp and enters one of two update lists in JoinUpdateManager. SendState sorts the players
 * by whether they have had an initial state, and each group gets one stream from PackState, sent
 * by SendToPlayers. Sending and receiving share PackObserved, where the packer sets the direction.
 * In delta mode the last sent and last received states are the baselines, replaced by swapping
 * with a scratch buffer.
 */
#include "Runtime/Network/NetworkView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Kits/Networking/NetClock.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/ObservedStatePacking.h"
#include "Runtime/Network/ScriptStatePacking.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(NetworkView)
CORVID_IMPLEMENT_TRANSFER(NetworkView)

namespace
{
const uint8_t kMsgTimestamp = 27;

// Each script call name is registered with the same callback; ReceiveRPC tells them apart by the
// name in the call. Without a manager the registration is dropped.
void RegisterScriptRPC(const char* name)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPC(name, &NetworkView::ReceiveRPC);
}
}

void NetworkView::InitializeClass()
{
    MonoScript::SetRPCRegistrationHook(&RegisterScriptRPC);
}

NetworkView::NetworkView(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode), m_Group(0), m_StateSynchronization(kSyncReliableDelta), m_InitialStateReceived(false), m_InAllViews(false),
      m_InUpdateList(false)
{
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveView(*this);
}

// The group, owner address, baselines and per-player bits are left out: they belong to the running
// session, not to the stored object.
template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 0x10);
}

void NetworkView::WakeUp(int mode)
{
    Super::WakeUp(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // WakeUp can run more than once, so the flag keeps the view from being added twice. It stays
    // false when there was no manager, which lets a later WakeUp register the view.
    if (!m_InAllViews)
    {
        manager->AddToAllViews(*this);
        m_InAllViews = true;
    }
    // A scene view's ID takes the current level prefix when it is loaded. The manager is told
    // afterwards, since the ID has changed while the view is already registered.
    if ((mode & kWakeUpLoadedBit) != 0 && m_ViewID.m_Type == NetworkViewID::kSceneType)
    {
        m_ViewID.SetLevelPrefix(uint32_t(manager->GetLevelPrefix()));
        manager->ViewIDChanged();
    }
}

// Falls back to the object's own Transform, but keeps an observed component that still resolves.
void NetworkView::ResetToDefaults()
{
    if (m_Observed.Resolve() == nullptr && GetGameObjectPtr() != nullptr)
        m_Observed = GetGameObject().QueryComponent<Transform>();
}

void NetworkView::JoinUpdateManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (m_StateSynchronization != kSyncOff)
        manager->AddSynchronisedView(*this);
    else
        manager->AddUnsynchronisedView(*this);
    m_InUpdateList = true;
}

void NetworkView::LeaveUpdateManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveFromUpdateLists(*this);
    m_InUpdateList = false;
}

// The new mode must be stored before rejoining, because JoinUpdateManager reads it to choose the
// list. A view outside the lists just keeps the mode for its next join.
void NetworkView::SetStateSynchronization(int mode)
{
    m_StateSynchronization = mode;
    // The mode picks the update list.
    if (m_InUpdateList)
    {
        LeaveUpdateManager();
        JoinUpdateManager();
    }
}

// With the bits gone, each player counts as new and gets a full state on the next send instead of
// a delta.
void NetworkView::ClearPeerState()
{
    m_InitialStateSent.Clear();
    m_OwnerAddress.binaryAddress = 0;
}

// Works out the owner's address along with the ID. An ID of this process gets the external
// address, a server looks up the owning player's address, and a client holding another's view is
// left with 0. Without a manager just the ID is stored.
void NetworkView::AssignViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        m_ViewID = id;
        return;
    }
    NetDetail(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", ViewIDToText(m_ViewID).c_str(), ViewIDToText(id).c_str());
    m_OwnerAddress = NetSystemAddress();
    m_OwnerAddress.binaryAddress = 0;
    if (manager->IsMyViewID(id))
        m_OwnerAddress = manager->GetExternalAddress();
    else if (manager->IsServer())
        m_OwnerAddress = manager->GetAddressForPlayerID(manager->GetViewIDOwner(id));
    // An unassigned address is turned into 0 as well, so that a missing owner has one form.
    if (m_OwnerAddress.IsUnassigned())
        m_OwnerAddress.binaryAddress = 0;
    m_Scope.Resize(manager->GetScopeSlots().Size(), true);
    m_ViewID = id;
    manager->ViewIDChanged();
}

void NetworkView::SetPlayerScope(int slot, bool inScope)
{
    if (slot < 0)
        return;
    const char* state = inScope ? "in" : "out of";
    if (size_t(slot) < m_Scope.Size())
    {
        m_Scope.Set(size_t(slot), inScope);
        NetInfo(this, "Scope index %d is now %s scope for %s", slot, state, ViewIDToText(m_ViewID).c_str());
        return;
    }
    m_Scope.Resize(size_t(slot) + 1, false);
    m_Scope.Set(size_t(slot), inScope);
    NetInfo(this, "New scope index %d is now %s scope for %s", slot, state, ViewIDToText(m_ViewID).c_str());
}

// Not a pure query: a slot beyond the stored bits is recorded as in scope, so a new player
// receives state until told otherwise. A negative slot is never in scope.
bool NetworkView::IsPlayerInScope(int slot)
{
    if (slot < 0)
        return false;
    if (size_t(slot) >= m_Scope.Size())
    {
        SetPlayerScope(slot, true);
        return true;
    }
    return m_Scope.Test(size_t(slot));
}

void NetworkView::MarkInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    if (size_t(slot) < m_InitialStateSent.Size())
    {
        m_InitialStateSent.Set(size_t(slot), sent);
        NetInfo(this, "Initial state being sent to index %d", slot);
        return;
    }
    // A slot beyond the stored bits already reads as not sent, so there is nothing to clear and no
    // reason to grow.
    if (!sent)
        return;
    m_InitialStateSent.Resize(size_t(slot) + 1, false);
    m_InitialStateSent.Set(size_t(slot), true);
}

bool NetworkView::WasInitialStateSent(int slot) const
{
    return slot >= 0 && size_t(slot) < m_InitialStateSent.Size() && m_InitialStateSent.Test(size_t(slot));
}

// When broadcasting, the address passed is the one to leave out, here the owner's.
void NetworkView::SendStateToAll()
{
    SendState(m_OwnerAddress, true);
}

// Packs at most twice however many players there are. If players 0 and 1 have had their initial
// state and player 2 has not, the lists are {0, 1} and {2}; player 2 gets a full state now and
// joins the first list on the next call.
void NetworkView::SendState(const NetSystemAddress& target, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    const std::vector<ConnectedPlayer>& players = manager->GetPlayers();
    m_DeltaPlayers.clear();
    m_InitialPlayers.clear();
    for (size_t i = 0; i < players.size(); ++i)
    {
        const ConnectedPlayer& player = players[i];
        const bool addressed = broadcast ? player.address != target : player.address == target;
        // A client skips both the address and the group test; the scope test below still applies
        // to it.
        const bool passes = (addressed && manager->IsSendingEnabled(player.address, int(m_Group))) || manager->IsClient();
        if (!passes || !IsPlayerInScope(player.scopeSlot))
            continue;
        if (WasInitialStateSent(player.scopeSlot))
            m_DeltaPlayers.push_back(int(i));
        else
        {
            m_InitialPlayers.push_back(int(i));
            // Set ahead of the send itself; SendToPlayers takes the mark back if the send fails.
            MarkInitialStateSent(player.scopeSlot, true);
        }
    }
    const bool delta = m_StateSynchronization == kSyncReliableDelta;
    const char* broadcastText = broadcast ? "on" : "off";
    // The delta group has to go first. Packing the initial state replaces the shared baseline with
    // the current state, and a delta taken after that would miss the changes these players still
    // need.
    if (!m_DeltaPlayers.empty())
    {
        m_NewState.clear();
        // When PackState reports no change, nothing is sent and the baseline stays as it was.
        // Outside delta mode it gets no baseline, so the message does not depend on earlier ones.
        if (PackState(m_StateStream, delta ? &m_NewState : nullptr, delta ? m_LastSentState.data() : nullptr,
                      delta ? int32_t(m_LastSentState.size()) : 0, kMsgStateUpdate))
        {
            // Each delta builds on the one before, so it needs reliable, ordered delivery. States
            // packed without a baseline can be lost, as the next one stands alone.
            SendToPlayers(m_DeltaPlayers, m_StateStream, delta ? kNetReliableOrdered : kNetUnreliableSequenced, false);
            NetDetail(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText, ViewIDToText(m_ViewID).c_str());
            m_LastSentState.swap(m_NewState);
        }
    }
    if (!m_InitialPlayers.empty())
    {
        m_NewState.clear();
        // Packed without a baseline and sent whatever the result, because in delta mode a receiver
        // ignores updates until an initial state has arrived.
        PackState(m_StateStream, delta ? &m_NewState : nullptr, nullptr, 0, kMsgStateInitial);
        SendToPlayers(m_InitialPlayers, m_StateStream, kNetReliableOrdered, true);
        NetDetail(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText, ViewIDToText(m_ViewID).c_str());
        m_LastSentState.swap(m_NewState);
    }
}

// The indices are positions in the manager's player list, so they hold only while that list is
// unchanged, as within one SendState call. The manager is not checked here because SendState has
// already done so.
void NetworkView::SendToPlayers(const std::vector<int>& indices, const NetBitStream& state, NetReliability reliability, bool initial)
{
    NetworkManager& manager = *GetNetworkManagerPtr();
    const std::vector<ConnectedPlayer>& players = manager.GetPlayers();
    for (int index : indices)
    {
        const ConnectedPlayer& player = players[size_t(index)];
        bool sent;
        if (player.relayed)
        {
            // The message is wrapped for the proxy: relay byte, final address, then the untouched
            // state bytes. A separate stream is used because the state stream still has to serve
            // the remaining players.
            m_RelayStream.Reset();
            m_RelayStream.WriteUInt8(kMsgRelayToTarget);
            WriteSystemAddress(player.address, m_RelayStream);
            m_RelayStream.WriteBytes(state.GetData(), state.GetNumberOfBytesUsed());
            sent = manager.GetPeer().Send(m_RelayStream, kNetHighPriority, reliability, 0, manager.GetProxyAddress(), false);
            if (!sent)
                NetError(this, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
            NetDetail(this, initial ? "Sending initial state relay message through proxy, destination is %s" : "Sending state update relay message through proxy, destination is %s",
                      player.address.ToString().c_str());
        }
        else
        {
            sent = manager.GetPeer().Send(state, kNetHighPriority, reliability, 0, player.address, false);
            if (!sent)
                NetError(this, initial ? "Failed to send initial update" : "Failed to send state update");
        }
        // A player that missed this state gets a full one next, never a delta against it.
        if (!sent)
            MarkInitialStateSent(player.scopeSlot, false);
    }
}

// Writes an optional relay byte, the timestamp byte, the 64-bit time in milliseconds, the message
// ID, the view ID and then the state. Without the relay byte the view ID thus starts after 1 + 8 +
// 1 = 10 bytes. A null previous state means a full one.
bool NetworkView::PackState(NetBitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, int32_t previousSize, uint8_t messageID)
{
    stream.Reset();
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && manager->UsesProxy() && manager->IsClient())
        stream.WriteUInt8(kMsgRelayToServer);
    stream.WriteUInt8(kMsgTimestamp);
    stream.WriteUInt64(NetGetTimeMS());
    stream.WriteUInt8(messageID);
    WriteViewID(m_ViewID, stream);
    StatePacker packer(stream, newState, previous, previousSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    return PackObserved(packer, info);
}

// Each cast relies on the class test just before it, so a new kind needs its own test ahead of the
// error branch.
bool NetworkView::PackObserved(StatePacker& packer, const NetworkMessageInfo& info)
{
    Corvid::Component* observed = m_Observed.Resolve();
    if (observed == nullptr)
        return false;
    // Transforms first: the common case, and never a body.
    if (observed->GetClassID() == kClassIDTransform)
        return PackTransformState(*static_cast<Transform*>(observed), packer);
    if (IsClassDerivedFrom(*observed, kClassIDRigidbody))
        return PackRigidbodyState(*static_cast<Rigidbody*>(observed), packer);
    if (IsClassDerivedFrom(*observed, kClassIDTransform))
        return PackTransformState(*static_cast<Transform*>(observed), packer);
    if (IsClassDerivedFrom(*observed, kClassIDAnimation))
        return PackAnimationState(*static_cast<Animation*>(observed), packer);
    if (IsClassDerivedFrom(*observed, kClassIDMonoBehaviour))
        return PackScriptState(*static_cast<MonoBehaviour*>(observed), packer, info);
    if (!packer.IsReading())
        NetError(this, "Network View synchronization of  %s is not supported. Pack the state manually from a script.", GetName());
    else
        NetError(this, "Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
    // ReceiveState ignores the returned value and asks the packer, so an unsupported kind has to
    // be rejected there as well.
    packer.Reject();
    return false;
}

void NetworkView::ReceiveState(NetBitStream& stream, double timeStamp, uint8_t messageID, const NetSystemAddress& sender)
{
    const bool initial = messageID == kMsgStateInitial;
    // A delta cannot be read without a baseline. In the other modes each state is complete, so an
    // update is accepted even if no initial state came first.
    if (!initial && !m_InitialStateReceived && m_StateSynchronization == kSyncReliableDelta)
    {
        NetError(this, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n", ViewIDToText(m_ViewID).c_str());
        return;
    }
    if (m_Observed.Resolve() == nullptr)
    {
        NetLogAlways(kLogModeScriptCreation, "Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    // An initial state starts from an empty baseline.
    const bool delta = m_StateSynchronization == kSyncReliableDelta;
    m_NewState.clear();
    StatePacker packer(stream, delta ? &m_NewState : nullptr, delta && !initial ? m_LastReceivedState.data() : nullptr,
                       delta && !initial ? int32_t(m_LastReceivedState.size()) : 0, true);
    NetworkMessageInfo info;
    info.timeStamp = timeStamp;
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a manager the sender is reported as -1.
    info.sender = manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1;
    info.viewID = m_ViewID;
    PackObserved(packer, info);
    // A state that failed to read is dropped whole; the baseline stays.
    if (!packer.IsOk())
        return;
    if (initial)
        m_InitialStateReceived = true;
    NetDetail(this, "Received state update for view ID %s\n", ViewIDToText(m_ViewID).c_str());
    // Reached only after a good read. The swap makes the new state the baseline for the next delta
    // and keeps the old buffer as scratch.
    m_LastReceivedState.swap(m_NewState);
}

// Static, since the target view is known only once its ID has been read. The payload holds the
// view ID, three mode bits, for a player target one more bit and perhaps a player ID, and then the
// arguments. The checks run in that order, and a call that fails one is neither relayed nor
// invoked.
void NetworkView::ReceiveRPC(const NetRPCCall& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    NetBitStream stream;
    stream.WriteBitsFrom(call.payload, call.payloadBits);
    NetworkViewID viewID;
    uint64_t mode = 0;
    if (!ReadViewID(viewID, stream) || !stream.ReadBitsMSB(mode, 3))
    {
        manager->Refuse(call.sender, "RPC '%s' without its view ID and mode", NetLogText(call.name, strlen(call.name)).c_str());
        return;
    }
    // The low two bits are the target: mode 6, binary 110, gives 2. The full mode is kept for the
    // buffered test and for relaying.
    const int target = int(mode & 3);
    NetDetail(manager, "Received RPC '%s'- mode %d - sender %s", call.name, target, call.sender.ToString().c_str());
    if (manager->IsClient() && !manager->IsFromServer(call.sender))
    {
        manager->Refuse(call.sender, "RPC '%s' from a peer that is not the server", call.name);
        return;
    }
    const int senderPlayer = manager->GetPlayerIDForAddress(call.sender);
    // On a server, only a view's owner may have its calls passed on or kept.
    const bool ownsView = manager->GetViewIDOwner(viewID) == senderPlayer && senderPlayer >= 0;
    // A player that does not own the view can still call the server itself, as long as the call is
    // not buffered.
    if (manager->IsServer() && (target != NetworkManager::kRPCTargetServer || (mode & NetworkManager::kRPCBuffered) != 0) && !ownsView)
    {
        NetError(manager, "RPC '%s' from player %d refused: view '%s' is not its own", call.name, senderPlayer, ViewIDToText(viewID).c_str());
        return;
    }
    if (target == NetworkManager::kRPCTargetPlayer)
    {
        bool relay = false;
        if (!stream.ReadBit(relay))
        {
            manager->Refuse(call.sender, "RPC '%s' without its target bit", call.name);
            return;
        }
        // A set bit means that a player ID follows and that the call is for someone else, which
        // only a server may pass on.
        if (relay)
        {
            int32_t targetPlayer = 0;
            if (!manager->IsServer() || !stream.ReadInt32(targetPlayer))
            {
                manager->Refuse(call.sender, "RPC '%s' with a target player for a peer that does not relay", call.name);
                return;
            }
            NetDetail(manager, "Relay RPC to specifc target - player ID %s", std::to_string(targetPlayer).c_str());
            NetBitStream relayed;
            WriteViewID(viewID, relayed);
            relayed.WriteBitsMSB(mode, 3);
            // The cleared bit tells the receiving peer that the call is meant for it, so it does
            // not try to relay again.
            relayed.WriteBit(false);
            NetBitStream rest;
            rest.WriteBitsFrom(call.payload, call.payloadBits);
            // Starts the copy behind the player ID, so just the arguments follow the new header.
            rest.SetReadOffset(stream.GetReadOffset());
            while (rest.GetNumberOfUnreadBits() > 0)
            {
                // The arguments need not end on a byte boundary, so they are copied in pieces of
                // up to 32 bits: 70 unread bits go as 32, 32 and 6.
                const uint32_t bits = std::min<uint32_t>(rest.GetNumberOfUnreadBits(), 32);
                uint64_t value = 0;
                rest.ReadBitsMSB(value, bits);
                relayed.WriteBitsMSB(value, bits);
            }
            manager->RelayRPCToPlayer(call.name, relayed, targetPlayer);
            return;
        }
    }
    NetworkView* view = dynamic_cast<NetworkView*>(manager->FindViewByID(viewID));
    if (view == nullptr)
    {
        NetError(manager, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", call.name, ViewIDToText(viewID).c_str());
        return;
    }
    if (!manager->IsReceivingEnabled(call.sender, view->GetGroup()))
    {
        NetInfo(view, "RPC %s is ignored since the group of the network view is disabled.", call.name);
        return;
    }
    // RelayRPC gets a fresh copy of the whole payload, view ID and mode included, because the
    // first stream has been read up to the arguments.
    NetBitStream payload;
    payload.WriteBitsFrom(call.payload, call.payloadBits);
    manager->RelayRPC(call.name, int(mode), viewID, uint32_t(view->GetGroup()), call.remoteTime, call.sender, payload);
    // Runs after the relay, so whatever the script does to the view cannot affect what was passed
    // on. The stream now stands at the first argument.
    InvokeRPCOnGameObject(view->GetGameObject(), call.name, stream, call.sender, call.remoteTime, view);
}
