#pragma once
#include <cstdint>

#include "Kits/Networking/NetSystemAddress.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Network/NetworkViewID.h"

class MonoBehaviour;
class NetBitStream;
class NetworkView;
namespace Corvid { class GameObject; }

// Calls a remote procedure on the first script of the game object that has it:
// the arguments are read from the stream by the method's declared parameters.
void InvokeRPCOnGameObject(Corvid::GameObject& gameObject, const char* name, NetBitStream& stream, const NetSystemAddress& sender,
                           uint64_t remoteTime, NetworkView* view);

enum RPCMethodSearch { kRPCMethodFound, kRPCMethodNotInScript, kRPCMethodFailed };
RPCMethodSearch FindRPCMethod(MonoBehaviour& script, const char* name, const NetworkView* view, MonoMethod*& method);

// True when the method ran without an exception; a returned enumerator runs as a coroutine.
bool UnpackAndInvokeRPC(MonoBehaviour& script, MonoMethod* method, NetBitStream& stream, const NetSystemAddress& sender,
                        const NetworkViewID& viewID, uint64_t remoteTime, const NetworkView* view);
