// Peers' bytes as the networking kit reads them: the first byte picks the
// reader, the next six are the fake sender's address. Control messages that
// parse write back to the same bytes; a remote call runs its handler with a
// payload inside the packet or names its error; the relay form carries a
// complete call after its address; a stamp of fewer than 8 bytes never decodes.
#include "Kits/Networking/NetBitStream.h"
#include "Kits/Networking/NetControlMessage.h"
#include "Kits/Networking/NetPacket.h"
#include "Kits/Networking/NetRPCRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const uint8_t* s_End = nullptr;

void Handler(const NetRPCCall& call)
{
    Check(call.payload + (call.payloadBits + 7) / 8 <= s_End);
    Check(strlen(call.name) <= NetRPCRegistry::kMaximumNameBytes);
}

const NetRPCRegistry& Registry()
{
    static NetRPCRegistry registry;
    static bool registered = false;
    if (!registered)
    {
        registry.Register("__RPCNetworkInstantiate", Handler);
        registry.Register("__RPCReceiveViewIDBatch", Handler);
        registry.Register("Probe", Handler);
        registered = true;
    }
    return registry;
}

void DecodeCall(const uint8_t* data, size_t size, const NetSystemAddress& sender)
{
    s_End = data + size;
    std::string error;
    const bool ran = Registry().Decode(data, uint32_t(size), sender, error);
    Check(ran == error.empty());
    if (size > 0 && data[0] == kNetMessageTimestamp && size < 9)
        Check(!ran);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    NetBitStream head(data + 1, 6, false);
    NetSystemAddress sender;
    ReadSystemAddress(sender, head);
    const uint8_t* message = data + 7;
    const size_t length = size - 7;
    switch (data[0] % 3)
    {
    case 0:
    {
        NetControlMessage control;
        if (control.Parse(message, length))
        {
            NetBitStream written;
            control.Write(written);
            Check(written.GetNumberOfBytesUsed() == length && memcmp(written.GetData(), message, length) == 0);
        }
        break;
    }
    case 1:
        DecodeCall(message, length, sender);
        break;
    case 2:
    {
        NetBitStream relay(message, length, false);
        uint8_t id = 0;
        NetSystemAddress target;
        if (relay.ReadUInt8(id) && id == kNetMessageRelayToTarget && ReadSystemAddress(target, relay))
            DecodeCall(message + 7, length - 7, target);
        break;
    }
    }
    return 0;
}
