#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Networking/NetSystemAddress.h"

struct _ENetPacket;

// The kit's message IDs: the first byte of every packet it hands out.
enum NetMessageID : uint8_t
{
    kNetMessageRPC = 11,
    kNetMessageConnectionAccepted = 14,
    kNetMessageConnectionAttemptFailed = 15,
    kNetMessageAlreadyConnected = 16,
    kNetMessageNewIncomingConnection = 17,
    kNetMessageNoFreeIncomingConnections = 18,
    kNetMessageDisconnectionNotification = 19,
    kNetMessageConnectionLost = 20,
    kNetMessageConnectionBanned = 22,
    kNetMessageInvalidPassword = 23,
    kNetMessageTimestamp = 27,
    kNetMessagePong = 28,
    kNetMessageNatTypeDetectionRequest = 107,
    kNetMessageNatTypeDetectionResult = 108,
    kNetMessageRelayToTarget = 134
};

enum NetReliability
{
    kNetUnreliableSequenced = 1,
    kNetReliable = 2,
    kNetReliableOrdered = 3
};

// Priorities are taken and have no effect: ENet sends in queue order.
enum NetPriority
{
    kNetSystemPriority = 0,
    kNetHighPriority = 1,
    kNetMediumPriority = 2,
    kNetLowPriority = 3
};

// A random 64-bit identity of a peer, chosen when it starts.
struct NetGUID
{
    uint64_t value = 0;

    std::string ToString() const { return std::to_string(value); }
    bool operator==(const NetGUID& other) const { return value == other.value; }
};

// A packet handed out by NetworkPeer::Receive; back with NetworkPeer::Release.
struct NetPacket
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    NetSystemAddress sender;
    NetGUID guid;

    // The ENet packet the data lies in, or none for events the kit makes.
    _ENetPacket* enetPacket = nullptr;
    std::vector<uint8_t> ownData;
};
