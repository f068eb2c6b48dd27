#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Kits/Networking/NetSystemAddress.h"

class NetBitStream;

// One arriving remote call, valid while its handler runs.
struct NetRPCCall
{
    const char* name;
    const uint8_t* payload;
    uint32_t payloadBits;
    NetSystemAddress sender;
    // The sender's stamp in this peer's clock (ms); 0 without a stamp.
    uint64_t remoteTime;
};
typedef void (*NetRPCHandler)(const NetRPCCall& call);

// Remote calls by name. The message: [27, 64-bit stamp] 11, the name's byte
// count (8 bits), the name, the payload's bit count (32 bits), the payload.
// The relay form puts 134 and the final address ahead of it.
class NetRPCRegistry
{
public:
    enum { kMaximumNameBytes = 64 };

    // False for an empty name, one longer than 64 bytes or with unprintable bytes.
    bool Register(const char* name, NetRPCHandler handler);

    // Runs the named handler, or returns false with the error text.
    bool Decode(const uint8_t* data, uint32_t length, const NetSystemAddress& sender, std::string& error) const;

private:
    std::unordered_map<std::string, NetRPCHandler> m_Handlers;
};

// Appends the call; false when the name is unusable or the stream's limit is passed.
bool WriteRPCMessage(NetBitStream& stream, const char* name, const NetBitStream* payload, const uint64_t* stamp, const NetSystemAddress* relayTarget);
// Peer-supplied text for a log line: at most 64 bytes, control bytes escaped.
std::string NetLogText(const char* text, size_t length);
