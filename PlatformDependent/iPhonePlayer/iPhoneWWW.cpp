/*
 * Downloads a URL into one growing memory block and feeds a web stream as bytes arrive. The object
 * builds the request and holds the delegate, which owns the connection; the connection calls the
 * delegate with the response, the data and the finish or failure. Failures and cancelling go
 * through End, which sets finished and the error that the object's getters read. The block's
 * growth is charged to the web memory budget and given back when the delegate is destroyed.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include <cstdlib>
#include <cstring>
#include <limits>
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kSourceFile = "PlatformDependent/iPhonePlayer/iPhoneWWW";
    const char* const kOutOfMemory = "WWW: out of memory";
    const size_t kMaxCredentialLength = 255;
    // The largest download kept in memory.
    const uint32_t kMaxDownloadSize = kMaxWebArchiveBodySize;
}

// Without a scheme the authority starts at 0: "me:pw@host/x" gives user "me", password "pw" and
// returns "host/x". With no colon the credentials are all user. Each part is cut to 255
// characters, and a URL without credentials comes back unchanged.
std::string StripURLCredentials(const std::string& url, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    const size_t scheme = url.find("://");
    const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
    const size_t at = url.find('@', authority);
    if (at == std::string::npos || at >= authorityEnd)
        return url;
    const std::string credentials = url.substr(authority, at - authority);
    const size_t colon = credentials.find(':');
    user = credentials.substr(0, std::min(colon, kMaxCredentialLength));
    if (colon != std::string::npos)
        password = credentials.substr(colon + 1, kMaxCredentialLength);
    return url.substr(0, authority) + url.substr(at + 1);
}

ConnectionDelegate::~ConnectionDelegate()
{
    // The connection goes first, as it holds a pointer to this delegate, whose buffer is freed
    // next.
    connection.reset();
    free(data);
    WebMemoryBudget::Release(budgeted);
}

void ConnectionDelegate::End(const std::string& text)
{
    if (finished)
        return;
    // Set before Cancel and Fail, so a further End returns at once and the first error stands.
    finished = true;
    error = text;
    if (connection)
        connection->Cancel();
    if (www != nullptr && www->GetWebStream() != nullptr)
        www->GetWebStream()->Fail(text);
}

void ConnectionDelegate::DidReceiveResponse(int status, const std::string& statusLine, int64_t expectedLength)
{
    uploadFinished = true;
    if (status >= 400)
    {
        // An error page is no download.
        const size_t reason = statusLine.find(' ');
        End(reason != std::string::npos ? statusLine.substr(reason + 1) : std::to_string(status));
        return;
    }
    // An announced size that cannot fit ends the transfer before its data is stored. A negative
    // length counts as 0 and leaves the size unknown.
    if (expectedLength > int64_t(kMaxDownloadSize) || uint64_t(std::max<int64_t>(expectedLength, 0)) > WebMemoryBudget::GetLimit())
    {
        ReportLogMessage(kOutOfMemory, 0, kSourceFile, __LINE__, kLogModeError, 0);
        End(kOutOfMemory);
        return;
    }
    if (expectedLength > 0)
        estimated_size = uint32_t(expectedLength);
}

// Makes room for count more bytes, or ends the transfer and returns false. It reads www unchecked,
// so the caller tests that first. The budget is reserved before realloc and handed back if that
// fails, so budgeted matches the growth really made.
bool ConnectionDelegate::Grow(size_t count)
{
    const uint64_t needed = uint64_t(size) + count;
    if (needed <= alloc_size)
        return true;
    if (needed <= kMaxDownloadSize)
    {
        const uint64_t expected = www->GetExpectedSize();
        // The expected size is taken in one step when it covers the buffer plus the new bytes;
        // otherwise the new size is count plus 1.5 times the buffer. From 2 bytes, 1000 arriving
        // bytes give 1003 with no expected size, and 5000 if that is expected.
        uint64_t grown = expected >= uint64_t(alloc_size) + count && expected <= kMaxDownloadSize ? expected : uint64_t(count + double(alloc_size) * 1.5);
        grown = std::min<uint64_t>(std::max(grown, needed), kMaxDownloadSize);
        // Near the budget only what arrived is kept.
        if (!WebMemoryBudget::TryReserve(grown - alloc_size))
            grown = WebMemoryBudget::TryReserve(needed - alloc_size) ? needed : 0;
        if (grown != 0)
        {
            if (uint8_t* moved = static_cast<uint8_t*>(realloc(data, size_t(grown))))
            {
                budgeted += grown - alloc_size;
                data = moved;
                alloc_size = uint32_t(grown);
                return true;
            }
            WebMemoryBudget::Release(grown - alloc_size);
        }
    }
    // The old buffer stays valid for readers of what arrived.
    ReportLogMessage(kOutOfMemory, 0, kSourceFile, __LINE__, kLogModeError, 0);
    End(kOutOfMemory);
    return false;
}

void ConnectionDelegate::DidReceiveData(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || finished || www == nullptr)
        return;
    if (!Grow(count))
        return;
    // Grow may have moved the buffer, so pointers from GetData hold only until more data arrives.
    memcpy(data + size, bytes, count);
    size += uint32_t(count);
    const double remaining = estimated_size > size ? double(estimated_size - size) : 0.0;
    // At least 0.1, so the first bytes do not give a huge rate. With 250 of 1000 bytes after 0.5
    // the rate is 500 and eta is 1.5; an unknown size gives 0.
    const double elapsed = std::max(GetTimeSinceStartup() - startTime, 0.1);
    const double rate = double(size) / elapsed;
    eta = float(remaining / rate);
    FeedWebStream(*www, false);
}

void ConnectionDelegate::DidFail(const std::string& description)
{
    End(description);
}

void ConnectionDelegate::DidFinish()
{
    finished = true;
    if (www != nullptr)
        FeedWebStream(*www, true);
}

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached, int cacheVersion) : WWW(cached, cacheVersion)
{
    m_Delegate.www = this;
    m_Delegate.alloc_size = 2;
    m_Delegate.data = static_cast<uint8_t*>(calloc(2, 1));
    m_Delegate.eta = std::numeric_limits<double>::infinity();
    m_Delegate.startTime = GetTimeSinceStartup();

    URLRequest request;
    m_URL = StripURLCredentials(url != nullptr ? url : "", request.user, request.password);
    m_Delegate.user = request.user;
    m_Delegate.passwd = request.password;
    request.url = m_URL;
    if (postData != nullptr && postLength > 0)
    {
        request.post = true;
        const uint8_t* bytes = static_cast<const uint8_t*>(postData);
        request.body.assign(bytes, bytes + postLength);
        request.headers.push_back({"Content-Length", std::to_string(postLength)});
        for (const auto& [name, value] : headers)
            request.headers.push_back({name, value});
    }
    // Created last, since it takes the delegate, whose callbacks use the www pointer, buffer and
    // start time set above.
    m_Delegate.connection = std::make_unique<URLConnection>(request, &m_Delegate);
}

iPhoneWWW::~iPhoneWWW()
{
    // Cleared first, so a callback during the connection's teardown finds no owner.
    m_Delegate.www = nullptr;
    m_Delegate.connection.reset();
}

void iPhoneWWW::Release()
{
    if (m_RefCount.Release())
        delete this;
}

void iPhoneWWW::Cancel()
{
    if (m_Delegate.finished)
        return;
    m_Delegate.aborted = true;
    m_Delegate.End("WWW: cancelled");
}

// With a web stream the stream's state decides, and finished is not consulted.
bool iPhoneWWW::IsDone()
{
    CorvidWebStream* stream = GetWebStream();
    if (stream != nullptr)
        return stream->CanLoad() || stream->IsFailed();
    return m_Delegate.finished;
}

float iPhoneWWW::GetProgress()
{
    return m_Delegate.estimated_size > 0 ? float(m_Delegate.size) / float(m_Delegate.estimated_size) : 0.0F;
}

bool iPhoneWWW::UpdateWebStreamNow()
{
    CorvidWebStream* stream = GetWebStream();
    return stream != nullptr && FinishWebStreamNow(stream);
}

uint32_t iPhoneWWW::GetExpectedSize()
{
    return m_Delegate.estimated_size != 0 ? m_Delegate.estimated_size : GetWebStreamExpectedSize(*this);
}

WWW* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached, int cacheVersion)
{
    return new iPhoneWWW(url, postData, postLength, headers, cached, cacheVersion);
}
