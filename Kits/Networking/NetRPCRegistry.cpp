/*
 * Encodes named remote calls into a bit stream and hands arriving ones to the handler registered
 * under their name. WriteRPCMessage and Decode mirror each other field by field, and both hold
 * names to the rule in IsUsableName. Decode treats the lengths in a packet as claims and checks
 * them before use, then runs the handler before it returns. The relay prefix is written here, but
 * Decode expects a message without it.
 */
#include "Kits/Networking/NetRPCRegistry.h"

#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetPacket.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Accepts 1 to 64 bytes, each from 0x21 to 0x7E, so spaces, control bytes and anything beyond
    // ASCII fail.
    bool IsUsableName(const char* name, size_t length)
    {
        if (length == 0 || length > NetRPCRegistry::kMaximumNameBytes)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (uint8_t(name[i]) < 0x21 || uint8_t(name[i]) > 0x7E)
                return false;
        return true;
    }
}

std::string NetLogText(const char* text, size_t length)
{
    // The limit counts input bytes, and an escaped one grows to four characters. The backslash is
    // escaped as well, so text that merely looks like an escape can be told from a real one: a
    // newline gives \x0A, a backslash \x5C.
    std::string result;
    const size_t shown = length < 64 ? length : 64;
    for (size_t i = 0; i < shown; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\\')
        {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            result += escaped;
        }
        else
            result += char(c);
    }
    if (length > shown)
        result += "...";
    return result;
}

bool NetRPCRegistry::Register(const char* name, NetRPCHandler handler)
{
    if (name == nullptr || handler == nullptr || !IsUsableName(name, strlen(name)))
        return false;
    // Registering a name again replaces its handler.
    m_Handlers[name] = handler;
    return true;
}

bool NetRPCRegistry::Decode(const uint8_t* data, uint32_t length, const NetSystemAddress& sender, std::string& error) const
{
    NetBitStream stream(data, length, false);
    const std::string from = sender.ToString();
    uint8_t id = 0;
    uint64_t stamp = 0;
    if (!stream.ReadUInt8(id))
    {
        error = "Truncated RPC from " + from;
        return false;
    }
    if (id == kNetMessageTimestamp)
    {
        if (!stream.ReadUInt64(stamp) || !stream.ReadUInt8(id))
        {
            error = "Truncated RPC from " + from;
            return false;
        }
    }
    uint8_t nameLength = 0;
    if (id != kNetMessageRPC || !stream.ReadUInt8(nameLength))
    {
        error = "Truncated RPC from " + from;
        return false;
    }
    // The one-byte count can claim up to 255, but the buffer below holds 64 and a terminator.
    if (nameLength > kMaximumNameBytes)
    {
        error = "RPC name of " + std::to_string(nameLength) + " bytes from " + from + " passes the limit of 64";
        return false;
    }
    char name[kMaximumNameBytes + 1];
    uint32_t payloadBits = 0;
    if (!stream.ReadBytes(name, nameLength) || !stream.ReadUInt32(payloadBits))
    {
        error = "Truncated RPC from " + from;
        return false;
    }
    name[nameLength] = '\0';
    // The payload starts here, on a byte boundary, because the fields before it are whole bytes. A
    // five-byte name without a stamp gives (1 + 1 + 5 + 4) * 8 = 88 bits, so the payload lies at
    // byte 11.
    const uint32_t offset = stream.GetReadOffset();
    if (payloadBits > stream.GetNumberOfUnreadBits())
    {
        error = "RPC '" + NetLogText(name, nameLength) + "' from " + from + " claims " + std::to_string(payloadBits) +
                " bits but the packet holds " + std::to_string(stream.GetNumberOfUnreadBits());
        return false;
    }
    // An unusable name is never looked up and ends in the same error as an unregistered one.
    const auto handler = IsUsableName(name, nameLength) ? m_Handlers.find(std::string(name, nameLength)) : m_Handlers.end();
    if (handler == m_Handlers.end())
    {
        error = "Unknown RPC '" + NetLogText(name, nameLength) + "' from " + from;
        return false;
    }
    NetRPCCall call{name, data + offset / 8, payloadBits, sender, stamp};
    handler->second(call);
    return true;
}

bool WriteRPCMessage(NetBitStream& stream, const char* name, const NetBitStream* payload, const uint64_t* stamp, const NetSystemAddress* relayTarget)
{
    const size_t nameLength = name != nullptr ? strlen(name) : 0;
    if (!IsUsableName(name, nameLength))
        return false;
    // Remembered so that a write failing halfway can be undone without touching what the stream
    // already held.
    const uint32_t start = stream.GetNumberOfBitsUsed();
    const uint32_t payloadBits = payload != nullptr ? payload->GetNumberOfBitsUsed() : 0;
    bool written = true;
    if (relayTarget != nullptr)
        written = stream.WriteUInt8(kNetMessageRelayToTarget) && WriteSystemAddress(*relayTarget, stream);
    if (written && stamp != nullptr)
        written = stream.WriteUInt8(kNetMessageTimestamp) && stream.WriteUInt64(*stamp);
    written = written && stream.WriteUInt8(kNetMessageRPC) && stream.WriteUInt8(uint8_t(nameLength)) &&
              stream.WriteBytes(name, nameLength) && stream.WriteUInt32(payloadBits) &&
              (payload == nullptr || stream.WriteBitsFrom(payload->GetData(), payloadBits));
    if (!written)
        stream.Truncate(start);
    return written;
}
