/*
 * Gives a test one UDP endpoint whose datagrams it controls byte by byte. The constructor does the
 * whole setup, after which port, in host byte order, is what the other side should send to. SendTo
 * and Read share the one handle, so answers to a sent datagram come back to the same socket.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace NetTest
{
    // A plain UDP socket bound to 127.0.0.1 on a free port: a silent host, or raw
    // datagrams sent and read by hand. A read waits at most 200 ms.
    struct LoopbackUdpSocket
    {
        LoopbackUdpSocket()
        {
            handle = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port is still zero here, so the system picks a free one.
            bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            socklen_t length = sizeof(address);
            getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
            // The second field is in microseconds. When the wait runs out, recv returns -1, which
            // Read turns into an empty result.
            timeval timeout = {0, 200000};
            setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        }
        ~LoopbackUdpSocket() { close(handle); }
        // A copy would close the same handle twice.
        LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
        LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

        void SendTo(uint16_t target, const std::vector<uint8_t>& bytes) const
        {
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(target);
            sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        // Empty when nothing arrived.
        std::vector<uint8_t> Read() const
        {
            // Each call takes one datagram; bytes past 2048 are cut off.
            std::vector<uint8_t> bytes(2048);
            const ssize_t length = recv(handle, bytes.data(), bytes.size(), 0);
            bytes.resize(length > 0 ? size_t(length) : 0);
            return bytes;
        }

        int handle = -1;
        uint16_t port = 0;
    };
}
