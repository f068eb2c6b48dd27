/*
 * Takes a web archive's bytes as they download, decodes them on a thread of the stream's own, and
 * works out which levels are ready. WebStreamFeedData fills blocks on a queue; Decode takes them
 * off, parses the header from the first and passes the body to a data stream chosen by compression
 * and cache URL. UpdateAllWebStreams then compares the decoded size with the level ends. The queue
 * has its own mutex, apart from the global one, and atomic flags tell the threads when data is all
 * fed, decoding is done or the stream has failed.
 */
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include <algorithm>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory.h"
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStreamDiskCache.h"
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    const char* const kSourceFile = "PlatformDependent/CommonWebPlugin/CorvidWebStream";
    const char* const kBadFileLength = "Bad file length.";
    const int kMaxBlocksInFlight = 9;
    const size_t kMaxPooledBlocks = 4;
    const double kWaitSeconds = 0.05;

    // Guards reference counts, the live list, data-stream creation and the per-frame update.
    Mutex& WebStreamMutex()
    {
        // Never deleted, so a stream destroyed during program exit still finds its mutex.
        static Mutex* mutex = new Mutex();
        return *mutex;
    }

    std::vector<CorvidWebStream*>& LiveStreams()
    {
        static std::vector<CorvidWebStream*>* streams = new std::vector<CorvidWebStream*>();
        return *streams;
    }

    struct BlockPool
    {
        Mutex mutex;
        std::deque<uint8_t*> blocks;
    };

    BlockPool& Pool()
    {
        static BlockPool* pool = new BlockPool();
        return *pool;
    }

    // Does nothing when the stream is already off the list, so Update and the destructor can both
    // call it. Update does so while UpdateAllWebStreams holds this mutex, so the owner thread must
    // be able to lock it again.
    void Unlink(CorvidWebStream* stream)
    {
        Mutex::AutoLock lock(WebStreamMutex());
        std::vector<CorvidWebStream*>& streams = LiveStreams();
        streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
    }
}

CorvidWebStream::CorvidWebStream(const std::string& cacheURL, int cacheVersion) : m_CacheURL(cacheURL), m_CacheVersion(cacheVersion)
{
    m_Thread.SetName("CorvidWebStream");
    m_Thread.Start(&DecoderThread, this);
    Mutex::AutoLock lock(WebStreamMutex());
    LiveStreams().push_back(this);
}

CorvidWebStream::~CorvidWebStream()
{
    // Off the list first, so no later per-frame update reaches a stream being torn down.
    Unlink(this);
    // Released: the decoder may need the web-stream mutex to make its data stream.
    m_Stop.store(true);
    m_Thread.Join();
    // Files are closed before the data stream goes, because they were registered with its blocks.
    CloseRegisteredFiles();
    delete m_DataStream;
    for (const QueuedBlock& queued : m_Queue)
        ReturnBlock(queued.block);
}

std::string CorvidWebStream::GetError()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Error;
}

void CorvidWebStream::Fail(const std::string& error)
{
    Mutex::AutoLock lock(m_QueueMutex);
    // The first error is kept. It is stored before the flag is set, so a failed stream has its
    // message.
    if (m_Failed.load())
        return;
    m_Error = error;
    m_Failed.store(true, std::memory_order_release);
}

// Holds the feeder back when decoding is slower than the download: with 9 blocks out, the count
// goes to 10, is put back to 9, and the call sleeps and tries again until the decoder has returned
// one. Null means the stream has ended or memory ran out.
uint8_t* CorvidWebStream::TakeBlock()
{
    while (m_BlocksInFlight.fetch_add(1) + 1 > kMaxBlocksInFlight)
    {
        m_BlocksInFlight.fetch_sub(1);
        if (IsFailed() || IsDone() || m_Stop.load())
            return nullptr;
        ThreadSleep(kWaitSeconds);
    }
    BlockPool& pool = Pool();
    {
        Mutex::AutoLock lock(pool.mutex);
        if (!pool.blocks.empty())
        {
            uint8_t* block = pool.blocks.front();
            pool.blocks.pop_front();
            return block;
        }
    }
    uint8_t* block = static_cast<uint8_t*>(LabeledAlloc(kWebStreamBlockSize, 16, kMemFile, 1, kSourceFile, 622));
    if (block == nullptr)
    {
        m_BlocksInFlight.fetch_sub(1);
        Fail(kDecodeOutOfMemoryError);
    }
    return block;
}

void CorvidWebStream::ReturnBlock(uint8_t* block)
{
    m_BlocksInFlight.fetch_sub(1);
    BlockPool& pool = Pool();
    Mutex::AutoLock lock(pool.mutex);
    if (pool.blocks.size() >= kMaxPooledBlocks)
        LabeledFree(block, kMemFile);
    else
        pool.blocks.push_back(block);
}

