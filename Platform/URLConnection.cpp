/*
 * Runs HTTP and HTTPS transfers on one shared libcurl multi handle. A connection sets up its easy
 * handle, joins the multi handle and asks for a pump. Each pump lets libcurl work, which calls
 * ReceiveHeader and ReceiveData, then hands finished transfers to Complete, which tells the
 * delegate how they ended. The pump asks for its next run itself until no connection is left.
 * Detach takes a connection off the multi handle and the list and frees its libcurl objects.
 */
#include "Platform/URLConnection.h"
#include <curl/curl.h>
#include <algorithm>
#include "Platform/HostApplication.h"

namespace
{
    const double kPumpInterval = 0.005;
}

// The one multi handle and the connections on it; main thread only.
struct URLConnectionPump
{
    CURLM* multi = nullptr;
    std::vector<URLConnection*> connections;
    bool scheduled = false;
    // True while libcurl may be inside a receive callback; Cancel then leaves the handle alone.
    bool performing = false;

    static URLConnectionPump& Get()
    {
        // Made on first use and never deleted. The URLConnection constructor calls Get first, so
        // curl_global_init runs before its curl_easy_init.
        static URLConnectionPump* pump = [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            URLConnectionPump* made = new URLConnectionPump();
            made->multi = curl_multi_init();
            return made;
        }();
        return *pump;
    }

    void Schedule()
    {
        if (scheduled || connections.empty())
            return;
        scheduled = true;
        HostPerformAfterDelay(kPumpInterval, [] { Get().Pump(); });
    }

    void Pump()
    {
        // Cleared first: otherwise the Schedule below would return at once and pumping would stop.
        scheduled = false;
        int running = 0;
        performing = true;
        curl_multi_perform(multi, &running);
        performing = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            URLConnection* connection = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
            // Done messages of connections detached meanwhile are gone with their handles.
            if (connection != nullptr && std::find(connections.begin(), connections.end(), connection) != connections.end())
                connection->Complete(message->data.result);
        }
        Schedule();
    }
};

URLConnection::URLConnection(const URLRequest& request, URLConnectionDelegate* delegate) : m_Delegate(delegate)
{
    URLConnectionPump& pump = URLConnectionPump::Get();
    CURL* handle = curl_easy_init();
    m_Handle = handle;
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PRIVATE, this);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_ErrorText);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ReceiveData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    if (!request.user.empty() || !request.password.empty())
    {
        // More than one method: the first request goes without credentials and they
        // answer the server's challenge. Another host, port or scheme never gets them.
        curl_easy_setopt(handle, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    curl_slist* headers = nullptr;
    if (request.post)
    {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // Set before the body, because COPYPOSTFIELDS copies this many bytes; without a size it
        // would stop at the first zero byte.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        // A name with nothing after the colon removes libcurl's own Expect header, so a large body
        // is sent without waiting for a 100 Continue.
        headers = curl_slist_append(headers, "Expect:");
    }
    for (const auto& [name, value] : request.headers)
    {
        // A line break would begin another header line, and a colon in the name would shift where
        // the name ends.
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // libcurl keeps the pointer and does not copy the list, so it is freed only in Detach, after
    // the handle.
    m_HeaderList = headers;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_multi_add_handle(pump.multi, handle);
    pump.connections.push_back(this);
    pump.Schedule();
}

URLConnection::~URLConnection()
{
    Detach();
}

void URLConnection::Cancel()
{
    m_Cancelled = true;
    // Inside a transfer callback the handle may not leave the multi handle: the
    // callback refuses the bytes instead and the done message detaches it.
    if (!URLConnectionPump::Get().performing)
        Detach();
}

void URLConnection::Detach()
{
    if (m_Handle == nullptr)
        return;
    URLConnectionPump& pump = URLConnectionPump::Get();
    curl_multi_remove_handle(pump.multi, static_cast<CURL*>(m_Handle));
    curl_easy_cleanup(static_cast<CURL*>(m_Handle));
    curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
    m_Handle = nullptr;
    m_HeaderList = nullptr;
    pump.connections.erase(std::remove(pump.connections.begin(), pump.connections.end(), this), pump.connections.end());
}

// Called once per header line of each response, redirects included. A later status line replaces
// the earlier one, so the final response's stays. Returning 0 differs from the size given and
// makes libcurl abort the transfer.
size_t URLConnection::ReceiveHeader(char* text, size_t size, size_t count, void* userData)
{
    URLConnection& connection = *static_cast<URLConnection*>(userData);
    if (connection.m_Cancelled)
        return 0;
    std::string line(text, size * count);
    if (line.rfind("HTTP/", 0) == 0)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        connection.m_StatusLine = line;
    }
    return size * count;
}

void URLConnection::ReportResponse()
{
    // Reached from the first body bytes or from Complete, whichever comes first. It asks the
    // handle for its values, so it must run before Detach.
    if (m_ResponseReported)
        return;
    m_ResponseReported = true;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(m_Handle), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(static_cast<CURL*>(m_Handle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    m_Delegate->DidReceiveResponse(int(status), m_StatusLine, int64_t(length));
}

size_t URLConnection::ReceiveData(char* bytes, size_t size, size_t count, void* userData)
{
    URLConnection& connection = *static_cast<URLConnection*>(userData);
    // Bodies of challenges and redirects that are followed never arrive here.
    if (!connection.m_Cancelled)
        connection.ReportResponse();
    // Tested again because the delegate may have cancelled in DidReceiveResponse.
    if (!connection.m_Cancelled)
        connection.m_Delegate->DidReceiveData(reinterpret_cast<const uint8_t*>(bytes), size * count);
    return connection.m_Cancelled ? 0 : size * count;
}

void URLConnection::Complete(int result)
{
    // Copied to a local, since the delegate may destroy the connection, and m_ErrorText with it,
    // during DidFail.
    const std::string description = m_ErrorText[0] != 0 ? std::string(m_ErrorText) : std::string(curl_easy_strerror(CURLcode(result)));
    if (result == CURLE_OK && !m_Cancelled)
        ReportResponse();
    m_Completed = true;
    // Before the last callback, so the delegate sees a connection that is neither running nor
    // counted.
    Detach();
    if (m_Cancelled)
        return;
    // An HTTP error such as 404 is still CURLE_OK and ends in DidFinish; only a failed transfer
    // reaches DidFail.
    if (result == CURLE_OK)
        m_Delegate->DidFinish();
    else
        m_Delegate->DidFail(description);
}

int GetRunningURLConnectionCount()
{
    return int(URLConnectionPump::Get().connections.size());
}
