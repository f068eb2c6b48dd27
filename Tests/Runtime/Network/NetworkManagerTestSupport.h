#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/NetworkManager.h"
#include "Support/LogCapture.h"

class TimeManager;

// Hears the network notifications on its game object: "OnPlayerConnected 1".
class NetworkListener : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(NetworkListener, Corvid::Component, 218)
    NetworkListener(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    static void PostInitialize();
};
std::vector<std::string>& NetworkNotifications();

// A network view that records what the manager asks of it.
class TestView : public NetworkViewBase
{
public:
    explicit TestView(NetworkViewID id, int group = 0) : id(id), group(group) {}
    NetworkViewID GetViewID() const override { return id; }
    NetSystemAddress GetOwnerAddress() const override { return owner; }
    int GetGroup() const override { return group; }
    void ClearPeerState() override
    {
        owner.binaryAddress = 0;
        calls.push_back("clear");
    }
    void MarkInitialStateSent(int slot, bool sent) override { calls.push_back("initial " + std::to_string(slot) + (sent ? " sent" : " unsent")); }
    void SetPlayerScope(int slot, bool inScope) override { calls.push_back("scope " + std::to_string(slot) + (inScope ? " in" : " out")); }
    void SendState(const NetSystemAddress& target, bool) override { calls.push_back("send " + target.ToString()); }
    void SendStateToAll() override { calls.push_back("send all"); }
    void ReceiveState(NetBitStream&, double timeStamp, uint8_t messageID, const NetSystemAddress&) override
    {
        calls.push_back("receive " + std::to_string(int(messageID)) + (timeStamp >= 0 ? " stamped" : ""));
    }
    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    NetworkViewID id;
    int group;
    NetSystemAddress owner = AddressAt(0, 0);
    std::vector<std::string> calls;

    static NetSystemAddress AddressAt(uint32_t binaryAddress, uint16_t port)
    {
        NetSystemAddress address;
        address.binaryAddress = binaryAddress;
        address.port = port;
        return address;
    }
};

// Takes the components off first, as a destroyed game object does.
void DestroyWithComponents(Corvid::GameObject& gameObject);
// Every game object of the test but the one spared.
void DestroyGameObjectsBut(const Corvid::GameObject* spared);

// 127.0.0.1 and a port.
NetSystemAddress LoopbackAt(uint16_t port);

// Engine messages as bytes.
struct MessageBytes
{
    NetBitStream stream;
    MessageBytes& U8(uint8_t value) { stream.WriteUInt8(value); return *this; }
    MessageBytes& I32(int32_t value) { stream.WriteInt32(value); return *this; }
    MessageBytes& U64(uint64_t value) { stream.WriteUInt64(value); return *this; }
    MessageBytes& Address(const NetSystemAddress& address) { WriteSystemAddress(address, stream); return *this; }
    MessageBytes& View(const NetworkViewID& id);
    MessageBytes& Bytes(const std::vector<uint8_t>& bytes) { stream.WriteBytes(bytes.data(), bytes.size()); return *this; }
    std::vector<uint8_t> Get() const { return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()); }
};

// The time manager, the network manager in slot 15 and a listening game object.
class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches the bytes as a packet from the sender.
    void Deliver(const std::vector<uint8_t>& bytes, const NetSystemAddress& sender);
    // Makes the manager a server (a live peer on 127.0.0.1) without a connection.
    void StartServer();

    NetworkManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    Corvid::GameObject* m_Listener = nullptr;
    LogCapture m_Log;
};
