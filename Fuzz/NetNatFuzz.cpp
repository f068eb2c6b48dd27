// What NAT helpers send, as the manager and its connection tester take it. The
// first byte picks the sender (the pinged NAT target, a stranger, the tester);
// the rest is one packet, given to the manager while it waits for the NAT
// target and to a connection tester, always as the target's GUID. A pong ends
// the wait only from the pinged target, and the tester's status stays one of its known values.
#include "FuzzNetSupport.h"
#include "FuzzNetworkManager.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstdint>
#include <vector>

namespace
{
const NetSystemAddress kTarget = Loopback(42000);
const NetSystemAddress kStranger = Loopback(42001);
const NetSystemAddress kTester = Loopback(42020);
const NetSystemAddress kSenders[] = {kTarget, kStranger, kTester};

NetworkManager& Manager()
{
    static NetworkManager* manager = [] {
        NetworkManager* made = CreateFuzzNetworkManager();
        made->SetTesterAddress(kTester);
        return made;
    }();
    return *manager;
}

bool IsKnownStatus(int status)
{
    for (int known : {-2, -1, 2, 3, 5, 6, 7, 8})
        if (status == known)
            return true;
    return false;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    NetworkManager& manager = Manager();
    const NetSystemAddress& sender = kSenders[data[0] % 3];
    const uint8_t* packet = data + 1;
    const uint32_t length = uint32_t(size - 1);

    NetGUID target;
    target.value = 7;
    Check(manager.ConnectToNATTarget(target, {kTarget}, "secret"));
    manager.DispatchPacket(packet, length, sender, target);
    const bool pongFromTarget = NetworkManager::PacketMessageID(packet, length) == kNetMessagePong && sender == kTarget;
    Check(manager.IsWaitingForNATTarget() != pongFromTarget);
    manager.Disconnect(0, true);

    // The tester's peer is not started: a run takes no socket and no shut-down wait.
    ConnectionTester tester(kTester);
    tester.DispatchPacket(packet, length, sender);
    Check(IsKnownStatus(tester.GetStatus()));
    Check(sender == kTester || tester.GetStatus() == -1);
    return 0;
}
