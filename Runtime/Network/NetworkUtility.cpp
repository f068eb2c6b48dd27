/*
 * Measures ping times, lists the machine's IPv4 addresses, resolves a server's host name and
 * broadcasts messages to game objects. RunPing reads the address from a shared PingRecord, makes
 * one echo exchange through a table of socket calls, writes the outcome back and gives up its
 * reference. The record can be read from another thread meanwhile, so each accessor takes its
 * mutex. The address listing and the name lookup take function pointers too, with built-in
 * defaults for null.
 */
#include "Runtime/Network/NetworkUtility.h"

#include "Kits/Networking/NetClock.h"
#include "Kits/Networking/NetSystemAddress.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
    const char* const kSourceFile = "Runtime/Network/NetworkUtility";

    void ReportError(const char* text)
    {
        ReportLogMessage(text, 0, kSourceFile, __LINE__, kLogModeError, 0);
    }

    // perror's form: the text, then the system's description of errno.
    void ReportSystemError(const char* text)
    {
        const std::string line = std::string(text) + ": " + strerror(errno);
        ReportError(line.c_str());
    }

    int SystemOpen(int domain, int type, int protocol) { return socket(domain, type, protocol); }
    int SystemSetOption(int s, int level, int name, const void* value, unsigned length) { return setsockopt(s, level, name, value, length); }
    int SystemConnect(int s, const sockaddr* address, unsigned length) { return connect(s, address, length); }
    long SystemSend(int s, const void* data, size_t length, int flags) { return send(s, data, length, flags); }
    long SystemReceive(int s, void* data, size_t length, int flags) { return recv(s, data, length, flags); }
    int SystemClose(int s) { return close(s); }
}

std::string PingRecord::GetAddress()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Address;
}

int PingRecord::GetTime()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Time;
}

bool PingRecord::GetDone()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Done;
}

void PingRecord::SetTime(int milliseconds)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Time = milliseconds;
}

void PingRecord::SetDone(bool done)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Done = done;
}

// The caller must already hold a reference. The constructor counts the creator as one and RunPing
// gives one up, so a creator that wants to read the result retains once more before starting the
// thread.
void PingRecord::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    ++m_References;
}

void PingRecord::Release()
{
    bool last;
    {
        Mutex::AutoLock lock(m_Mutex);
        last = --m_References == 0;
    }
    // Deletion waits until the lock's scope has ended, because the mutex is a member of the
    // record. The result is kept in a local since another owner may delete the record once the
    // lock is free.
    if (last)
        delete this;
}

const PingSocketCalls& SystemPingSocketCalls()
{
    static const PingSocketCalls calls = {SystemOpen, SystemSetOption, SystemConnect, SystemSend, SystemReceive, SystemClose};
    return calls;
}

