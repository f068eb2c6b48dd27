/*
 * Polls downloads on behalf of waiting behaviours and feeds arriving bytes to a web stream. A wait
 * holds a reference to its download in a record that the delayed call's cleanup releases. Feeding
 * first checks the header, creates the stream once that is complete, then passes on only new
 * bytes.
 */
#include "Runtime/Misc/WWW.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"

namespace
{
    struct WaitRecord
    {
        WWW* www;
        DelayedCall* continuation;
        void* userData;
        CleanupUserData* cleanup;
    };

    // Matches by record address, so finishing one wait leaves other waits of the same behaviour in
    // place.
    int IsThisRecord(void* callUserData, void* record)
    {
        return callUserData == record;
    }

    void PollWWW(Object* behaviour, void* userData)
    {
        WaitRecord* record = static_cast<WaitRecord*>(userData);
        // A wait without a download counts as done at its first poll.
        if (record->www != nullptr && !record->www->IsDone())
            return;
        record->continuation(behaviour, record->userData);
        // Comes last because cancelling may run the cleanup that deletes the record.
        CancelCallDelayed(behaviour, &PollWWW, &IsThisRecord, record);
    }

    void ReleaseWaitRecord(void* userData)
    {
        WaitRecord* record = static_cast<WaitRecord*>(userData);
        if (record->www != nullptr)
            record->www->Release();
        if (record->cleanup != nullptr)
            record->cleanup(record->userData);
        delete record;
    }
}

WWW::WWW(bool cached, int cacheVersion) : m_Cached(cached), m_CacheVersion(cacheVersion), m_ThreadPriority(kNormalPriority)
{
}

WWW::~WWW()
{
    // Gives back the reference taken in FeedWebStream.
    if (m_WebStream != nullptr)
        ReleaseWebStream(m_WebStream);
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->GetThread().SetPriority(priority);
}

void WWW::SetRegisterWebStreamFiles(bool registerFiles)
{
    m_RegisterFiles = registerFiles;
    if (m_WebStream != nullptr)
        m_WebStream->SetRegisterFiles(registerFiles);
}

void FeedWebStream(WWW& www, bool downloadDone)
{
    if (!www.m_StreamChecked)
    {
        www.LockPartialData();
        WebArchiveHeader header;
        const uint8_t* data = www.GetPartialData();
        const WebStreamHeaderResult result = ParseWebStreamHeader(header, data, data + www.GetPartialSize());
        www.UnlockPartialData();
        // An incomplete header sets no flag, so the next call parses again from the first byte. An
        // invalid one ends the checks without a stream.
        if (result == kWebStreamHeaderComplete)
        {
            www.m_WebStream = www.m_Cached ? new CorvidWebStream(www.GetUrl(), www.m_CacheVersion) : new CorvidWebStream(std::string(), 0);
            // Applies settings that may have been made before the stream existed.
            www.m_WebStream->GetThread().SetPriority(www.m_ThreadPriority);
            www.m_WebStream->SetRegisterFiles(www.m_RegisterFiles);
            RetainWebStream(www.m_WebStream);
            www.m_StreamChecked = true;
        }
        else if (result == kWebStreamHeaderInvalid)
            www.m_StreamChecked = true;
    }
    if (www.m_WebStream == nullptr)
        return;
    www.LockPartialData();
    const size_t size = www.GetPartialSize();
    // With 1000 bytes fed and 1500 present, this passes 500 bytes starting at offset 1000.
    WebStreamFeedData(www.m_WebStream, www.GetPartialData() + www.m_BytesFed, uint32_t(size - www.m_BytesFed), downloadDone);
    www.m_BytesFed = size;
    www.UnlockPartialData();
}

void WaitForWWW(WWW* www, DelayedCall* continuation, Object* behaviour, void* userData, CleanupUserData* cleanup)
{
    WaitRecord* record = new WaitRecord{www, continuation, userData, cleanup};
    // Keeps the download alive until ReleaseWaitRecord runs.
    if (www != nullptr)
        www->Retain();
    CallDelayed(&PollWWW, behaviour, 0.0F, record, -1.0F, &ReleaseWaitRecord,
        DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
}

void CancelWWWWaits(Object* behaviour)
{
    CancelCallDelayed(behaviour, &PollWWW);
}

uint32_t GetWebStreamExpectedSize(WWW& www)
{
    CorvidWebStream* stream = www.GetWebStream();
    // Zero means the size is not known yet, or there is no stream.
    return stream != nullptr && stream->IsHeaderParsed() ? stream->GetHeader().completeSize : 0;
}
