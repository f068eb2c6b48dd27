/*
 * Checks the ping, local address and server lookup helpers without depending on a real network.
 * The helpers take their system calls as function pointers, so the tests pass fakes: a silent and
 * an answering socket, an invented interface list and a scripted resolver. Plain functions carry
 * no state of their own, so SilentSocket and FakeInterfaces keep theirs in statics, which the
 * tests must clear or restore. One ping does use the real loopback and accepts either outcome.
 */
#include "Kits/Networking/NetSystemAddress.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <deque>
#include <thread>
#include <string>
#include <vector>

namespace
{
    // A socket that never answers: its receive waits out the time-out on the virtual clock.
    struct SilentSocket
    {
        // Written by SetOption and spent by Receive, so the simulated wait is as long as the code
        // under test asked for.
        static timeval timeout;
        // Shows that the socket is closed exactly once, even when the receive fails.
        static int closes;
        static int Open(int, int, int) { return 42; }
        static int SetOption(int, int level, int name, const void* value, unsigned)
        {
            if (level == SOL_SOCKET && name == SO_RCVTIMEO)
                timeout = *static_cast<const timeval*>(value);
            return 0;
        }
        static int Connect(int, const sockaddr*, unsigned) { return 0; }
        static long Send(int, const void*, size_t length, int) { return long(length); }
        static long Receive(int, void*, size_t, int)
        {
            // Seconds and microseconds become nanoseconds: {1, 0} advances the clock by
            // 1,000,000,000.
            PlatformAdvanceVirtualClock(uint64_t(timeout.tv_sec) * 1000000000ull + uint64_t(timeout.tv_usec) * 1000ull);
            // A real receive reports an expired SO_RCVTIMEO with -1 and this errno.
            errno = EAGAIN;
            return -1;
        }
        static int Close(int) { ++closes; return 0; }
    };
    timeval SilentSocket::timeout = {0, 0};
    int SilentSocket::closes = 0;

    // A fake interface list; the entries live as long as the list.
    struct FakeInterfaces
    {
        // node points into the name and address beside it, so an entry must not be moved or copied
        // once Add has filled it.
        struct Entry
        {
            ifaddrs node;
            sockaddr_storage address;
            std::string name;
        };
        // A deque keeps existing elements in place as it grows at the end. A vector would relocate
        // them and leave ifa_name and ifa_addr pointing at the old storage.
        static std::deque<Entry> entries;
        static bool fail;

        static void Add(const char* name, int family, const char* text, bool up)
        {
            entries.emplace_back();
            Entry& entry = entries.back();
            // Clearing also sets ifa_next to null, which ends the list at whichever entry turns
            // out to be last.
            memset(&entry.node, 0, sizeof(entry.node));
            memset(&entry.address, 0, sizeof(entry.address));
            entry.name = name;
            entry.address.ss_family = sa_family_t(family);
            // The two families keep the address at different offsets and sizes, so the text is
            // parsed into the matching structure.
            if (family == AF_INET)
                inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&entry.address)->sin_addr);
            else
                inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&entry.address)->sin6_addr);
            // Taken after the assignment to name, which may change where the characters live.
            entry.node.ifa_name = entry.name.data();
            // IFF_UP is the one flag ever set. Loopback entries lack IFF_LOOPBACK, so the code
            // under test has to recognise them by name or address.
            entry.node.ifa_flags = up ? IFF_UP : 0;
            entry.node.ifa_addr = reinterpret_cast<sockaddr*>(&entry.address);
        }
        static int Get(ifaddrs** list)
        {
            if (fail)
                return -1;
            // Written as i + 1 < size because size() - 1 would wrap to a huge value for an empty
            // list. Three entries are linked 0 to 1 and 1 to 2.
            for (size_t i = 0; i + 1 < entries.size(); ++i)
                entries[i].node.ifa_next = &entries[i + 1].node;
            *list = entries.empty() ? nullptr : &entries.front().node;
            return 0;
        }
        // The entries belong to the deque, so there is nothing to free here; the tests clear them.
        static void Free(ifaddrs*) {}
    };
    std::deque<FakeInterfaces::Entry> FakeInterfaces::entries;
    bool FakeInterfaces::fail = false;

    std::vector<std::string> Addresses(const LocalAddressTable& table, int count)
    {
        std::vector<std::string> result;
        for (int i = 0; i < count; ++i)
            result.push_back(table[i]);
        return result;
    }
}

