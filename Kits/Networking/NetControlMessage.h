#pragma once
#include <cstddef>
#include <cstdint>

#include "Kits/Networking/NetSystemAddress.h"

class NetBitStream;

// The kit's own messages on its control channel: the handshake that proves a
// password without sending it, and the pings that keep the clock offset.
struct NetControlMessage
{
    enum Type : uint8_t
    {
        kHello = 1,     // version, server GUID, nonce, the client's address, server time
        kAnswer = 2,    // client GUID, answer, the server's address, echoed time, client time
        kAccept = 3,    // echoed time, server time
        kRefuse = 4,    // reason: 18 full, 23 password
        kPing = 5,      // sender time
        kPong = 6       // echoed time, responder time
    };
    enum { kVersion = 1, kNonceBytes = 16, kAnswerBytes = 32 };

    uint8_t type = 0;
    uint8_t version = kVersion;
    uint8_t reason = 0;
    uint64_t guid = 0;
    uint8_t nonce[kNonceBytes] = {};
    uint8_t answer[kAnswerBytes] = {};
    NetSystemAddress address;
    // The time this message echoes (or the sender's time for hello and ping), then the sender's.
    uint64_t firstTime = 0;
    uint64_t secondTime = 0;

    // False for an unknown type or a length other than the type's.
    bool Parse(const uint8_t* data, size_t length);
    void Write(NetBitStream& stream) const;
};

// The answer to a hello: HMAC-SHA-256 keyed by the password over the nonce and
// both GUIDs (big-endian), so the password itself never travels.
void ComputeHandshakeAnswer(const uint8_t* password, size_t passwordLength, const uint8_t* nonce, uint64_t serverGUID, uint64_t clientGUID, uint8_t* answer);
