/*
 * Collects log messages for a test by installing a static callback as the log pre-filter. The
 * callback appends to one list shared by the whole process and guarded by a mutex, since logging
 * threads and the reading test may overlap. Captures must not be nested: a second one would empty
 * the first one's list, and the first destructor to run would stop recording for both.
 */
#pragma once
#include "Runtime/Utilities/LogAssert.h"
#include <mutex>
#include <string>
#include <vector>

// Records what reaches the log reporter (from any thread) while alive.
class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string file;
        int line;
        int mode;
    };

    LogCapture()
    {
        Lock lock(Mutex());
        Entries().clear();
        SetLogPreFilterCallback(&Record);
    }
    ~LogCapture() { SetLogPreFilterCallback(nullptr); }

    std::vector<Entry> Take()
    {
        Lock lock(Mutex());
        std::vector<Entry> taken;
        // Swapping empties the shared list, so a later call returns only what was logged since
        // this one.
        taken.swap(Entries());
        return taken;
    }

private:
    typedef std::lock_guard<std::mutex> Lock;
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }
    static void Record(std::string& message, std::string&, std::string&, int, std::string& file, int& line, int mode, int)
    {
        Lock lock(Mutex());
        Entries().push_back({ message, file, line, mode });
    }
};
