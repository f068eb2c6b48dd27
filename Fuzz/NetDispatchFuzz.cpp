// Peers' packets as the network manager dispatches them. The first byte picks
// the role (server, client, server behind the proxy) and the sender (the
// server, two clients, the proxy); the rest is one packet. Before it the
// role's usual history runs: on a server two clients joined, on a client the
// server's init arrived. Whatever the packet, the views hear only state in
// bounds and the player table stays small.
#include "FuzzNetSupport.h"
#include "FuzzNetworkManager.h"
#include "Kits/Networking/NetBitStream.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// The order matters, as the code below uses fixed indices: 0 is the server, 1 and 2 the clients, 3
// the proxy.
const NetSystemAddress kSenders[] = {Loopback(42000), Loopback(42001), Loopback(42002), Loopback(42010)};

// Stands in for a real view and checks what the manager passes to it. Apart from the slot and
// state checks, its overrides do nothing or return fixed answers.
class FuzzView : public NetworkViewBase
{
public:
    explicit FuzzView(NetworkViewID id) : m_ID(id) {}
    NetworkViewID GetViewID() const override { return m_ID; }
    NetSystemAddress GetOwnerAddress() const override { return Loopback(0); }
    int GetGroup() const override { return 0; }
    void ClearPeerState() override {}
    void MarkInitialStateSent(int, bool) override {}
    void SetPlayerScope(int slot, bool) override { Check(slot >= 0 && slot < 64); }
    void SendState(const NetSystemAddress&, bool) override {}
    void SendStateToAll() override {}
    void ReceiveState(NetBitStream& stream, double, uint8_t messageID, const NetSystemAddress&) override
    {
        Check(messageID == 127 || messageID == 128);
        // Drains the state 32 bits at a time. The loop ends because a read fails once fewer than
        // 32 bits are left.
        uint32_t value;
        while (stream.ReadUInt32(value))
            ;
    }

private:
    NetworkViewID m_ID;
};

NetworkManager& Manager()
{
    // Built on the first input and shared by all later ones. The views are static as well, so they
    // stay alive as long as the manager they are added to.
    static NetworkManager* manager = [] {
        NetworkManager* made = CreateFuzzNetworkManager();
        static FuzzView scene(NetworkViewID::Scene(3)), allocated(NetworkViewID::Allocated(60)), other(NetworkViewID::Allocated(150));
        for (FuzzView* view : {&scene, &allocated, &other})
        {
            made->AddSynchronisedView(*view);
            made->AddToAllViews(*view);
        }
        return made;
    }();
    return *manager;
}

std::vector<uint8_t> Bytes(const NetBitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

void Deliver(NetworkManager& manager, const std::vector<uint8_t>& bytes, const NetSystemAddress& sender)
{
    manager.DispatchPacket(bytes.data(), uint32_t(bytes.size()), sender, NetGUID());
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte for the role and sender, and at least one for the packet.
    if (size < 2)
        return 0;
    NetworkManager& manager = Manager();
    // Role and sender come from independent parts of the byte: 7 gives role 1 (client) and 7 / 3 =
    // 2, the second client as sender.
    const int role = data[0] % 3;
    const NetSystemAddress& sender = kSenders[(data[0] / 3) % 4];
    // The manager outlives each input, so the session the last one left has to end before a new
    // role is set up.
    manager.Disconnect(0, true);
    // Set for each role, not just role 2, so that a proxy turned on by an earlier input is turned
    // off again.
    manager.SetProxy(kSenders[3], role == 2, "");
    // The same join request serves both server roles: sent directly by each client, or wrapped by
    // the proxy.
    NetBitStream request;
    request.WriteUInt8(kMsgRequestClientInit);
    request.WriteInt32(1);
    if (role == 1)
    {
        // The order follows a real connection: first the accepted message, then the init, both
        // from the server's address.
        Deliver(manager, {kNetMessageConnectionAccepted}, kSenders[0]);
        NetBitStream init;
        for (int32_t value : {1, 0, 1, 50, 2, 1, 2})
            init.WriteInt32(value);
        // The stream holds just the seven integers, so the message ID is put in front of them
        // here.
        std::vector<uint8_t> bytes = Bytes(init);
        bytes.insert(bytes.begin(), kMsgClientInit);
        Deliver(manager, bytes, kSenders[0]);
        Check(manager.IsClient());
    }
    else
    {
        Check(manager.InitializeServer(4, 0, "", "127.0.0.1"));
        if (role == 0)
        {
            Deliver(manager, Bytes(request), kSenders[1]);
            Deliver(manager, Bytes(request), kSenders[2]);
        }
        else
            for (const NetSystemAddress* client : {&kSenders[1], &kSenders[2]})
            {
                // The relayed form is its own message ID, the address of the client it speaks for,
                // then the whole request with its ID. It is delivered from the proxy's address,
                // yet each client has to count as its own player.
                NetBitStream relayed;
                relayed.WriteUInt8(kMsgRelayedFromClient);
                WriteSystemAddress(*client, relayed);
                relayed.WriteBytes(request.GetData(), request.GetNumberOfBytesUsed());
                Deliver(manager, Bytes(relayed), kSenders[3]);
            }
        // Direct and relayed joins have to reach the same starting state before the input's packet
        // arrives.
        Check(manager.GetPlayerCount() == 2);
    }
    // Taken after the setup, so the check below measures this one packet: it may add one player at
    // most, and may also remove some. With two players joined, the limit is three.
    const int before = manager.GetPlayerCount();
    manager.DispatchPacket(data + 1, uint32_t(size - 1), sender, NetGUID());
    Check(manager.GetPlayerCount() <= before + 1);
    return 0;
}
