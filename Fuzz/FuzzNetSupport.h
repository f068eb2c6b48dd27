#pragma once
#include <cstdint>
#include <cstdlib>

#include "Kits/Networking/NetSystemAddress.h"

// What the network targets share: a failed invariant ends the run, and peers
// sit on 127.0.0.1.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline NetSystemAddress Loopback(uint16_t port)
{
    NetSystemAddress address;
    address.binaryAddress = 0x0100007F;
    address.port = port;
    return address;
}