void* CorvidWebStream::DecoderThread(void* stream)
{
    static_cast<CorvidWebStream*>(stream)->Decode();
    return nullptr;
}

void CorvidWebStream::Decode()
{
    while (!m_Stop.load() && !IsFailed())
    {
        // Read before the queue is looked at. If it is set, the last block was queued earlier, so
        // an empty queue means the end; read afterwards, a block fed in between could be missed.
        const bool allFed = m_AllDataFed.load(std::memory_order_acquire);
        // Blocks go to the decoder only when full, except at the end.
        while (true)
        {
            m_QueueMutex.Lock();
            if (m_Queue.empty() || (m_Queue.front().used < kWebStreamBlockSize && !allFed))
            {
                const bool empty = m_Queue.empty();
                m_QueueMutex.Unlock();
                if (empty && allFed)
                {
                    FinishDecoding();
                    return;
                }
                break;
            }
            const QueuedBlock block = m_Queue.front();
            m_Queue.pop_front();
            m_QueueMutex.Unlock();
            if (!DecodeBlock(block))
                return;
        }
        ThreadSleep(kWaitSeconds);
    }
}

// The first block must hold the whole archive header. With a 60-byte header and 1000 bytes in the
// block, 940 go to the data stream. The block is returned on success and failure alike.
bool CorvidWebStream::DecodeBlock(QueuedBlock block)
{
    uint32_t offset = 0;
    if (!IsHeaderParsed())
    {
        if (ParseWebStreamHeader(m_Header, block.block, block.block + block.used) != kWebStreamHeaderComplete)
        {
            ReturnBlock(block.block);
            Fail("Invalid Corvid Web File (Can't parse header).");
            return false;
        }
        m_HeaderParsed.store(true, std::memory_order_release);
        offset = std::min(m_Header.headerSize, block.used);
    }
    if (m_DataStream == nullptr)
        CreateDataStream();
    if (!IsFailed())
    {
        m_DataStream->ProcessData(block.block + offset, block.used - offset);
        if (m_DataStream->HasError())
            Fail(m_DataStream->GetError());
    }
    m_BytesProcessed.fetch_add(block.used - offset);
    ReturnBlock(block.block);
    return !IsFailed();
}

void CorvidWebStream::CreateDataStream()
{
    // UpdateAllWebStreams holds this mutex while Update reads m_DataStream on another thread.
    Mutex::AutoLock lock(WebStreamMutex());
    const bool cached = !m_CacheURL.empty();
    if (m_Header.compressed)
    {
        m_DataStream = cached ? static_cast<FileStream*>(new CompressedFileStreamDiskCache(m_CacheURL, m_CacheVersion)) : new CompressedFileStreamMemory();
        return;
    }
    UncompressedFileStream* plain = cached ? new UncompressedFileStreamDiskCache(m_CacheURL, m_CacheVersion) : new UncompressedFileStream();
    m_DataStream = plain;
    uint32_t total = 0;
    if (GetPlainBodySize(m_Header, total))
        plain->SetTotalSize(total);
    else
        Fail(kBadFileLength);
}

void CorvidWebStream::FinishDecoding()
{
    if (m_DataStream != nullptr && m_DataStream->GetProcessedSize() == m_DataStream->GetTotalSize())
    {
        m_DataStream->Finish();
        if (m_DataStream->HasError())
            Fail(m_DataStream->GetError());
    }
    else
        Fail(kBadFileLength);
    // Set last, and on failure too, so whoever sees it finds the final size and any error already
    // in place.
    m_Done.store(true, std::memory_order_release);
}

void CorvidWebStream::Update()
{
    // The decoder parses the header before it makes the data stream, so m_Header can be read from
    // here on.
    if (IsFailed() || m_DataStream == nullptr)
        return;
    const std::vector<std::pair<uint32_t, uint32_t>>& levels = m_Header.levels;
    // The done flag first: once it is set the size read after it is final, so a level
    // still short of it really is cut off and not just decoded after the size was read.
    const bool decodingDone = IsDone();
    const uint32_t processed = m_DataStream->GetProcessedSize();
    int32_t ready = m_LevelsReady;
    // With level ends at 100, 250 and 400 and 300 bytes decoded, two levels are ready.
    while (size_t(ready) < levels.size() && levels[ready].second <= processed)
        ++ready;
    if (ready == m_LevelsReady && !(levels.empty() && !m_CanLoad))
    {
        // Levels that end beyond the decoded body never complete: the download would never be done.
        if (decodingDone && size_t(ready) < levels.size())
            Fail(kBadFileLength);
        return;
    }

    const int type = m_DataStream->GetStreamType();
    if (type == kCompressedMemoryStream || type == kUncompressedMemoryStream)
    {
        const DirectoryResult directory = ParseMemoryDirectory(*m_DataStream);
        if (directory == kDirectoryInvalid)
            Fail(kCantReadDirectoryError);
        // m_LevelsReady is not raised yet, so the next update tries again.
        if (directory != kDirectoryRead)
            return;
        if (m_RegisterFiles)
            RegisterFiles();
    }
    else if (!decodingDone)
        return;

    // Cached archives get here only after decoding is done, as their entry is moved into place by
    // Finish.
    m_LevelsReady = ready;
    m_CanLoad = uint32_t(m_LevelsReady) >= m_Header.levelsNeeded;
    if (size_t(m_LevelsReady) == levels.size())
        Unlink(this);
}

