/*
 * Opens, reads, writes, lists and removes files over stdio and POSIX calls, resolving relative
 * paths through MakeAbsolutePath. A File keeps its own idea of the stream position, so calls that
 * continue where the last one ended need no seek. The whole-file functions open a stream or File
 * of their own and close it before they return. The current directory and the retry pause are
 * shared by the process without a lock, so set them before other threads use files.
 */
#include "Runtime/Utilities/File.h"

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const kFileSource = "Runtime/Utilities/File";
    const int kOpenAttempts = 5;
    const double kOpenRetryPause = 0.2;

    FileRetrySleep* s_RetrySleep = ThreadSleep;
    std::string s_CurrentDirectory;

    const char* ModeString(int mode)
    {
        switch (mode)
        {
            case kFileModeRead: return "rb";
            case kFileModeWrite: return "wb";
            case kFileModeReadWrite: return "r+b";
            case kFileModeAppend: return "ab";
            default: return nullptr;
        }
    }

    // Size of an open stream from a seek to its end; -1 when unknown.
    long StreamSize(FILE* stream)
    {
        if (fseek(stream, 0, SEEK_END) != 0)
            return -1;
        long size = ftell(stream);
        if (fseek(stream, 0, SEEK_SET) != 0)
            return -1;
        return size;
    }

    bool EndsWithIgnoreCase(const std::string& text, const char* suffix)
    {
        size_t length = strlen(suffix);
        return text.size() >= length && CompareIgnoreCase(text.c_str() + text.size() - length, suffix) == 0;
    }

    // The leading dot test also drops "." and "..", which keeps IsFileInUse from walking back into
    // the same folder or its parent.
    bool IsListedName(const std::string& name)
    {
        return !name.empty() && name[0] != '.' && CompareIgnoreCase(name.c_str(), "cvs") != 0
            && name.back() != '~' && !EndsWithIgnoreCase(name, ".tmp");
    }

    std::string PlayerFolderCreated(const std::string& folder)
    {
        if (folder.empty() || !CreateDirectory(folder))
            return std::string();
        return folder;
    }
}

void SetFileRetrySleep(FileRetrySleep* sleep)
{
    s_RetrySleep = sleep != nullptr ? sleep : ThreadSleep;
}

File::~File()
{
    // Owners close first; a handle left open is closed so buffered data is not lost.
    if (m_Handle != nullptr)
        fclose(m_Handle);
}

bool File::Open(const std::string& path, int mode, int flags)
{
    Close();
    m_Path = path;
    const char* modeString = ModeString(mode);
    std::string absolute = MakeAbsolutePath(path);
    for (int attempt = 1; modeString != nullptr; ++attempt)
    {
        m_Handle = fopen(absolute.c_str(), modeString);
        if (m_Handle != nullptr)
        {
            m_Position = 0;
            if (mode == kFileModeAppend && fseek(m_Handle, 0, SEEK_END) == 0)
                m_Position = int32_t(ftell(m_Handle));
            return true;
        }
        // With the retry flag the fifth failure ends the loop before pausing, so a file that never
        // opens costs four pauses, 0.8 s in all.
        if (!(flags & kFileFlagRetry) || attempt >= kOpenAttempts)
            break;
        s_RetrySleep(kOpenRetryPause);
    }
    if (!(flags & kFileFlagSilent))
        ReportLogMessageString("Failed to open file at path: " + path, 0, kFileSource, 288, kLogModeError, 0);
    return false;
}

// Leaves the stream alone when it already stands at the offset: after 100 bytes read from 0, a
// read at 100 goes straight to fread.
bool File::SeekTo(int32_t offset)
{
    if (offset == m_Position)
        return true;
    if (fseek(m_Handle, offset, SEEK_SET) != 0)
    {
        m_Position = -1;
        return false;
    }
    m_Position = offset;
    return true;
}

