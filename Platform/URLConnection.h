#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// HTTP and HTTPS requests over libcurl's multi interface, pumped by the main run
// loop: every delegate callback arrives on the main thread. Server certificates
// are checked with the system's trust store.
struct URLRequest
{
    std::string url;
    bool post = false;
    std::vector<uint8_t> body;
    // Sent in order; a header whose name or value holds a line break is left out.
    std::vector<std::pair<std::string, std::string>> headers;
    // Given only in answer to a challenge of the request's own scheme, host and port, once.
    std::string user;
    std::string password;
};

class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() {}
    // Before the first body byte, or at the end of a response without one. The status
    // line is the final response's, e.g. "HTTP/1.1 404 Not Found"; length is -1 when unknown.
    virtual void DidReceiveResponse(int status, const std::string& statusLine, int64_t expectedLength) = 0;
    virtual void DidReceiveData(const uint8_t* bytes, size_t count) = 0;
    virtual void DidFail(const std::string& description) = 0;
    virtual void DidFinish() = 0;
};

class URLConnection
{
public:
    // Starts at once; the delegate must outlive the connection.
    URLConnection(const URLRequest& request, URLConnectionDelegate* delegate);
    // Cancels a running transfer.
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // No callback follows, also when called from inside one.
    void Cancel();
    bool IsRunning() const { return m_Handle != nullptr && !m_Cancelled && !m_Completed; }

private:
    friend struct URLConnectionPump;
    static size_t ReceiveHeader(char* text, size_t size, size_t count, void* connection);
    static size_t ReceiveData(char* bytes, size_t size, size_t count, void* connection);
    void ReportResponse();
    void Complete(int result);
    void Detach();

    URLConnectionDelegate* m_Delegate;
    void* m_Handle = nullptr;
    void* m_HeaderList = nullptr;
    std::string m_StatusLine;
    char m_ErrorText[256] = {};
    bool m_ResponseReported = false;
    bool m_Cancelled = false;
    bool m_Completed = false;
};

// Connections still running, for tests.
int GetRunningURLConnectionCount();
