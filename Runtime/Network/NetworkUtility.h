#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Threads/Mutex.h"

struct ifaddrs;
struct sockaddr;
struct NetSystemAddress;
class MessageIdentifier;

// One round-trip measurement, shared by its requester and the ping thread;
// it lives until both have released it.
class PingRecord
{
public:
    explicit PingRecord(const std::string& address) : m_Time(-1), m_Done(false), m_Address(address), m_References(1) {}
    PingRecord(const PingRecord&) = delete;
    PingRecord& operator=(const PingRecord&) = delete;

    std::string GetAddress();
    int GetTime();
    bool GetDone();
    void SetTime(int milliseconds);
    void SetDone(bool done);
    void Retain();
    // Destroys the record with its last owner.
    void Release();

private:
    ~PingRecord() = default;

    int32_t m_Time;
    bool m_Done;
    std::string m_Address;
    int32_t m_References;
    Mutex m_Mutex;
};

// The socket calls the ping makes, so tests can answer in their place.
struct PingSocketCalls
{
    int (*open)(int domain, int type, int protocol);
    int (*setOption)(int socket, int level, int name, const void* value, unsigned length);
    int (*connect)(int socket, const sockaddr* address, unsigned length);
    long (*send)(int socket, const void* data, size_t length, int flags);
    long (*receive)(int socket, void* data, size_t length, int flags);
    int (*close)(int socket);
};
const PingSocketCalls& SystemPingSocketCalls();

enum { kEchoRequestBytes = 64 };
// The RFC 1071 Internet checksum of the bytes, as it goes on the wire.
uint16_t InternetChecksum(const uint8_t* data, size_t length);
// An ICMP echo request: type 8, code 0, identifier and sequence 0, 'X' payload.
void BuildEchoRequest(uint8_t (&packet)[kEchoRequestBytes]);

// The ping thread's body: one ICMP echo to the record's address, 1 s time-out;
// sets time (-1 unless answered) and done, then releases the record.
void RunPing(PingRecord* record, const PingSocketCalls& calls = SystemPingSocketCalls());
// The same, as a thread entry taking the record.
void* RunPingThread(void* record);

enum { kLocalAddressSlots = 10, kLocalAddressLength = 16 };
typedef char LocalAddressTable[kLocalAddressSlots][kLocalAddressLength];
typedef int (*GetInterfacesFunction)(ifaddrs** list);
typedef void (*FreeInterfacesFunction)(ifaddrs* list);
// The device's IPv4 addresses of interfaces that are up, in the system's order,
// without 127.0.0.1; at most 10. Returns how many.
int GetLocalIPv4Addresses(LocalAddressTable& table, GetInterfacesFunction getInterfaces = nullptr, FreeInterfacesFunction freeInterfaces = nullptr);

typedef bool (*HostNameResolver)(const char* hostName, std::string& dottedText);
// Resolves the host name into the record unless it already holds an address;
// logs the failure message when the lookup fails. The alternative is not used.
void ResolveServerAddressOnce(NetSystemAddress& record, const char* hostName, const char* alternativeHostName, const char* failureMessage, HostNameResolver resolver = nullptr);

// The message to every active game object, with an int or without an argument.
void BroadcastNetworkMessage(const MessageIdentifier& message, int value);
void BroadcastNetworkMessage(const MessageIdentifier& message);