// Returns 0 for a closed file, a failed seek, a read error and the end of the file alike, so
// callers cannot tell these apart.
int File::Read(int32_t offset, void* buffer, int count)
{
    if (m_Handle == nullptr)
    {
        ReportLogMessage("Reading failed because the file was not opened", 0, kFileSource, 385, kLogModeError, 0);
        return 0;
    }
    if (!SeekTo(offset))
        return 0;
    size_t read = fread(buffer, 1, size_t(count), m_Handle);
    // A short count without an error flag is the end of the file. The flag is cleared so that a
    // later short read is not taken for an error.
    if (read < size_t(count) && ferror(m_Handle))
    {
        clearerr(m_Handle);
        m_Position = -1;
        return 0;
    }
    // Advances by what was really read: asking for 4 bytes at offset 8 of a 10-byte file returns 2
    // and leaves the position at 10.
    m_Position += int32_t(read);
    return int(read);
}

bool File::Write(int32_t offset, const void* data, int count)
{
    if (m_Handle == nullptr)
    {
        ReportLogMessage("Writing failed because the file was not opened", 0, kFileSource, 458, kLogModeError, 0);
        return false;
    }
    return SeekTo(offset) && WriteHere(data, count);
}

bool File::Write(const void* data, int count)
{
    if (m_Handle == nullptr)
    {
        ReportLogMessage("Writing failed because the file was not opened", 0, kFileSource, 416, kLogModeError, 0);
        return false;
    }
    return WriteHere(data, count);
}

bool File::WriteHere(const void* data, int count)
{
    if (fwrite(data, 1, size_t(count), m_Handle) != size_t(count))
    {
        // Where a partial write ended is unknown: make the next offset call seek.
        m_Position = -1;
        return false;
    }
    m_Position += count;
    return true;
}

bool File::Flush()
{
    return m_Handle != nullptr && fflush(m_Handle) == 0;
}

// Do not call while holding the lock from LockExclusively: locking the same descriptor again
// succeeds, and the unlock then drops that lock.
bool File::CanLockExclusively()
{
    if (m_Handle == nullptr || flock(fileno(m_Handle), LOCK_EX | LOCK_NB) != 0)
        return false;
    flock(fileno(m_Handle), LOCK_UN);
    return true;
}

bool File::LockExclusively()
{
    return m_Handle != nullptr && flock(fileno(m_Handle), LOCK_EX | LOCK_NB) == 0;
}

bool File::Close()
{
    if (m_Handle != nullptr)
    {
        // fclose writes out buffered bytes, so a failure here can mean lost data. The stream is
        // gone either way, so the handle is cleared in both cases.
        if (fclose(m_Handle) != 0)
            ReportLogMessageString("Closing file " + m_Path, 0, kFileSource, 307, kLogModeError, 0);
        m_Handle = nullptr;
    }
    m_Path.clear();
    return true;
}

int64_t GetFileSize(const std::string& path)
{
    FILE* stream = fopen(MakeAbsolutePath(path).c_str(), "rb");
    if (stream == nullptr)
        return 0;
    long size = StreamSize(stream);
    fclose(stream);
    return size < 0 ? 0 : size;
}

bool ReadFileToString(const std::string& path, std::string& out)
{
    out.clear();
    FILE* stream = fopen(MakeAbsolutePath(path).c_str(), "rb");
    if (stream == nullptr)
        return false;
    long size = StreamSize(stream);
    bool complete = false;
    if (size >= 0)
    {
        out.resize(size_t(size));
        // An empty file counts as complete: 0 bytes read equal the size 0.
        complete = fread(out.data(), 1, out.size(), stream) == out.size();
    }
    fclose(stream);
    if (!complete)
        out.clear();
    return complete;
}

