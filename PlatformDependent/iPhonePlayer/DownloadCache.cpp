/*
 * Keeps downloaded archives in one folder per entry below a cache root and evicts the oldest when
 * room is short. Opening a cache replaces the current record, settles its expiry time and starts a
 * background scan that measures the entry folders, drops expired ones and fills the age-ordered
 * map that FreeSpace later walks. That map and the byte total are shared between the scan and
 * callers, so both change under the record's mutex. Small line-based text files carry times and
 * file names between runs, and the functions that write and read them must agree on the order of
 * lines.
 */
#include "PlatformDependent/iPhonePlayer/DownloadCache.h"
#include <sys/stat.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <set>
#include "PlatformDependent/CommonWebPlugin/Sha1HexDigest.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const uint64_t kExpiryDelay = 12960000;  // 150 days
    const int64_t kUnlimited = INT64_MAX;

    std::string CacheRoot()
    {
        return GetLibraryFolder() + "/CorvidCache";
    }

    // Callers must test read before using the lines, because a vector comes back after a failed
    // read as well.
    std::vector<std::string> ReadLines(const std::string& path, bool& read)
    {
        std::string text;
        read = ReadFileToString(path, text);
        return SplitString(text.data(), text.size(), '\n');
    }

    bool IsFolder(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool IsRegularFile(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    std::string LastComponent(const std::string& path)
    {
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    void CleanTemporaryArea()
    {
        std::set<std::string> items;
        ListDirectory(CacheRoot() + "/Temp", items);
        for (const std::string& item : items)
        {
            // A folder survives only if it holds a lock file and is reported in use; everything
            // else left in the area goes.
            if (IsRegularFile(item + "/" + kCacheLockFileName) && IsFileInUse(item))
                continue;
            RemovePathRecursive(item);
        }
    }
}

CacheRecord::CacheRecord() : expiration(INT32_MAX), expiryDelay(kExpiryDelay)
{
}

// Runs when OpenCache deletes the previous record. Raising scanDone makes the scan stop before its
// next folder, and the join has to finish before the members go, because ScanThread works on this
// record by reference.
CacheRecord::~CacheRecord()
{
    scanDone.store(true);
    scanThread.Join(true);
}

void DownloadCache::Initialize()
{
    m_Ready.store(false);
    m_Enabled = true;
    OpenCache("Shared", kUnlimited, false);
    CleanTemporaryArea();
    m_Ready.store(true);
}

void DownloadCache::OpenCache(const std::string& folder, int64_t maximumBytes, bool perProduct)
{
    delete m_Cache;
    m_Cache = nullptr;
    CacheRecord* cache = new CacheRecord();
    cache->maximumBytes = maximumBytes;
    cache->maximumAvailable = maximumBytes;
    cache->perProduct = perProduct;
    cache->folder = folder;
    // The renewal goes to the opened folder's own info file, which is the one read back.
    WriteCacheInfo(*cache, true);
    // WriteCacheInfo returns at once when the folder does not exist, so the expiry is also set
    // here; the read then replaces it if an info file with a first line is found.
    cache->expiration = uint64_t(time(nullptr)) + cache->expiryDelay;
    ReadCacheInfo(CacheRoot() + "/" + folder, cache->expiration);
    {
        Mutex::AutoLock lock(cache->mutex);
        cache->entries.clear();
        cache->usedBytes = 0;
    }
    // The scan ends as soon as it sees this flag raised, so it must be down before the thread
    // starts.
    cache->scanDone.store(false);
    m_Cache = cache;
    cache->scanThread.SetName("CorvidCacheScan");
    cache->scanThread.Start(&ScanThread, cache);
}

void* DownloadCache::ScanThread(void* record)
{
    CacheRecord& cache = *static_cast<CacheRecord*>(record);
    std::set<std::string> items;
    ListDirectory(CacheRoot() + "/" + cache.folder, items);
    for (const std::string& item : items)
    {
        if (cache.scanDone.load() || cache.scanThread.IsQuitSignaled())
            break;
        if (IsFolder(item))
            AddEntry(cache, item, uint32_t(GetDirectorySize(item)));
    }
    // WriteCacheInfo looks up the oldest entry in the map and takes no lock itself, so its caller
    // holds the mutex here.
    Mutex::AutoLock lock(cache.mutex);
    WriteCacheInfo(cache, false);
    cache.scanDone.store(true);
    return nullptr;
}

void DownloadCache::AddEntry(CacheRecord& cache, const std::string& entryFolder, uint32_t size)
{
    time_t entryTime = 0;
    if (!ReadEntryInfo(entryFolder, entryTime, nullptr))
        entryTime = 0;
    // An entry without readable info has time 0: it is exempt from expiry but sorts first in the
    // map, so FreeSpace tries it first. With the 150-day delay, an entry stamped 1000000 is
    // removed once the clock passes 13960000.
    if (entryTime > 0 && uint64_t(entryTime) + cache.expiryDelay < uint64_t(time(nullptr)))
    {
        RemovePathRecursive(entryFolder);
        return;
    }
    const std::string name = LastComponent(entryFolder);
    const size_t at = name.find_last_of('@');
    const int32_t version = at == std::string::npos ? 0 : StringToInt(name.c_str() + at + 1);
    Mutex::AutoLock lock(cache.mutex);
    cache.usedBytes += size;
    cache.entries.insert({entryTime, {entryFolder, size, version, entryTime}});
}

bool DownloadCache::FreeSpace(CacheRecord& cache, int64_t bytes)
{
    Mutex::AutoLock lock(cache.mutex);
    // Room is the maximum less the used bytes. With a maximum of 100, 90 used and 30 wanted,
    // dropping an oldest entry of 25 leaves 65 used and 35 free, which ends the loop. An entry
    // whose folder has already vanished is just taken off the books; one that is in use or cannot
    // be removed stays and keeps counting.
    for (auto it = cache.entries.begin(); it != cache.entries.end() && cache.maximumBytes - cache.usedBytes < bytes;)
    {
        const CacheRecord::Entry& entry = it->second;
        if (!DirectoryExists(entry.path) || (!IsFileInUse(entry.path) && RemovePathRecursive(entry.path)))
        {
            cache.usedBytes -= entry.size;
            it = cache.entries.erase(it);
        }
        else
            ++it;
    }
    return cache.maximumBytes - cache.usedBytes >= bytes;
}

DownloadCache& GetDownloadCache()
{
    // A function-local static: two first requests at once make one cache.
    static DownloadCache* cache = [] {
        DownloadCache* made = new DownloadCache();
        made->Initialize();
        return made;
    }();
    return *cache;
}

std::string GetCacheEntryName(const CacheRecord& cache, const std::string& url, int version)
{
    // The text and its order decide the folder name, so changing either makes existing entries
    // unfindable. URL u with version 3 hashes u@3; with version 0 it hashes u alone.
    std::string key = url;
    if (cache.perProduct)
        key += GetPlayerSettings().GetAbsoluteURL();
    if (version != 0)
        key += FormatString("@%d", version);
    return Sha1HexDigest(key.data(), key.size());
}

std::string GetCachePath(const std::string& relative, bool create)
{
    const std::string path = relative.empty() ? CacheRoot() : CacheRoot() + "/" + relative;
    if (!create)
        return path;
    return CreateDirectoryRecursive(path) ? path : std::string();
}

std::string GetCacheEntryPath(const CacheRecord& cache, const std::string& name, bool create)
{
    return GetCachePath(name.empty() ? cache.folder : cache.folder + "/" + name, create);
}

std::string GetCacheTempFolder()
{
    return GetCachePath("Temp/" + UUIDToHexString(), true);
}

int WriteEntryInfo(const std::string& entryFolder, const std::vector<std::string>& fileNames)
{
    // The lines are a negative marker, the time, the count, then one name each: files a and b
    // written at 1000 give -1, 1000, 2, a, b. ReadEntryInfo refuses a first line that is not
    // negative.
    std::string text = FormatString("%i\n%i\n%i\n", -1, int(time(nullptr)), int(fileNames.size()));
    for (const std::string& name : fileNames)
        text += name + "\n";
    File file;
    if (!file.Open(entryFolder + "/" + kCacheInfoFileName, kFileModeWrite, kFileFlagSilent))
        return 0;
    const bool written = file.Write(text.data(), int(text.size())) && file.Close();
    return written ? int(text.size()) : 0;
}

bool ReadEntryInfo(const std::string& entryFolder, time_t& time, std::vector<std::string>* fileNames)
{
    bool read = false;
    const std::vector<std::string> lines = ReadLines(entryFolder + "/" + kCacheInfoFileName, read);
    if (!read || lines.size() < 3 || StringToInt(lines[0].c_str()) >= 0)
        return false;
    time = time_t(strtoll(lines[1].c_str(), nullptr, 10));
    if (fileNames == nullptr)
        return true;
    // The count is checked against the lines present before copying, so a cut-off list fails
    // instead of being read past its end. A count of 2 needs at least five lines.
    const long count = strtol(lines[2].c_str(), nullptr, 10);
    if (lines.size() < 4 || count < 0 || size_t(count) > lines.size() - 3)
        return false;
    fileNames->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

void WriteCacheInfo(CacheRecord& cache, bool renewExpiration)
{
    const std::string folder = CacheRoot() + "/" + cache.folder;
    if (!IsFolder(folder))
        return;
    if (renewExpiration)
        cache.expiration = uint64_t(time(nullptr)) + cache.expiryDelay;
    // The map is ordered by time, so its first key is the oldest entry.
    const unsigned long long oldest = cache.entries.empty() ? 0 : (unsigned long long)cache.entries.begin()->first;
    const std::string text = FormatString("%llu\n%d\n%llu\n", (unsigned long long)cache.expiration, 1, oldest);
    WriteBytesToFile(text.data(), int(text.size()), folder + "/" + kCacheInfoFileName);
}

bool ReadCacheInfo(const std::string& folder, uint64_t& expiration)
{
    bool read = false;
    const std::vector<std::string> lines = ReadLines(folder + "/" + kCacheInfoFileName, read);
    if (!read || lines.empty())
        return false;
    // Assigned before the layout check: a file of exactly two lines returns false but has already
    // changed expiration.
    expiration = strtoull(lines[0].c_str(), nullptr, 10);
    return lines.size() == 1 || (lines.size() >= 3 && StringToInt(lines[1].c_str()) >= 1);
}

int64_t GetDirectorySize(const std::string& path)
{
    if (!IsFolder(path))
        return 0;
    std::set<std::string> items;
    ListDirectory(path, items);
    int64_t total = 0;
    for (const std::string& item : items)
    {
        struct stat info;
        // lstat does not follow links, so a linked folder inside the tree is neither entered nor
        // counted and cannot make the recursion loop.
        if (lstat(item.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            total += GetDirectorySize(item);
        else if (S_ISREG(info.st_mode))
            total += info.st_size;
    }
    return total;
}

// Makes missing parents first. For /a/b it recurses to /a, whose parent is empty, and the
// recursion stops there.
bool CreateDirectoryRecursive(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    const std::string parent = path.substr(0, slash);
    if (!parent.empty() && !IsFolder(parent) && !CreateDirectoryRecursive(parent))
        return false;
    if (IsFolder(path))
        return true;
    if (IsRegularFile(path))
        return false;
    // mkdir also fails when another thread made the folder in the meantime, so a folder that
    // exists by now counts as success.
    return mkdir(path.c_str(), 0755) == 0 || IsFolder(path);
}
