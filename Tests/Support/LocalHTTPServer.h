#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests: one request per connection,
// answered by the handler. It stops by itself after its request budget or time.
struct SeenRequest
{
    std::string method;
    std::string path;
    std::string head;
    std::string body;
    // Empty when the request had no such header.
    std::string Header(const std::string& name) const;
};

struct ServerReply
{
    std::string bytes;
    // Sent after the bytes, then the connection is held open until the server stops.
    bool holdOpen = false;
};

class LocalHTTPServer
{
public:
    typedef std::function<ServerReply(const SeenRequest&)> Handler;
    explicit LocalHTTPServer(Handler handler, int maxRequests = 8, double maxSeconds = 15.0);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    int Port() const { return m_Port; }
    std::string URL(const std::string& path) const;
    std::vector<SeenRequest> Requests() const;

private:
    void Serve();
    bool ReadRequest(int client, SeenRequest& request);

    Handler m_Handler;
    int m_MaxRequests;
    double m_MaxSeconds;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Mutex;
    std::vector<SeenRequest> m_Requests;
    std::thread m_Thread;
};

// A whole response; with length false no Content-Length is sent and the close ends the body.
std::string HTTPResponse(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders = std::string(), bool length = true);
