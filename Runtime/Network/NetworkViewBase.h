#pragma once
#include <cstdint>

#include "Kits/Networking/NetSystemAddress.h"
#include "Runtime/Network/NetworkViewID.h"

class NetBitStream;

// What the network manager needs of a network view: the views themselves
// (state packing, RPC entry) implement it.
class NetworkViewBase
{
public:
    virtual ~NetworkViewBase() = default;

    virtual NetworkViewID GetViewID() const = 0;
    // The owner's address; address 0 for a view this process does not own.
    virtual NetSystemAddress GetOwnerAddress() const = 0;
    virtual int GetGroup() const = 0;
    // After a disconnect: frees the per-player initial-state bits, owner address 0.
    virtual void ClearPeerState() = 0;
    // Marks the player slot's initial state as sent or not.
    virtual void MarkInitialStateSent(int slot, bool sent) = 0;
    // Grows the scope bits to include the slot when needed.
    virtual void SetPlayerScope(int slot, bool inScope) = 0;
    virtual void SendState(const NetSystemAddress& target, bool broadcast) = 0;
    // To every player but the owner.
    virtual void SendStateToAll() = 0;
    // timeStamp in seconds, -1 without one; messageID 127 or 128.
    virtual void ReceiveState(NetBitStream& stream, double timeStamp, uint8_t messageID, const NetSystemAddress& sender) = 0;
};