// Adds big-endian 16-bit words, pads an odd last byte with a zero, folds the carries back in and
// inverts. For the packet of BuildEchoRequest the sum is 0x9B148, which folds to 0xB148 + 9 =
// 0xB151 and inverts to 0x4EAE. Empty input gives 0xFFFF.
uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += uint32_t(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void BuildEchoRequest(uint8_t (&packet)[kEchoRequestBytes])
{
    memset(packet, 0, sizeof(packet));
    packet[0] = 8;
    memset(packet + 8, 'X', 55);
    // Must run while bytes 2 and 3 are still zero, as the sum covers its own field. The payload
    // fills bytes 8 to 62, so byte 63 stays zero.
    const uint16_t checksum = InternetChecksum(packet, sizeof(packet));
    packet[2] = uint8_t(checksum >> 8);
    packet[3] = uint8_t(checksum);
}

void RunPing(PingRecord* record, const PingSocketCalls& calls)
{
    record->SetTime(-1);
    record->SetDone(false);
    const std::string address = record->GetAddress();
    int s = -1;
    // A single pass with breaks gives every failure the same exit, which closes an open socket and
    // releases the record.
    do
    {
        if (address.empty())
        {
            ReportError("No IP present in PingTime structure.");
            break;
        }
        sockaddr_in target;
        memset(&target, 0, sizeof(target));
        target.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &target.sin_addr);

        s = calls.open(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (s < 0)
        {
            ReportSystemError("Ping: Error creating socket");
            break;
        }
        // One second, zero microseconds. Without a limit a lost answer would block the thread and
        // keep its reference.
        timeval timeout = {1, 0};
        if (calls.setOption(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        {
            ReportSystemError("Ping: Error setting socket options");
            break;
        }
        if (calls.connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0)
        {
            ReportSystemError("Ping: Error during connect");
            break;
        }
        uint8_t request[kEchoRequestBytes];
        BuildEchoRequest(request);
        const uint64_t sent = NetGetTimeMS();
        // The cast to long keeps the comparison signed; against an unsigned size, -1 would become
        // a huge value and pass as success.
        if (calls.send(s, request, sizeof(request), 0) < long(sizeof(request)))
        {
            ReportSystemError("Ping: Error sending ICMP packet");
            break;
        }
        uint8_t answer[kEchoRequestBytes];
        const long received = calls.receive(s, answer, sizeof(answer), 0);
        int result = -1;
        if (received < 0)
            ReportSystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        else if (received == 0)
        {
            ConsolePrintf("Ping: Nothing to receive\n");
            break;
        }
        else
            result = int(NetGetTimeMS() - sent);
        const int closed = calls.close(s);
        s = -1;
        if (closed != 0)
            ReportSystemError("Ping: Error closing socket");
        // Time is written before done, so a reader that sees done finds the final time. After a
        // failed receive, time-outs included, that is -1.
        record->SetTime(result);
        record->SetDone(true);
    } while (false);
    if (s >= 0)
        calls.close(s);
    record->Release();
}

void* RunPingThread(void* record)
{
    RunPing(static_cast<PingRecord*>(record));
    return nullptr;
}

int GetLocalIPv4Addresses(LocalAddressTable& table, GetInterfacesFunction getInterfaces, FreeInterfacesFunction freeInterfaces)
{
    // The parameter is a reference to the array, so sizeof gives 10 * 16 = 160 bytes and unused
    // rows read as empty strings.
    memset(table, 0, sizeof(table));
    if (getInterfaces == nullptr)
    {
        getInterfaces = getifaddrs;
        freeInterfaces = freeifaddrs;
    }
    ifaddrs* list = nullptr;
    if (getInterfaces(&list) != 0)
    {
        ReportError("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    // count is both the result and the next free row, so a skipped entry leaves its row to the
    // next one.
    for (ifaddrs* entry = list; entry != nullptr && count < kLocalAddressSlots; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, table[count], kLocalAddressLength) == nullptr)
        {
            ConsolePrintf("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        if (strcmp(table[count], "127.0.0.1") == 0)
        {
            memset(table[count], 0, kLocalAddressLength);
            continue;
        }
        ++count;
    }
    if (freeInterfaces != nullptr)
        freeInterfaces(list);
    return count;
}

// A non-zero binary address counts as resolved and skips the lookup. The failure message covers a
// failed lookup as well as an answer that SetBinaryAddress does not accept.
void ResolveServerAddressOnce(NetSystemAddress& record, const char* hostName, const char*, const char* failureMessage, HostNameResolver resolver)
{
    if (record.binaryAddress != 0)
        return;
    if (resolver == nullptr)
        resolver = NetLookupHostName;
    std::string dotted;
    if (resolver(hostName, dotted) && record.SetBinaryAddress(dotted.c_str()))
        return;
    ReportError(failureMessage);
}

void BroadcastNetworkMessage(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Int(value);
    SendMessageToAllGameObjects(message, data);
}

void BroadcastNetworkMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToAllGameObjects(message, data);
}