TEST(NetworkUtility, EchoRequestCarriesItsInternetChecksum)
{
    // The 16-bit words 0001, F203, F4F5 and F6F7 add up to 2DDF0; folding the carry gives DDF2,
    // and its complement is 220D.
    const uint8_t rfcExample[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(InternetChecksum(rfcExample, sizeof(rfcExample)), 0x220D);
    // A lone last byte is the high half of a word padded with zero: 0100, whose complement is
    // FEFF.
    const uint8_t odd[] = {0x01};
    EXPECT_EQ(InternetChecksum(odd, 1), 0xFEFF);

    uint8_t request[kEchoRequestBytes];
    BuildEchoRequest(request);
    // Type 8 with code 0 is an ICMP echo request; the identifier and sequence number in bytes 4 to
    // 7 stay zero.
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    EXPECT_EQ(request[4] | request[5] | request[6] | request[7], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(request + 8), 55), std::string(55, 'X'));
    EXPECT_EQ(InternetChecksum(request, sizeof(request)), 0) << "a packet with its checksum in place sums to zero";
}

TEST(NetworkUtility, PingEndsOnEveryPath)
{
    LogCapture log;
    PingRecord* empty = new PingRecord("");
    // The extra reference keeps the record readable after RunPing returns, until the matching
    // Release.
    empty->Retain();
    RunPing(empty);
    EXPECT_EQ(empty->GetTime(), -1);
    EXPECT_FALSE(empty->GetDone());
    EXPECT_EQ(log.Last().message, "No IP present in PingTime structure.");
    empty->Release();

    // Datagram ICMP depends on the machine's ping group range.
    PingRecord* loopback = new PingRecord("127.0.0.1");
    loopback->Retain();
    log.Take();
    RunPing(loopback);
    if (loopback->GetDone())
        EXPECT_GE(loopback->GetTime(), 0);
    else
    {
        EXPECT_EQ(loopback->GetTime(), -1);
        // Last needs an entry to return, so an empty log has to stop the test here.
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Last().message.rfind("Ping: Error creating socket: ", 0), 0u) << log.Last().message;
    }
    loopback->Release();

    // On the virtual clock the one-second time-out costs no real time.
    PlatformUseVirtualClock(true);
    const uint64_t start = PlatformGetTickCount();
    const PingSocketCalls silent = {SilentSocket::Open, SilentSocket::SetOption, SilentSocket::Connect, SilentSocket::Send, SilentSocket::Receive, SilentSocket::Close};
    PingRecord* unanswered = new PingRecord("127.0.0.1");
    unanswered->Retain();
    RunPing(unanswered, silent);
    EXPECT_EQ(SilentSocket::timeout.tv_sec, 1);
    EXPECT_EQ(SilentSocket::timeout.tv_usec, 0);
    EXPECT_EQ(PlatformGetTickCount() - start, 1000000000ull);
    EXPECT_EQ(unanswered->GetTime(), -1);
    // A time-out counts as done although the time stays -1, unlike the missing address above, so a
    // caller needs both values to tell the cases apart.
    EXPECT_TRUE(unanswered->GetDone());
    EXPECT_EQ(SilentSocket::closes, 1);
    EXPECT_EQ(log.Last().message.rfind("Ping: Error receiving ICMP packet response. Possibly a timeout.", 0), 0u);
    unanswered->Release();
    // The clock setting is shared by the process, so later tests need it switched back.
    PlatformUseVirtualClock(false);
}

namespace
{
    // A socket whose echo comes back at once.
    struct AnsweringSocket
    {
        static int Open(int, int, int) { return 7; }
        static int SetOption(int, int, int, const void*, unsigned) { return 0; }
        static int Connect(int, const sockaddr*, unsigned) { return 0; }
        static long Send(int, const void*, size_t length, int) { return long(length); }
        // Claims a full reply without touching the buffer. The struct has no statics, so many
        // threads can call it at once.
        static long Receive(int, void*, size_t length, int) { return long(length); }
        static int Close(int) { return 0; }
    };
}

