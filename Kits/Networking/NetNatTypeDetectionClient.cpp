/*
 * Sends a one-byte detection request, reliable and ordered, to the tester alone; false without an
 * open connection to it.
 */
#include "Kits/Networking/NetNatTypeDetectionClient.h"

namespace NetNatTypeDetectionClient
{
bool RequestDetection(NetworkPeer& peer, const NetSystemAddress& tester)
{
    const uint8_t request = kNetMessageNatTypeDetectionRequest;
    return peer.Send(&request, 1, kNetReliableOrdered, tester, false);
}
}
