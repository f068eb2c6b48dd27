// Remote calls as the engine takes them. The first byte picks the role (server
// with two players, or client of a server), the sender and the call: a script
// call on a view (its header, target and relay; the view's game object has no
// script, so no managed call is made), or one of the engine's instantiate,
// destroy and batch calls. The rest is the call's payload. Whatever it holds,
// the buffer and the batches stay within each player's share.
#include "FuzzNetSupport.h"
#include "FuzzNetworkManager.h"
#include "Kits/Networking/NetBitStream.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
const NetSystemAddress kSenders[] = {Loopback(43000), Loopback(43001), Loopback(43002)};

NetworkManager& Manager()
{
    static NetworkManager* manager =
        CreateFuzzNetworkManager({{kClassIDTransform, &Transform::RegisterClass}, {kClassIDNetworkView, &NetworkView::RegisterClass}});
    return *manager;
}

// A view on an inactive game object (so no pass runs it) with the ID.
void MakeView(const NetworkViewID& id)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->AttachComponent(*static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    NetworkView* view = static_cast<NetworkView*>(CreateObjectOfClass(kClassIDNetworkView, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->AttachComponent(*view);
    view->WakeUp(kWakeUpCreatedByCode);
    view->JoinUpdateManager();
    view->AssignViewID(id);
}

void Deliver(NetworkManager& manager, const NetBitStream& stream, const NetSystemAddress& sender)
{
    manager.DispatchPacket(stream.GetData(), stream.GetNumberOfBytesUsed(), sender, NetGUID());
}

const NetRPCHandler kEngineHandlers[] = {&NetworkManager::HandleInstantiateRPC, &NetworkManager::HandleDestroyRPC,
                                         &NetworkManager::HandleRequestViewIDBatchRPC, &NetworkManager::HandleReceiveViewIDBatchRPC};
const char* const kEngineNames[] = {"__RPCNetworkInstantiate", "__RPCNetworkDestroy", "__RPCRequestViewIDBatch", "__RPCReceiveViewIDBatch"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager& manager = Manager();
    const bool server = (data[0] & 1) == 0;
    const NetSystemAddress& sender = kSenders[(data[0] >> 1) % 3];
    const int call = (data[0] >> 3) % 5;
    manager.Disconnect(0, true);
    if (server)
    {
        Check(manager.InitializeServer(4, 0, "", "127.0.0.1"));
        NetBitStream request;
        request.WriteUInt8(kMsgRequestClientInit);
        request.WriteInt32(1);
        Deliver(manager, request, kSenders[1]);
        Deliver(manager, request, kSenders[2]);
        Check(manager.GetPlayerCount() == 2);
    }
    else
    {
        NetBitStream accepted;
        accepted.WriteUInt8(kNetMessageConnectionAccepted);
        Deliver(manager, accepted, kSenders[0]);
        NetBitStream init;
        init.WriteUInt8(kMsgClientInit);
        for (int32_t value : {1, 0, 1, 50, 2, 1, 2})
            init.WriteInt32(value);
        Deliver(manager, init, kSenders[0]);
        Check(manager.IsClient());
    }
    static bool viewsMade = false;
    if (!viewsMade)
    {
        MakeView(NetworkViewID::Scene(1));
        MakeView(NetworkViewID::Allocated(5));
        viewsMade = true;
    }
    const uint32_t bits = uint32_t(size - 1) * 8;
    if (call < 4)
    {
        NetRPCCall rpc{kEngineNames[call], data + 1, bits, sender, 0};
        kEngineHandlers[call](rpc);
    }
    else
    {
        NetRPCCall rpc{"Hit", data + 1, bits, sender, 0};
        NetworkView::ReceiveRPC(rpc);
    }
    Check(manager.GetBufferedRPCCount() <= 2 * NetworkManager::kMaximumBufferedRPCsPerPlayer + 1);
    Check(manager.GetPlayerCount() <= 2);
    return 0;
}