TEST(NetworkUtility, PingRecordsSharedWithPingThreadsAreFreedOnceByTheirLastOwner)
{
    const PingSocketCalls answering = {AnsweringSocket::Open, AnsweringSocket::SetOption, AnsweringSocket::Connect, AnsweringSocket::Send, AnsweringSocket::Receive, AnsweringSocket::Close};
    std::atomic<int> finished{0};
    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t)
        requesters.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
            {
                PingRecord* record = new PingRecord("127.0.0.1");
                record->Retain();
                // record is captured by value, answering by reference; the latter outlives the
                // threads because they are joined before the test returns.
                std::thread ping([record, &answering] { RunPing(record, answering); });
                // The requester polls while the ping thread writes, as the main thread does.
                while (!record->GetDone())
                    (void)record->GetTime();
                // Reading the time after done is set works only if RunPing stores the time first.
                if (record->GetTime() >= 0)
                    ++finished;
                // Released before the join, so either thread may turn out to be the last owner.
                record->Release();
                ping.join();
            }
        });
    for (std::thread& requester : requesters)
        requester.join();
    // 4 requesters with 500 pings each.
    EXPECT_EQ(finished.load(), 2000);
}

TEST(NetworkUtility, LocalAddressesSkipLoopbackDownAndNonIPv4AndStopAtTen)
{
    LocalAddressTable table;
    FakeInterfaces::entries.clear();
    FakeInterfaces::Add("lo", AF_INET, "127.0.0.1", true);
    FakeInterfaces::Add("lo", AF_INET6, "::1", true);
    EXPECT_EQ(GetLocalIPv4Addresses(table, FakeInterfaces::Get, FakeInterfaces::Free), 0);
    // With no address found, the first row must still read as an empty string.
    EXPECT_EQ(table[0][0], '\0');

    FakeInterfaces::entries.clear();
    FakeInterfaces::Add("eth0", AF_INET, "10.0.0.1", true);
    FakeInterfaces::Add("lo", AF_INET, "127.0.0.1", true);
    FakeInterfaces::Add("eth1", AF_INET, "10.0.0.2", false);
    FakeInterfaces::Add("eth1", AF_INET6, "fe80::1", true);
    for (int i = 3; i <= 12; ++i)
        FakeInterfaces::Add("eth2", AF_INET, ("192.168.1." + std::to_string(i)).c_str(), true);
    const int count = GetLocalIPv4Addresses(table, FakeInterfaces::Get, FakeInterfaces::Free);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(Addresses(table, count), (std::vector<std::string>{"10.0.0.1", "192.168.1.3", "192.168.1.4", "192.168.1.5", "192.168.1.6", "192.168.1.7",
                                                                  "192.168.1.8", "192.168.1.9", "192.168.1.10", "192.168.1.11"}));

    LogCapture log;
    FakeInterfaces::fail = true;
    // A failed query returns 0 just as an empty list does; the log line is what tells them apart.
    EXPECT_EQ(GetLocalIPv4Addresses(table, FakeInterfaces::Get, FakeInterfaces::Free), 0);
    EXPECT_EQ(log.Last().message, "Error getting interface addresses");
    FakeInterfaces::fail = false;
    FakeInterfaces::entries.clear();
}

TEST(NetworkUtility, ServerAddressIsResolvedOnceAndFailuresAreLogged)
{
    // Static, so the lambda can reach it without a capture; cleared next because it outlives a
    // single run of the test.
    static std::vector<std::string> lookups;
    lookups.clear();
    auto resolver = [](const char* name, std::string& dotted) {
        lookups.push_back(name);
        if (std::string(name) != "master.example")
            return false;
        dotted = "127.0.0.9";
        return true;
    };
    NetSystemAddress record;
    // A zero address marks a record that is still to be resolved.
    record.binaryAddress = 0;
    record.port = 23466;
    ResolveServerAddressOnce(record, "master.example", "alternative.example", "Cannot resolve the master server", resolver);
    EXPECT_EQ(record.ToString(), "127.0.0.9:23466");
    ResolveServerAddressOnce(record, "master.example", "alternative.example", "Cannot resolve the master server", resolver);
    EXPECT_EQ(lookups, std::vector<std::string>{"master.example"}) << "a record holding an address is not looked up again";

    LogCapture log;
    NetSystemAddress proxy;
    proxy.binaryAddress = 0;
    ResolveServerAddressOnce(proxy, "nowhere.example", "alternative.example", "Cannot resolve the proxy server", resolver);
    EXPECT_EQ(proxy.binaryAddress, 0u);
    EXPECT_EQ(log.Last().message, "Cannot resolve the proxy server");
    EXPECT_EQ(log.Last().mode, kLogModeError);
    EXPECT_EQ(lookups.back(), "nowhere.example") << "the alternative is never asked";
}
