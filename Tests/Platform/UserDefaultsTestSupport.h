/*
 * Gives the preferences tests a scratch folder, whole-file reads and writes, and a record of
 * logged messages. The folder lives as long as its object, so stores using it belong in the same
 * or an inner scope. LogCapture keeps its messages in static storage shared by all instances, so
 * only one may be in use at a time.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvid-prefs-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the next line can read the
    // bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the log reporter's messages while in scope.
class LogCapture
{
public:
    LogCapture()
    {
        Messages().clear();
        SetLogCallback(&Collect, true);
    }
    ~LogCapture() { SetLogCallback(nullptr, false); }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> taken;
        // Swapping empties the shared list, so each call returns only what was logged since the
        // last.
        taken.swap(Messages());
        return taken;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Collect(const char* message, const char*, LogType)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back(message);
    }
};
