#pragma once
#include <cstdint>

#include "Runtime/Network/NetworkViewID.h"

// What a script is told about arriving state or a call: the remote time in
// seconds, the sending player and the view. Outgoing state has {-1, -1, view}.
struct NetworkMessageInfo
{
    double timeStamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};