bool ReadFileIntoBuffer(const std::string& path, void* buffer, int count)
{
    FILE* stream = fopen(MakeAbsolutePath(path).c_str(), "rb");
    if (stream == nullptr)
        return false;
    long size = StreamSize(stream);
    // A longer file is fine, and only its first count bytes are read; a shorter one fails before
    // the buffer is touched.
    bool complete = size >= count && fread(buffer, 1, size_t(count), stream) == size_t(count);
    fclose(stream);
    return complete;
}

bool WriteBytesToFile(const void* data, int count, const std::string& path)
{
    File file;
    if (!file.Open(path, kFileModeWrite, 0))
        return false;
    // Buffered bytes are written only when flushed, so a full disk shows there.
    bool written = file.Write(data, count) && file.Flush();
    file.Close();
    return written;
}

// A folder is in use when a listed entry below it is; a missing path is not, and a regular file
// that cannot be opened counts as in use.
bool IsFileInUse(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat info;
    if (stat(absolute.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
    {
        std::set<std::string> entries;
        ListDirectory(absolute, entries);
        for (const std::string& entry : entries)
        {
            if (IsFileInUse(entry))
                return true;
        }
        return false;
    }
    if (!S_ISREG(info.st_mode))
        return false;
    File file;
    if (!file.Open(absolute, kFileModeRead, 0))
        return true;
    // flock ties a lock to one opening of the file, so a lock held through another File in this
    // process shows up too.
    bool inUse = !file.CanLockExclusively();
    file.Close();
    return inUse;
}

bool ListDirectory(const std::string& path, std::set<std::string>& entries)
{
    DIR* folder = opendir(MakeAbsolutePath(path).c_str());
    if (folder == nullptr)
        return false;
    while (dirent* entry = readdir(folder))
    {
        std::string name = entry->d_name;
        if (IsListedName(name))
            entries.insert(JoinPath(path, name));
    }
    closedir(folder);
    return true;
}

static bool RemoveAbsolutePath(const std::string& path)
{
    struct stat info;
    // lstat describes a link itself, so a link to a folder takes the unlink branch and its target
    // stays.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return unlink(path.c_str()) == 0;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    bool removed = true;
    // rmdir needs an empty folder, so the children go first, including the hidden names that
    // ListDirectory would leave out.
    while (dirent* entry = readdir(folder))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (!RemoveAbsolutePath(JoinPath(path, entry->d_name)))
        {
            removed = false;
            break;
        }
    }
    closedir(folder);
    return removed && rmdir(path.c_str()) == 0;
}

bool RemovePathRecursive(const std::string& path)
{
    return RemoveAbsolutePath(MakeAbsolutePath(path));
}

// Creates only the last folder of the path; mkdir fails when its parent is missing. An existing
// folder counts as success, an existing file as failure.
bool CreateDirectory(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat info;
    if (stat(absolute.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    return mkdir(absolute.c_str(), 0755) == 0;
}

bool DirectoryExists(const std::string& path)
{
    struct stat info;
    return stat(MakeAbsolutePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RegularFileExists(const std::string& path)
{
    struct stat info;
    return stat(MakeAbsolutePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string GetCurrentDirectoryPath()
{
    return s_CurrentDirectory;
}

// Does not change the working directory of the process; the value serves MakeAbsolutePath and
// GetCurrentDirectoryPath.
void SetCurrentDirectoryPath(const std::string& path)
{
    s_CurrentDirectory = path;
}

std::string MakeAbsolutePath(const std::string& path)
{
    return IsAbsolutePath(path) ? path : JoinPath(s_CurrentDirectory, path);
}

std::string GetDataFolder()
{
    return JoinPath(GetBundlePath(), "Data");
}

std::string GetRawFolder()
{
    return JoinPath(GetDataFolder(), "Raw");
}

std::string GetTemporaryCachePath()
{
    // The folder is checked on each call, so one removed while running is created again.
    return PlayerFolderCreated(GetCachesFolder());
}

std::string GetPersistentDataPath()
{
    return PlayerFolderCreated(GetDocumentsFolder());
}
