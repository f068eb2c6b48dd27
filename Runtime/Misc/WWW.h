#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include "Runtime/GameCode/CallDelayed.h"

class CorvidWebStream;

// The engine's download object: one URL fetched in the background, its bytes
// readable while they arrive. The platform subclass does the transfer; this base
// hands the bytes to a web-archive stream when the download turns out to be one.
// Main thread only.
class WWW
{
public:
    WWW(bool cached, int cacheVersion);
    virtual ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    virtual void Retain() = 0;
    // Deletes the object once the count falls to 0.
    virtual void Release() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    // Usable: the transfer ended, or with a web stream, enough levels are ready or it failed.
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null while there is none.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    std::string GetStoredText() const { return m_StoredText; }
    virtual bool IsDownloadFinished() = 0;
    virtual bool UpdateWebStreamNow() = 0;
    // Scripts may read the data.
    int GetDataAccessMode() const { return 1; }
    virtual int GetType() = 0;

    CorvidWebStream* GetWebStream() const { return m_WebStream; }
    void SetThreadPriority(int priority);
    // Registers the archive's files with the persistent manager as they complete, so
    // that a downloaded bundle or streamed level can be loaded by name.
    void SetRegisterWebStreamFiles(bool registerFiles);

protected:
    friend void FeedWebStream(WWW& www, bool downloadDone);

    CorvidWebStream* m_WebStream = nullptr;
    bool m_StreamChecked = false;
    size_t m_BytesFed = 0;
    bool m_Cached;
    int32_t m_CacheVersion;
    int32_t m_ThreadPriority;
    bool m_RegisterFiles = false;
    std::string m_StoredText;
};

typedef std::map<std::string, std::string> WWWHeaders;

// Made by the platform, started, with no reference yet. postData may be null (postLength -1).
WWW* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaders& headers, bool cached, int cacheVersion);
// After each received chunk, and once more when the transfer ended.
void FeedWebStream(WWW& www, bool downloadDone);
// Resumes the coroutine's continuation once the download IsDone; holds a reference meanwhile.
void WaitForWWW(WWW* www, DelayedCall* continuation, Object* behaviour, void* userData, CleanupUserData* cleanup);
// Removes the behaviour's waits, running their clean-ups.
void CancelWWWWaits(Object* behaviour);
// The complete size the web stream's header declares; 0 without one.
uint32_t GetWebStreamExpectedSize(WWW& www);
