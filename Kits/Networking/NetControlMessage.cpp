/*
 * Packs and unpacks the control channel's fixed-layout messages and computes the keyed answer of
 * the password handshake. Parse checks the whole length against the type, then reads the fields in
 * the order Write puts them, so a layout change has to be made in LengthOf, Parse and Write
 * together. The answer depends on nothing but the password, the nonce and the two GUIDs, so two
 * sides holding the same values arrive at the same bytes.
 */
#include "Kits/Networking/NetControlMessage.h"

#include "Kits/Networking/NetBitStream.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace
{
    // Total bytes of each type with its type byte; the 6 is a system address. A hello comes to 1 +
    // 1 + 8 + 16 + 6 + 8 = 40. An unknown type gives 0, which no message that has a type byte can
    // match.
    size_t LengthOf(uint8_t type)
    {
        switch (type)
        {
        case NetControlMessage::kHello: return 1 + 1 + 8 + NetControlMessage::kNonceBytes + 6 + 8;
        case NetControlMessage::kAnswer: return 1 + 8 + NetControlMessage::kAnswerBytes + 6 + 8 + 8;
        case NetControlMessage::kAccept: return 1 + 8 + 8;
        case NetControlMessage::kRefuse: return 2;
        case NetControlMessage::kPing: return 1 + 8;
        case NetControlMessage::kPong: return 1 + 8 + 8;
        default: return 0;
        }
    }
}

bool NetControlMessage::Parse(const uint8_t* data, size_t length)
{
    // The empty check comes first because the type is read from data[0]. The exact length match is
    // why the reads below go unchecked.
    if (length == 0 || LengthOf(data[0]) != length)
        return false;
    NetBitStream stream(data, length, false);
    stream.ReadUInt8(type);
    switch (type)
    {
    case kHello:
        stream.ReadUInt8(version);
        stream.ReadUInt64(guid);
        stream.ReadBytes(nonce, sizeof(nonce));
        ReadSystemAddress(address, stream);
        stream.ReadUInt64(firstTime);
        break;
    case kAnswer:
        stream.ReadUInt64(guid);
        stream.ReadBytes(answer, sizeof(answer));
        ReadSystemAddress(address, stream);
        stream.ReadUInt64(firstTime);
        stream.ReadUInt64(secondTime);
        break;
    case kAccept:
    case kPong:
        stream.ReadUInt64(firstTime);
        stream.ReadUInt64(secondTime);
        break;
    case kRefuse:
        stream.ReadUInt8(reason);
        break;
    case kPing:
        stream.ReadUInt64(firstTime);
        break;
    }
    return true;
}

void NetControlMessage::Write(NetBitStream& stream) const
{
    stream.WriteUInt8(type);
    switch (type)
    {
    case kHello:
        stream.WriteUInt8(version);
        stream.WriteUInt64(guid);
        stream.WriteBytes(nonce, sizeof(nonce));
        WriteSystemAddress(address, stream);
        stream.WriteUInt64(firstTime);
        break;
    case kAnswer:
        stream.WriteUInt64(guid);
        stream.WriteBytes(answer, sizeof(answer));
        WriteSystemAddress(address, stream);
        stream.WriteUInt64(firstTime);
        stream.WriteUInt64(secondTime);
        break;
    case kAccept:
    case kPong:
        stream.WriteUInt64(firstTime);
        stream.WriteUInt64(secondTime);
        break;
    case kRefuse:
        stream.WriteUInt8(reason);
        break;
    case kPing:
        stream.WriteUInt64(firstTime);
        break;
    }
}

void ComputeHandshakeAnswer(const uint8_t* password, size_t passwordLength, const uint8_t* nonce, uint64_t serverGUID, uint64_t clientGUID, uint8_t* answer)
{
    // The nonce fills bytes 0 to 15, the server GUID 16 to 23 and the client GUID 24 to 31.
    uint8_t message[NetControlMessage::kNonceBytes + 16];
    memcpy(message, nonce, NetControlMessage::kNonceBytes);
    for (int i = 0; i < 8; ++i)
    {
        // The shift runs 56, 48 and so on to 0, which puts the top byte first whatever the host's
        // byte order.
        message[NetControlMessage::kNonceBytes + i] = uint8_t(serverGUID >> (56 - 8 * i));
        message[NetControlMessage::kNonceBytes + 8 + i] = uint8_t(clientGUID >> (56 - 8 * i));
    }
    // HMAC wants a key pointer even for an empty password.
    static const uint8_t kEmptyKey = 0;
    unsigned int answerLength = NetControlMessage::kAnswerBytes;
    HMAC(EVP_sha256(), passwordLength > 0 ? password : &kEmptyKey, int(passwordLength), message, sizeof(message), answer, &answerLength);
}
