/*
 * Runs a loopback HTTP listener on its own thread, so that a test can send real requests and
 * inspect them afterwards. The constructor has the port listening before it starts Serve, which
 * accepts one connection at a time, has ReadRequest gather and split the request, records it, and
 * sends the handler's bytes as they are. The handler therefore runs on the server thread. m_Mutex
 * guards the recorded requests, which the test's thread may read meanwhile, and m_Stop ends the
 * loops.
 */
#include "Support/LocalHTTPServer.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>

std::string SeenRequest::Header(const std::string& name) const
{
    // The leading line break makes the name match only at the start of a line. The match is
    // case-sensitive and expects one space after the colon.
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

LocalHTTPServer::LocalHTTPServer(Handler handler, int maxRequests, double maxSeconds) : m_Handler(std::move(handler)), m_MaxRequests(maxRequests), m_MaxSeconds(maxSeconds)
{
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_Listener, 8);
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Started last, because Serve uses the listener at once.
    m_Thread = std::thread([this] { Serve(); });
}

LocalHTTPServer::~LocalHTTPServer()
{
    // Serve polls in 50 ms steps, so it soon sees the flag. The listener is closed only after the
    // join, as the thread may use it until then.
    m_Stop = true;
    m_Thread.join();
    close(m_Listener);
}

std::string LocalHTTPServer::URL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<SeenRequest> LocalHTTPServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

bool LocalHTTPServer::ReadRequest(int client, SeenRequest& request)
{
    std::string received;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    while (!m_Stop)
    {
        // With headEnd at 40 and a 5-byte body, the request is whole at 40 + 4 + 5 = 49 bytes; the
        // 4 is the blank line's separator.
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength)
            break;
        pollfd ready = {client, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = recv(client, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        received.append(buffer, size_t(count));
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos)
        {
            // Keeps the last header's line break, which Header needs to find the end of its value.
            request.head = received.substr(0, headEnd + 2);
            const std::string length = request.Header("Content-Length");
            bodyLength = length.empty() ? 0 : size_t(std::stoul(length));
        }
    }
    if (headEnd == std::string::npos)
        return false;
    const size_t space = request.head.find(' ');
    request.method = request.head.substr(0, space);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters give "/a".
    request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
    request.body = received.substr(headEnd + 4, bodyLength);
    return true;
}

void LocalHTTPServer::Serve()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_MaxSeconds);
    std::vector<int> held;
    int served = 0;
    while (!m_Stop && served < m_MaxRequests && std::chrono::steady_clock::now() < deadline)
    {
        pollfd ready = {m_Listener, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            continue;
        const int client = accept(m_Listener, nullptr, nullptr);
        if (client < 0)
            continue;
        SeenRequest request;
        if (!ReadRequest(client, request))
        {
            close(client);
            continue;
        }
        {
            // Recorded before the reply goes out, so a client that has its answer finds the
            // request listed. The lock ends before the handler runs, which may thus call Requests
            // itself.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
        }
        ++served;
        const ServerReply reply = m_Handler(request);
        // Without MSG_NOSIGNAL, a client that has already hung up could end the whole test program
        // with SIGPIPE.
        send(client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (reply.holdOpen)
            held.push_back(client);
        else
            close(client);
    }
    // Spending the request budget does not drop held connections; they last until the stop or the
    // deadline.
    while (!m_Stop && !held.empty() && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    for (int client : held)
        close(client);
}

std::string HTTPResponse(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders, bool length)
{
    // extraHeaders goes in unchanged, so each header in it must bring its own line break.
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n" + extraHeaders;
    if (length)
        response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return response + "\r\n" + body;
}
