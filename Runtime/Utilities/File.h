#pragma once
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

enum FileMode
{
    kFileModeRead = 0,       // "rb"
    kFileModeWrite = 1,      // "wb": truncates or creates
    kFileModeReadWrite = 2,  // "r+b"
    kFileModeAppend = 3      // "ab": starts at the end
};

enum FileFlags
{
    kFileFlagSilent = 1 << 0,  // no report on failure
    kFileFlagRetry = 1 << 1    // up to 5 attempts, 0.2 s apart
};

// A file handle with an explicit position: reads and writes at another offset
// seek first, and a failed seek, read or write sets the position to -1 so the
// next call seeks again. Used by one thread at a time.
class File
{
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, int mode, int flags);
    // Bytes read; a short count at the end of the file is no error.
    int Read(int32_t offset, void* buffer, int count);
    bool Write(int32_t offset, const void* data, int count);
    bool Write(const void* data, int count);
    // Pushes buffered bytes to the system; false when they could not be written.
    bool Flush();
    bool Close();
    // Takes and releases an exclusive advisory lock without waiting; false when another holds one.
    bool CanLockExclusively();
    // Takes an exclusive advisory lock without waiting and keeps it until Close.
    bool LockExclusively();

    const std::string& GetPath() const { return m_Path; }
    int32_t GetPosition() const { return m_Position; }
    bool IsOpen() const { return m_Handle != nullptr; }

private:
    bool SeekTo(int32_t offset);
    bool WriteHere(const void* data, int count);

    std::string m_Path;
    FILE* m_Handle = nullptr;
    int32_t m_Position = 0;
};

// The pause between open attempts; tests replace it to count the attempts.
typedef void FileRetrySleep(double seconds);
void SetFileRetrySleep(FileRetrySleep* sleep);

// Whole-file operations; relative paths are taken from the current directory.
int64_t GetFileSize(const std::string& path);
bool ReadFileToString(const std::string& path, std::string& out);
bool ReadFileIntoBuffer(const std::string& path, void* buffer, int count);
bool WriteBytesToFile(const void* data, int count, const std::string& path);
// Advisory locks only: another process may ignore them.
bool IsFileInUse(const std::string& path);
// Adds the full path of every entry, leaving out hidden, "cvs", "~" and ".tmp" names.
bool ListDirectory(const std::string& path, std::set<std::string>& entries);
// Symbolic links are removed, not followed. Stops at the first failure.
bool RemovePathRecursive(const std::string& path);
bool CreateDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);
bool RegularFileExists(const std::string& path);

bool IsAbsolutePath(const std::string& path);
// Set once by start-up to the data folder.
std::string GetCurrentDirectoryPath();
void SetCurrentDirectoryPath(const std::string& path);
std::string MakeAbsolutePath(const std::string& path);

// Player folders.
std::string GetDataFolder();
std::string GetRawFolder();
// Created when missing; empty when that fails.
std::string GetTemporaryCachePath();
std::string GetPersistentDataPath();
