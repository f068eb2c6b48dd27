#pragma once
#include "Kits/Networking/NetworkPeer.h"

// Asks the connection tester service, over an open connection, which kind of NAT
// this host sits behind. The answer arrives as 108 and a type byte.
namespace NetNatTypeDetectionClient
{
bool RequestDetection(NetworkPeer& peer, const NetSystemAddress& tester);
}
