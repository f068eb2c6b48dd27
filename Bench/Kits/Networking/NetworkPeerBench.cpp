// 100,000 reliable 64-byte messages client to server on 127.0.0.1 through the
// kit's peers, against two plain ENet hosts sending the same bytes with the same
// flags on the same channel in the same run. Both pump in the same pattern: a
// batch of sends, a flush, a drain of the server. x_enet = our time / ENet's;
// wire_ratio = bytes the client sent / ENet's client, for the same messages.
#include "Bench/BenchTiming.h"
#include "Kits/Networking/NetworkPeer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <vector>

namespace
{
const int kMessages = 100000;
// A full run needs at least 100 batches, with both sides pumped after each.
const int kBatch = 1000;
const size_t kMessageBytes = 64;

bool Before(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

// The kit's pair, connected once.
struct KitPair
{
    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to.
    NetworkPeer server, client;
    NetSystemAddress target;
    bool ready = false;

    KitPair()
    {
        NetPeerSettings settings;
        // The flood limit would close a sender this fast.
        settings.packetsPerSecond = 10000000;
        server.SetSettings(settings);
        client.SetSettings(settings);
        // Port 0 lets the system pick a free port, so the server must have started before the
        // client can ask for its number. On any failure the constructor leaves ready false, which
        // the benchmark checks.
        if (!server.Startup(4, "127.0.0.1", 0) || !client.Startup(1, "127.0.0.1", 0) || !client.Connect("127.0.0.1", server.GetPort(), "", 0))
            return;
        target.SetBinaryAddress("127.0.0.1");
        target.port = server.GetPort();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool accepted = false, joined = false;
        // One thread drives both ends, so each turn drains both queues, and the wait ends only
        // when each side has reported the connection or five seconds have passed.
        while (!(accepted && joined) && Before(end))
        {
            while (NetPacket* packet = client.Receive())
            {
                // The first byte of a packet tells its kind. The flag is kept once set, since
                // later packets may be of other kinds.
                accepted = accepted || packet->data[0] == kNetMessageConnectionAccepted;
                client.Release(packet);
            }
            while (NetPacket* packet = server.Receive())
            {
                joined = joined || packet->data[0] == kNetMessageNewIncomingConnection;
                server.Release(packet);
            }
        }
        ready = accepted && joined;
    }

    // Seconds of process time, and the client's bytes on the wire.
    double Run(uint64_t& wireBytes)
    {
        // The first byte is 200 and the rest are zero; the server counts only packets that begin
        // with 200, so the kit's own notices are left out.
        const uint8_t message[kMessageBytes] = {200};
        const uint64_t sentBefore = client.GetTotalSentBytes();
        int received = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Process time takes in every thread, so work done off this thread is charged as well.
        const double start = ProcessSeconds();
        // The inner loop advances sent. After the last batch the outer loop keeps pumping until
        // all messages have arrived or twenty seconds are up.
        for (int sent = 0; (sent < kMessages || received < kMessages) && Before(end);)
        {
            for (int i = 0; i < kBatch && sent < kMessages; ++i, ++sent)
                client.Send(message, kMessageBytes, kNetReliableOrdered, target, false);
            // The client takes the server's acknowledgements in its receive pass.
            while (NetPacket* packet = client.Receive())
                client.Release(packet);
            while (NetPacket* packet = server.Receive())
            {
                received += packet->data[0] == 200;
                server.Release(packet);
            }
        }
        const double seconds = ProcessSeconds() - start;
        // The counter runs on from earlier runs over the same connection, so only the growth
        // belongs to this one.
        wireBytes = client.GetTotalSentBytes() - sentBefore;
        // A run that misses its deadline returns a huge time, so the minimum taken by the caller
        // prefers any complete run.
        return received == kMessages ? seconds : 1e30;
    }
};

// Two plain ENet hosts with the kit's limits and channels.
struct ENetPair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    // Belongs to the client host and goes with it, so the destructor does not free it.
    ENetPeer* peer = nullptr;
    bool ready = false;

    ENetPair()
    {
        ENetAddress address;
        enet_address_set_host_ip(&address, "127.0.0.1");
        // Both hosts are created from this address, and port 0 gives each a free port of its own.
        address.port = 0;
        server = enet_host_create(&address, 5, 4, 0, 0);
        client = enet_host_create(&address, 2, 4, 0, 0);
        if (server == nullptr || client == nullptr)
            return;
        for (ENetHost* host : {server, client})
        {
            // Both limits are 1 MB; a whole batch is only 64,000 bytes of messages and stays well
            // below them.
            host->maximumPacketSize = 1024 * 1024;
            host->maximumWaitingData = 1024 * 1024;
        }
        // The server's own address carries the port the system chose; the host part is then set to
        // loopback again.
        ENetAddress target = server->address;
        enet_address_set_host_ip(&target, "127.0.0.1");
        // This only starts the handshake; servicing both hosts in the loop below completes it.
        peer = enet_host_connect(client, &target, 4, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool connected = false, joined = false;
        ENetEvent event;
        while (!(connected && joined) && Before(end))
        {
            while (enet_host_service(client, &event, 0) > 0)
                connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
            while (enet_host_service(server, &event, 0) > 0)
                joined = joined || event.type == ENET_EVENT_TYPE_CONNECT;
        }
        ready = connected && joined;
    }

    ~ENetPair()
    {
        // The constructor may have stopped with either host missing, so each is checked by itself.
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
    }

    double Run(uint64_t& wireBytes)
    {
        const uint8_t message[kMessageBytes] = {200};
        const uint64_t sentBefore = client->totalSentData;
        int received = 0;
        ENetEvent event;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const double start = ProcessSeconds();
        for (int sent = 0; (sent < kMessages || received < kMessages) && Before(end);)
        {
            // The packet holds its own copy of the message, and ENet frees it once it is sent and
            // acknowledged.
            for (int i = 0; i < kBatch && sent < kMessages; ++i, ++sent)
                enet_peer_send(peer, 0, enet_packet_create(message, kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
            // Servicing also takes in the server's acknowledgements. The cap of 4096 events makes
            // sure the other host gets its turn.
            for (int i = 0; i < 4096 && enet_host_service(client, &event, 0) > 0; ++i)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            enet_host_flush(client);
            for (int i = 0; i < 4096 && enet_host_service(server, &event, 0) > 0; ++i)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    received += event.packet->data[0] == 200;
                    // A received packet belongs to the caller and would leak if it were not
                    // destroyed here.
                    enet_packet_destroy(event.packet);
                }
            // Sends the server's acknowledgements now, so the client can take them on its next
            // turn.
            enet_host_flush(server);
        }
        const double seconds = ProcessSeconds() - start;
        wireBytes = client->totalSentData - sentBefore;
        return received == kMessages ? seconds : 1e30;
    }
};

void BM_PeerReliableMessages(benchmark::State& state)
{
    // Both pairs connect once, outside the timing, and every iteration reuses them.
    KitPair kit;
    ENetPair plain;
    if (!kit.ready || !plain.ready)
    {
        state.SkipWithError("no connection on 127.0.0.1");
        return;
    }
    double kitBest = 1e30, enetBest = 1e30;
    uint64_t kitBytes = 0, enetBytes = 0;
    // Rounds alternate which goes first, so neither always meets the warmer caches.
    bool kitFirst = true;
    for (auto _ : state)
    {
        if (kitFirst)
            kitBest = std::min(kitBest, kit.Run(kitBytes));
        enetBest = std::min(enetBest, plain.Run(enetBytes));
        if (!kitFirst)
            kitBest = std::min(kitBest, kit.Run(kitBytes));
        // With the eight registered iterations each side goes first four times.
        kitFirst = !kitFirst;
    }
    state.counters["kit_ms"] = kitBest * 1e3;
    state.counters["enet_ms"] = enetBest * 1e3;
    state.counters["x_enet"] = kitBest / enetBest;
    // The byte counts are those of the last iteration, not of the fastest; 1.1 means the kit's
    // client sent a tenth more. The check avoids dividing by zero.
    state.counters["wire_ratio"] = enetBytes > 0 ? double(kitBytes) / double(enetBytes) : 0;
}
}

BENCHMARK(BM_PeerReliableMessages)->Iterations(8)->Unit(benchmark::kMillisecond);
