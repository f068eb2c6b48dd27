#pragma once
#include <memory>
#include <string>
#include "Platform/URLConnection.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Threads/RefCounter.h"

class iPhoneWWW;

// The transfer state of one download, fed by its URL connection's callbacks.
class ConnectionDelegate : public URLConnectionDelegate
{
public:
    ~ConnectionDelegate() override;

    void DidReceiveResponse(int status, const std::string& statusLine, int64_t expectedLength) override;
    void DidReceiveData(const uint8_t* bytes, size_t count) override;
    void DidFail(const std::string& description) override;
    void DidFinish() override;
    // Ends the transfer with the error: the connection stops and a web stream fails too.
    void End(const std::string& error);

    bool finished = false;
    bool uploadFinished = false;
    bool aborted = false;
    uint8_t* data = nullptr;
    std::string error;
    std::string user;
    std::string passwd;
    double eta = 0.0;
    uint32_t estimated_size = 0;
    uint32_t alloc_size = 0;
    uint32_t size = 0;
    uint64_t budgeted = 0;  // bytes of the buffer held in the web memory budget
    double startTime = 0.0;
    iPhoneWWW* www = nullptr;
    std::unique_ptr<URLConnection> connection;

private:
    bool Grow(size_t count);
};

class iPhoneWWW : public WWW
{
public:
    iPhoneWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached, int cacheVersion);
    ~iPhoneWWW() override;

    void Retain() override { m_RefCount.Retain(); }
    void Release() override;
    const uint8_t* GetData() override { return m_Delegate.data; }
    const uint8_t* GetPartialData() override { return m_Delegate.data; }
    size_t GetSize() override { return m_Delegate.size; }
    size_t GetPartialSize() override { return m_Delegate.size; }
    double GetETA() override { return m_Delegate.finished ? 0.0 : m_Delegate.eta; }
    // Everything runs on the main thread.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override { return m_Delegate.uploadFinished ? 1.0F : 0.0F; }
    const char* GetError() override { return m_Delegate.error.empty() ? nullptr : m_Delegate.error.c_str(); }
    const char* GetUrl() override { return m_URL.c_str(); }
    bool IsDownloadFinished() override { return m_Delegate.finished; }
    bool UpdateWebStreamNow() override;
    int GetType() override { return 1; }

    uint32_t GetExpectedSize();

private:
    ConnectionDelegate m_Delegate;
    std::string m_URL;
    RefCounter m_RefCount;
};

// The URL without its credentials, and the credentials. They are taken from the
// authority only (between "://" and the first '/', '?' or '#'), never from the path or query.
std::string StripURLCredentials(const std::string& url, std::string& user, std::string& password);
