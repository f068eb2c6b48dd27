#pragma once
#include <cstdint>

#include "Kits/Networking/NetworkPeer.h"

// Asks the connection tester service, over a peer of its own, how this host can
// be reached: in mode 1 the NAT type, in any other positive mode whether the
// tester can connect back to the manager's external port.
class ConnectionTester
{
public:
    enum { kStatusError = -2, kStatusUndetermined = -1, kStatusReachable = 2, kStatusTesterAnswered = 3 };
    enum { kModeIdle = 0, kModeNATType = 1 };
    // Without an answer a test ends after this long.
    enum { kTimeoutMS = 60000 };

    explicit ConnectionTester(const NetSystemAddress& testerAddress);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts the peer and connects to the tester; false when either is refused.
    bool Start(int mode);
    // Handles what the tester sent and returns the status (-2 on the frame a test times out).
    int Update();
    void RequestTest();
    void Finish(int status);
    // One packet as if the update received it (tests, fuzzing); only the tester's are taken.
    void DispatchPacket(const uint8_t* data, uint32_t length, const NetSystemAddress& sender);

    int GetStatus() const { return m_Status; }
    int GetMode() const { return m_Mode; }
    const NetSystemAddress& GetTesterAddress() const { return m_TesterAddress; }
    NetworkPeer& GetPeer() { return m_Peer; }

private:
    void HandlePacket(uint8_t messageID, const uint8_t* data, uint32_t length);

    int m_Status;
    int m_Mode;
    NetworkPeer m_Peer;
    NetSystemAddress m_TesterAddress;
    uint64_t m_StartMS;
};
