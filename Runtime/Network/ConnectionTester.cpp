/*
 * Runs one reachability test at a time against a remote tester, over a peer separate from the
 * game's. Start opens the peer and sends the connect request, and Update, called regularly, takes
 * packets until an answer, a failure or the timeout. An accepted connection triggers the actual
 * request, whose form depends on the mode. Every ending passes through Finish, which stores the
 * status and sets the mode to idle, so the result stays readable until the next Start.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Kits/Networking/NetClock.h"
#include "Kits/Networking/NetNatTypeDetectionClient.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const uint8_t kMsgConnectionTestAnswer = 254;
// The shut-down wait for the tester's peer.
const uint32_t kShutdownMS = 200;

// The NAT type answers 0 to 4 as statuses.
int StatusForNATType(uint8_t type)
{
    // Indexed by the answer: 0 gives kStatusReachable, 1 gives 7 and 4 gives 6. An answer of 5 or
    // more lies past the table and becomes the error status.
    static const int kStatuses[] = {ConnectionTester::kStatusReachable, 7, 8, 5, 6};
    return type < sizeof(kStatuses) / sizeof(kStatuses[0]) ? kStatuses[type] : ConnectionTester::kStatusError;
}
}

ConnectionTester::ConnectionTester(const NetSystemAddress& testerAddress)
    : m_Status(kStatusUndetermined), m_Mode(kModeIdle), m_TesterAddress(testerAddress), m_StartMS(0)
{
}

ConnectionTester::~ConnectionTester()
{
    m_Peer.Shutdown(0);
}

bool ConnectionTester::Start(int mode)
{
    // Drops whatever an earlier test left open, so the same object can be started again.
    m_Peer.Shutdown(0);
    m_Status = kStatusUndetermined;
    m_Mode = mode;
    // The timeout counts from here and so includes the time spent connecting.
    m_StartMS = NetGetTimeMS();
    const std::string host = m_TesterAddress.ToString(false);
    if (!m_Peer.Startup(1, "", 0) || !m_Peer.Connect(host.c_str(), m_TesterAddress.port, "", 0))
    {
        NetError(nullptr, "Failed to connect to connection tester at %s", m_TesterAddress.ToString().c_str());
        Finish(kStatusError);
        return false;
    }
    // Only says that the request went out; whether the tester accepts shows up later in Update.
    return true;
}

int ConnectionTester::Update()
{
    // Finish sets the mode to idle, so a timeout is logged once and later updates just return the
    // stored error status.
    if (m_Mode > 0 && NetGetTimeMS() - m_StartMS > kTimeoutMS)
    {
        NetLogAlways(kLogModeScriptCreation, "Timeout during connection test");
        Finish(kStatusError);
        return kStatusError;
    }
    if (!m_Peer.IsActive() || m_Mode <= 0)
        return m_Status;
    // Both conditions are tested again for each packet because handling one may finish the test
    // and shut the peer down.
    while (m_Mode > 0 && m_Peer.IsActive())
    {
        NetPacket* packet = m_Peer.Receive();
        if (packet == nullptr)
            break;
        const NetSystemAddress sender = packet->sender;
        const std::vector<uint8_t> bytes(packet->data, packet->data + packet->length);
        // The peer may shut down while the packet is handled, so it goes back first.
        m_Peer.Release(packet);
        DispatchPacket(bytes.data(), uint32_t(bytes.size()), sender);
    }
    return m_Status;
}

void ConnectionTester::DispatchPacket(const uint8_t* data, uint32_t length, const NetSystemAddress& sender)
{
    // Checked before the content is looked at, so a stranger's packet cannot end the test or set
    // its status.
    if (sender != m_TesterAddress)
        NetError(nullptr, "Refused packet from %s: not the connection tester at %s", sender.ToString().c_str(), m_TesterAddress.ToString().c_str());
    else if (length > 0)
        HandlePacket(data[0], data, length);
}

// Needs at least one byte, which DispatchPacket ensures; a message that carries more must check
// the length itself.
void ConnectionTester::HandlePacket(uint8_t messageID, const uint8_t* data, uint32_t length)
{
    const std::string tester = m_TesterAddress.ToString();
    switch (messageID)
    {
    case kNetMessageConnectionAccepted:
        RequestTest();
        break;
    case kNetMessageConnectionAttemptFailed:
        NetInfo(nullptr, "Failed to connect to connection tester at %s", tester.c_str());
        Finish(kStatusError);
        break;
    // The connection is already there, so no accept message needs awaiting and the request goes
    // out at once.
    case kNetMessageAlreadyConnected:
        NetInfo(nullptr, "Already connected to connection tester, attempting to trigger new test.");
        RequestTest();
        break;
    case kNetMessageNoFreeIncomingConnections:
        NetError(nullptr, "The connection tester is not accepting new connections, test finished.");
        Finish(kStatusError);
        break;
    case kNetMessageDisconnectionNotification:
        NetInfo(nullptr, "Disconnected from connection tester.");
        Finish(kStatusError);
        break;
    case kNetMessageConnectionLost:
        NetError(nullptr, "Lost connection to connection tester.");
        Finish(kStatusError);
        break;
    case kNetMessageConnectionBanned:
        NetInfo(nullptr, "The connection tester has banned this connection.");
        Finish(kStatusError);
        break;
    case kNetMessageNatTypeDetectionResult:
    {
        // The type is the second byte, so a result of one byte counts as an error.
        const int status = length >= 2 ? StatusForNATType(data[1]) : kStatusError;
        if (status == kStatusError)
            NetError(nullptr, "Connection Tester returned invalid NAT type.");
        Finish(status);
        break;
    }
    case kMsgConnectionTestAnswer:
        Finish(kStatusTesterAnswered);
        break;
    // An unknown message leaves the test running until a proper answer or the timeout.
    default:
        NetInfo(nullptr, "Received invalid message type %d from connection tester at %s", int(messageID), tester.c_str());
        break;
    }
}

void ConnectionTester::RequestTest()
{
    if (m_Mode == kModeNATType)
    {
        NetInfo(nullptr, "Starting NAT connection test.");
        NetNatTypeDetectionClient::RequestDetection(m_Peer, m_TesterAddress);
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a manager the request carries port 0.
    const int port = manager != nullptr ? manager->GetExternalPort() : 0;
    NetBitStream request;
    request.WriteUInt8(kMsgConnectionTestRequest);
    request.WriteInt32(port);
    m_Peer.Send(request, kNetHighPriority, kNetReliable, 0, m_TesterAddress, false);
    NetInfo(nullptr, "Connection Tester requesting test on external IP and port %d", port);
}

// The mode goes idle along with the status, which is what stops the packet loop and the timeout
// check in Update. The peer gets a short wait to close.
void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_Mode = kModeIdle;
    m_Peer.Shutdown(kShutdownMS);
}
