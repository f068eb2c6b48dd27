/*
 * Converts IPv4 addresses between text, memory and the wire, and resolves host names through ENet.
 * The binary address keeps its byte order throughout, copied or complemented as it lies in memory,
 * so only the port needs explicit big-endian handling.
 */
#include "Kits/Networking/NetSystemAddress.h"

#include "Kits/Networking/NetBitStream.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <cstdio>
#include <cstring>

bool NetSystemAddress::SetBinaryAddress(const char* dottedText)
{
    in_addr parsed;
    if (dottedText == nullptr || inet_pton(AF_INET, dottedText, &parsed) != 1)
        return false;
    binaryAddress = parsed.s_addr;
    return true;
}

std::string NetSystemAddress::ToString(bool withPort) const
{
    in_addr address;
    address.s_addr = binaryAddress;
    // The 8 extra bytes take a colon, up to five digits and the terminator.
    char text[INET_ADDRSTRLEN + 8];
    inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN);
    if (withPort)
        snprintf(text + strlen(text), 8, ":%u", unsigned(port));
    return text;
}

bool WriteSystemAddress(const NetSystemAddress& address, NetBitStream& stream)
{
    const uint32_t complement = ~address.binaryAddress;
    uint8_t bytes[6];
    memcpy(bytes, &complement, 4);
    bytes[4] = uint8_t(address.port >> 8);
    bytes[5] = uint8_t(address.port);
    return stream.WriteBytes(bytes, sizeof(bytes));
}

bool ReadSystemAddress(NetSystemAddress& address, NetBitStream& stream)
{
    uint8_t bytes[6];
    // The address is left unchanged when the stream runs short.
    if (!stream.ReadBytes(bytes, sizeof(bytes)))
        return false;
    uint32_t complement;
    memcpy(&complement, bytes, 4);
    address.binaryAddress = ~complement;
    address.port = uint16_t((bytes[4] << 8) | bytes[5]);
    return true;
}

bool NetLookupHostName(const char* hostName, std::string& dottedText)
{
    ENetAddress address;
    char text[INET_ADDRSTRLEN];
    if (hostName == nullptr || enet_address_set_host(&address, hostName) != 0 || enet_address_get_host_ip(&address, text, sizeof(text)) != 0)
        return false;
    dottedText = text;
    return true;
}
