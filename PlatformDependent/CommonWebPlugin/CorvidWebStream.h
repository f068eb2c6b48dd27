#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class FileStream;

// A web archive decoded while it downloads: the download feeds received bytes,
// a decoder thread of its own turns them into the archive's files, and the main
// thread follows the levels as they complete and, when asked, registers the
// complete files with the persistent manager as in-memory files.
class CorvidWebStream
{
public:
    // With a cache URL the decoded files go to the download cache instead of memory.
    CorvidWebStream(const std::string& cacheURL, int cacheVersion);
    CorvidWebStream(const CorvidWebStream&) = delete;
    CorvidWebStream& operator=(const CorvidWebStream&) = delete;

    bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    bool CanLoad() const { return m_CanLoad; }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    bool IsAllDataFed() const { return m_AllDataFed.load(std::memory_order_acquire); }
    std::string GetError();
    // The header's fields once IsHeaderParsed.
    const WebArchiveHeader& GetHeader() const { return m_Header; }
    int GetLevelsReady() const { return m_LevelsReady; }
    // Null until the header was parsed. Main thread: inside the update or once done.
    FileStream* GetDataStream() const { return m_DataStream; }
    Thread& GetThread() { return m_Thread; }

    // While set, the update registers the complete files with the persistent manager;
    // setting it registers those of the levels already complete.
    void SetRegisterFiles(bool registerFiles);
    bool GetRegisterFiles() const { return m_RegisterFiles; }

    // Ends the stream with the error unless it failed already; the decoder stops.
    void Fail(const std::string& error);

private:
    friend void RetainWebStream(CorvidWebStream* stream);
    friend void ReleaseWebStream(CorvidWebStream* stream);
    friend void WebStreamFeedData(CorvidWebStream* stream, const uint8_t* bytes, uint32_t count, bool last);
    friend void UpdateAllWebStreams();
    friend bool FinishWebStreamNow(CorvidWebStream* stream);
    ~CorvidWebStream();

    struct QueuedBlock
    {
        uint32_t used;
        uint8_t* block;
    };

    static void* DecoderThread(void* stream);
    void Decode();
    bool DecodeBlock(QueuedBlock block);
    void FinishDecoding();
    void CreateDataStream();
    void Update();
    void RegisterFiles();
    void CloseRegisteredFiles();
    uint8_t* TakeBlock();
    void ReturnBlock(uint8_t* block);

    std::atomic<int32_t> m_BlocksInFlight{0};
    std::string m_CacheURL;
    int32_t m_CacheVersion;
    int32_t m_LevelsReady = 0;
    int32_t m_RefCount = 0;
    std::atomic<uint32_t> m_BytesProcessed{0};
    bool m_RegisterFiles = false;
    bool m_CanLoad = false;
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_AllDataFed{false};
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    std::string m_Error;  // under m_QueueMutex
    WebArchiveHeader m_Header;
    Thread m_Thread;
    FileStream* m_DataStream = nullptr;
    std::deque<QueuedBlock> m_Queue;
    Mutex m_QueueMutex;
    // Files this stream registered, closed again when it goes: they read its blocks.
    std::vector<std::string> m_RegisteredFiles;
};

void RetainWebStream(CorvidWebStream* stream);
// At 0 references the decoder thread is stopped and joined and the stream freed.
void ReleaseWebStream(CorvidWebStream* stream);
// The next received bytes of the archive, from its first byte on; last marks the end.
void WebStreamFeedData(CorvidWebStream* stream, const uint8_t* bytes, uint32_t count, bool last);
// Once per frame, main thread.
void UpdateAllWebStreams();
// Once all data was fed: waits for the decoder, then updates the stream; true then.
// Before that it returns false at once, since the main thread still has bytes to feed.
bool FinishWebStreamNow(CorvidWebStream* stream);

const uint32_t kWebStreamBlockSize = 131072;
// Live streams, for tests.
int GetLiveWebStreamCount();