void CorvidWebStream::SetRegisterFiles(bool registerFiles)
{
    Mutex::AutoLock lock(WebStreamMutex());
    m_RegisterFiles = registerFiles;
    // Levels completed before the owner asked: their files are registered now.
    if (registerFiles && m_LevelsReady > 0 && !IsFailed() && m_DataStream != nullptr && m_DataStream->GetBlocks() != nullptr
        && ParseMemoryDirectory(*m_DataStream) == kDirectoryRead)
        RegisterFiles();
}

void CorvidWebStream::RegisterFiles()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    manager->Lock();
    for (const WebArchiveFile& file : m_DataStream->GetFiles())
    {
        // This runs again when more levels become ready. A name already present is skipped and not
        // recorded, so CloseRegisteredFiles closes only what this stream added.
        if (manager->HasMemoryStream(file.name))
            continue;
        if (manager->LoadMemoryStream(file.name, file.blocks, file.start, file.end))
            m_RegisteredFiles.push_back(file.name);
    }
    manager->Unlock();
}

void CorvidWebStream::CloseRegisteredFiles()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    for (const std::string& name : m_RegisteredFiles)
        manager->CloseStream(name);
}

void RetainWebStream(CorvidWebStream* stream)
{
    Mutex::AutoLock lock(WebStreamMutex());
    ++stream->m_RefCount;
}

void ReleaseWebStream(CorvidWebStream* stream)
{
    {
        Mutex::AutoLock lock(WebStreamMutex());
        if (--stream->m_RefCount > 0)
            return;
    }
    // Outside the mutex: the destructor waits for the decoder, which may itself be waiting for
    // that mutex.
    delete stream;
}

void WebStreamFeedData(CorvidWebStream* stream, const uint8_t* bytes, uint32_t count, bool last)
{
    while (count > 0 && !stream->IsFailed())
    {
        CorvidWebStream::QueuedBlock target = {0, nullptr};
        stream->m_QueueMutex.Lock();
        if (!stream->m_Queue.empty() && stream->m_Queue.back().used < kWebStreamBlockSize)
        {
            // A partly filled block is off the queue while it is filled, so the decoder cannot
            // take it and the copy needs no lock. It goes back to the end, which keeps the byte
            // order as long as one thread feeds the stream.
            target = stream->m_Queue.back();
            stream->m_Queue.pop_back();
        }
        stream->m_QueueMutex.Unlock();
        if (target.block == nullptr)
        {
            target.block = stream->TakeBlock();
            if (target.block == nullptr)
                break;
        }
        const uint32_t piece = std::min(count, kWebStreamBlockSize - target.used);
        memcpy(target.block + target.used, bytes, piece);
        target.used += piece;
        bytes += piece;
        count -= piece;
        Mutex::AutoLock lock(stream->m_QueueMutex);
        stream->m_Queue.push_back(target);
    }
    if (last)
        stream->m_AllDataFed.store(true, std::memory_order_release);
}

void UpdateAllWebStreams()
{
    Mutex::AutoLock lock(WebStreamMutex());
    // A copy: an update may take its stream off the list.
    const std::vector<CorvidWebStream*> streams = LiveStreams();
    // Holding the mutex keeps a listed stream from being destroyed midway, as its destructor needs
    // it to unlink.
    for (CorvidWebStream* stream : streams)
        stream->Update();
}

bool FinishWebStreamNow(CorvidWebStream* stream)
{
    // Before the last data the decoder would keep waiting for more, and the join might never end.
    if (!stream->IsAllDataFed())
        return false;
    stream->m_Thread.Join();
    stream->Update();
    return true;
}

// Streams whose levels are all ready have left the list and are not counted.
int GetLiveWebStreamCount()
{
    Mutex::AutoLock lock(WebStreamMutex());
    return int(LiveStreams().size());
}
