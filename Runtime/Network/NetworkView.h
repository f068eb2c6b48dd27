#pragma once
#include <cstdint>
#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetPacket.h"
#include "Kits/Networking/NetRPCRegistry.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BitVector.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkViewBase.h"

class NetworkManager;
class StatePacker;

// Makes its game object take part in a networked game: it carries the view ID,
// packs and sends the observed component's state when the manager's send timer
// fires, applies arriving state, and takes remote calls for its game object.
class NetworkView : public Behaviour, public NetworkViewBase
{
    CORVID_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, kClassIDNetworkView)
    CORVID_DECLARE_TRANSFER()

    enum { kSyncOff = 0, kSyncReliableDelta = 1, kSyncUnreliable = 2 };

    NetworkView(MemoryLabel label, CreationMode mode);
    ~NetworkView() override;

    // Installs the scripts' remote-call registration.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    NetworkViewID GetViewID() const override { return m_ViewID; }
    NetSystemAddress GetOwnerAddress() const override { return m_OwnerAddress; }
    int GetGroup() const override { return int(m_Group); }
    void ClearPeerState() override;
    void MarkInitialStateSent(int slot, bool sent) override;
    void SetPlayerScope(int slot, bool inScope) override;
    void SendState(const NetSystemAddress& target, bool broadcast) override;
    void SendStateToAll() override;
    void ReceiveState(NetBitStream& stream, double timeStamp, uint8_t messageID, const NetSystemAddress& sender) override;

    void AssignViewID(const NetworkViewID& id);
    bool IsPlayerInScope(int slot);
    bool WasInitialStateSent(int slot) const;
    // Packs header and state into the stream; true when some value changed.
    bool PackState(NetBitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, int32_t previousSize, uint8_t messageID);

    // The kit callback of every script remote call.
    static void ReceiveRPC(const NetRPCCall& call);

    Corvid::Component* GetObserved() const { return m_Observed.Resolve(); }
    void SetObserved(Corvid::Component* observed) { m_Observed = observed; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int mode);
    const std::vector<uint8_t>& GetLastSentState() const { return m_LastSentState; }
    const std::vector<uint8_t>& GetLastReceivedState() const { return m_LastReceivedState; }

private:
    // Packs or reads the observed component; false for none or an unsupported kind.
    bool PackObserved(StatePacker& packer, const NetworkMessageInfo& info);
    void SendToPlayers(const std::vector<int>& players, const NetBitStream& state, NetReliability reliability, bool initial);

    NetworkViewID m_ViewID;
    PPtr<Corvid::Component> m_Observed;
    NetSystemAddress m_OwnerAddress;
    uint32_t m_Group;
    int32_t m_StateSynchronization;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    BitVector m_InitialStateSent;
    BitVector m_Scope;
    bool m_InitialStateReceived;
    bool m_InAllViews;
    bool m_InUpdateList;
    // Scratch kept between sends, so a warm send allocates nothing.
    std::vector<int> m_DeltaPlayers;
    std::vector<int> m_InitialPlayers;
    std::vector<uint8_t> m_NewState;
    NetBitStream m_StateStream;
    NetBitStream m_RelayStream;
};
