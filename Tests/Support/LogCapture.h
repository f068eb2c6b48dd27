#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"

struct LoggedEntry
{
    std::string message;
    std::string file;
    int line;
    int mode;
    int instanceID;
};

// Records every entry the log reporter emits, from any thread, while it lives;
// reports the reporter drops (re-entrant ones) are not recorded.
// Reads return copies, so a test may poll while workers still report.
class LogCapture
{
public:
    typedef LoggedEntry Entry;

    LogCapture()
    {
        {
            Lock lock(Mutex());
            Active() = this;
        }
        SetLogEntryObserver(&Record);
    }

    ~LogCapture()
    {
        SetLogEntryObserver(nullptr);
        // A report already inside Record finishes before this capture goes away.
        Lock lock(Mutex());
        Active() = nullptr;
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedEntry> Entries() const
    {
        Lock lock(Mutex());
        return m_Entries;
    }

    std::vector<std::string> Messages() const
    {
        Lock lock(Mutex());
        std::vector<std::string> messages;
        for (const LoggedEntry& entry : m_Entries)
            messages.push_back(entry.message);
        return messages;
    }

    // The most recent report; an empty entry when there was none.
    LoggedEntry Last() const
    {
        Lock lock(Mutex());
        return m_Entries.empty() ? LoggedEntry{"", "", 0, 0, 0} : m_Entries.back();
    }

    // Reports whose message contains fragment.
    int Count(const std::string& fragment) const
    {
        Lock lock(Mutex());
        int count = 0;
        for (const LoggedEntry& entry : m_Entries)
            count += entry.message.find(fragment) != std::string::npos;
        return count;
    }

    // Hands over what was recorded so far and starts afresh.
    std::vector<LoggedEntry> Take()
    {
        Lock lock(Mutex());
        std::vector<LoggedEntry> taken;
        taken.swap(m_Entries);
        return taken;
    }

private:
    typedef std::lock_guard<std::mutex> Lock;

    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    static LogCapture*& Active()
    {
        static LogCapture* active = nullptr;
        return active;
    }

    static void Record(const char* message, const char*, int, const char* file, int line, int mode, int instanceID, const void*)
    {
        Lock lock(Mutex());
        if (Active() != nullptr)
            Active()->m_Entries.push_back({message, file, line, mode, instanceID});
    }

    std::vector<LoggedEntry> m_Entries;
};
