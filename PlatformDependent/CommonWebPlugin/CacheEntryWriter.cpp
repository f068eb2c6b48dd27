/*
 * Builds a cache entry in a temporary folder and renames it into place when it is complete.
 * MakeRoom comes first, then WriteChunk for the body's pieces in order, then Finish, which writes
 * the entry's info and registers the entry. The methods report through the caller's error string:
 * a failure sets it, and Finish does nothing once it is set. A temporary folder that was not moved
 * is deleted by the destructor.
 */
#include "PlatformDependent/CommonWebPlugin/CacheEntryWriter.h"
#include <cstdio>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DownloadCache.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kCantWriteError = "Couldn't write to cache file!";
}

CacheEntryWriter::CacheEntryWriter(const std::string& url, int version) : m_URL(url), m_Version(version)
{
    // An empty folder name means there is nowhere to write; MakeRoom turns that into the error.
    m_TempFolder = GetCacheTempFolder();
    if (!m_TempFolder.empty() && m_Lock.Open(m_TempFolder + "/" + kCacheLockFileName, kFileModeWrite, 0))
        m_Lock.LockExclusively();
}

CacheEntryWriter::~CacheEntryWriter()
{
    // After a successful rename the temporary path no longer exists, so the entry is left alone.
    if (m_TempFolder.empty() || !DirectoryExists(m_TempFolder))
        return;
    m_Output.Close();
    m_Lock.Close();
    RemovePathRecursive(m_TempFolder);
}

bool CacheEntryWriter::MakeRoom(uint32_t total, std::string& error)
{
    if (m_TempFolder.empty())
    {
        error = kCantWriteError;
        return false;
    }
    CacheRecord* cache = GetDownloadCache().GetCurrentCache();
    Mutex::AutoLock lock(cache->mutex);
    if (cache->maximumBytes - cache->usedBytes < int64_t(total) && !DownloadCache::FreeSpace(*cache, total))
    {
        error = "Not enough space in cache to write file.";
        return false;
    }
    return true;
}

void CacheEntryWriter::WriteChunk(const std::vector<WebArchiveFile>& files, uint32_t chunkStart, const uint8_t* bytes, uint32_t count, std::string& error)
{
    // Held in 64 bits, so a chunk near the top of the range cannot wrap.
    const uint64_t chunkEnd = uint64_t(chunkStart) + count;
    // The directory lists the files in body order, back to back.
    for (const WebArchiveFile& file : files)
    {
        if (file.end <= chunkStart || file.start >= chunkEnd || file.start == file.end)
            continue;
        if (m_OpenName.empty())
        {
            if (!m_Output.Open(m_TempFolder + "/" + file.name, kFileModeWrite, 0))
            {
                error = kCantWriteError;
                continue;
            }
            m_OpenName = file.name;
        }
        // For a file at 100 to 300 and a chunk of 50 bytes from 200, bytes 200 to 250 go to offset
        // 100 of the file.
        const uint32_t from = std::max(file.start, chunkStart);
        const uint32_t to = uint32_t(std::min<uint64_t>(file.end, chunkEnd));
        if (!m_Output.Write(int32_t(from - file.start), bytes + (from - chunkStart), int(to - from)))
            error = kCantWriteError;
        m_BytesWritten += to - from;
        // A file that goes on in the next chunk stays open, and m_OpenName tells that call not to
        // open it again.
        if (to == file.end)
        {
            m_Output.Close();
            m_OpenName.clear();
        }
    }
}

void CacheEntryWriter::Finish(const std::vector<WebArchiveFile>& files, std::string& error)
{
    if (!error.empty())
        return;
    CacheRecord& cache = *GetDownloadCache().GetCurrentCache();
    GetCacheEntryPath(cache, std::string(), true);
    std::vector<std::string> names;
    for (const WebArchiveFile& file : files)
        names.push_back(file.name);
    const int infoSize = WriteEntryInfo(m_TempFolder, names);
    if (infoSize == 0)
    {
        error = "Couldn't write cache header file.";
        return;
    }
    m_BytesWritten += uint32_t(infoSize);
    const std::string entryPath = GetCacheEntryPath(cache, GetCacheEntryName(cache, m_URL, m_Version), false);
    // rename cannot replace a folder that has files in it, so an older entry goes first.
    if (DirectoryExists(entryPath) && !RemovePathRecursive(entryPath))
    {
        error = "Couldn't remove existing cached file.";
        return;
    }
    // The lock file must not become part of the entry.
    m_Lock.Close();
    RemovePathRecursive(m_TempFolder + "/" + kCacheLockFileName);
    if (rename(m_TempFolder.c_str(), entryPath.c_str()) != 0)
    {
        error = "Couldn't move cache data into place.";
        return;
    }
    for (const std::string& name : names)
        ExcludeFileFromBackup(entryPath + "/" + name);
    ConsolePrintf("%s cached to %s\n", m_URL.c_str(), entryPath.c_str());
    DownloadCache::AddEntry(cache, entryPath, m_BytesWritten);
}
