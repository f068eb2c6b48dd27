#pragma once
#include <cstdint>
#include <string>

class NetBitStream;

// An IPv4 address and port. The binary address is kept as it lies in memory
// in network order; the port is a plain number.
struct NetSystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFF;
    uint16_t port = 0xFFFF;

    static NetSystemAddress Unassigned() { return NetSystemAddress(); }
    // False, and nothing changed, when the text is no dotted IPv4 address.
    bool SetBinaryAddress(const char* dottedText);
    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFF && port == 0xFFFF; }
    // "a.b.c.d" or "a.b.c.d:port".
    std::string ToString(bool withPort = true) const;

    bool operator==(const NetSystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
    bool operator!=(const NetSystemAddress& other) const { return !(*this == other); }
};

// The wire form: the complement of the address's four bytes as they lie in
// memory, then the port big-endian (6 bytes).
bool WriteSystemAddress(const NetSystemAddress& address, NetBitStream& stream);
bool ReadSystemAddress(NetSystemAddress& address, NetBitStream& stream);

// The kit's name lookup: the dotted IPv4 text of a host name.
bool NetLookupHostName(const char* hostName, std::string& dottedText);
