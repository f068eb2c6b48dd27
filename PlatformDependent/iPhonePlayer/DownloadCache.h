#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// One cache folder under the cache root: its entries by age, their sizes and its limits.
struct CacheRecord
{
    struct Entry
    {
        std::string path;
        uint32_t size;
        int32_t version;
        time_t time;
    };

    CacheRecord();
    // Stops and joins the scan first.
    ~CacheRecord();
    CacheRecord(const CacheRecord&) = delete;
    CacheRecord& operator=(const CacheRecord&) = delete;

    bool perProduct = false;
    std::string folder;
    uint64_t expiration;
    int64_t usedBytes = 0;
    int64_t maximumBytes = 0;
    int64_t maximumAvailable = 0;
    uint64_t expiryDelay;
    Thread scanThread;
    Mutex mutex;  // guards entries and usedBytes
    std::atomic<bool> scanDone{false};
    std::multimap<time_t, Entry> entries;
};

// Decoded web archives kept on the device: one folder per archive under
// Library/CorvidCache/Shared, written in Library/CorvidCache/Temp first.
class DownloadCache
{
public:
    // Opens "Shared" and cleans the temporary area; the scan of the entries runs on.
    void Initialize();
    void OpenCache(const std::string& folder, int64_t maximumBytes, bool perProduct);
    CacheRecord* GetCurrentCache() { return m_Cache; }
    bool IsReady() const { return m_Ready.load(); }

    static void AddEntry(CacheRecord& cache, const std::string& entryFolder, uint32_t size);
    // True when the free room is at least bytes afterwards; evicts the oldest entries not in use.
    static bool FreeSpace(CacheRecord& cache, int64_t bytes);

private:
    static void* ScanThread(void* cache);

    bool m_Enabled = false;
    CacheRecord* m_Cache = nullptr;
    std::atomic<bool> m_Ready{false};
};

// Made and initialised on first use, from any thread.
DownloadCache& GetDownloadCache();

// SHA-1 of the URL (as sent: no credentials) plus "@version" when the version is not 0.
std::string GetCacheEntryName(const CacheRecord& cache, const std::string& url, int version);
// With create the folders are made; empty when that fails. An empty name gives the cache folder.
std::string GetCacheEntryPath(const CacheRecord& cache, const std::string& name, bool create);
std::string GetCachePath(const std::string& relative, bool create);
// A new temporary entry folder, made; empty when it cannot be.
std::string GetCacheTempFolder();

// Bytes written, 0 on failure.
int WriteEntryInfo(const std::string& entryFolder, const std::vector<std::string>& fileNames);
// With fileNames the names must be there too.
bool ReadEntryInfo(const std::string& entryFolder, time_t& time, std::vector<std::string>* fileNames);
void WriteCacheInfo(CacheRecord& cache, bool renewExpiration);
bool ReadCacheInfo(const std::string& folder, uint64_t& expiration);
int64_t GetDirectorySize(const std::string& path);
bool CreateDirectoryRecursive(const std::string& path);

const char* const kCacheInfoFileName = "__info";
const char* const kCacheLockFileName = "__lock";
