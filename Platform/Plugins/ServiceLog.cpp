/*
 * Keeps one log file in a single state object that all the functions here share. Open ends any
 * earlier log before it starts the new one, Write turns an action and its arguments into one
 * flushed line, and Close adds the count of dropped lines and resets the state. Without an open
 * log, Write and Close do nothing.
 */
#include "ServiceLog.h"
#include "JsonText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
struct LogState
{
    FILE* file = nullptr;
    size_t lineCap = ServiceLog::kDefaultLineCap;
    size_t written = 0;
    size_t pastCap = 0;
};

LogState& State()
{
    static LogState state;
    return state;
}

void WriteLine(const std::string& line)
{
    FILE* file = State().file;
    fwrite(line.data(), 1, line.size(), file);
    fputc('\n', file);
    // Kept line by line, so a run that ends abruptly still leaves what it did.
    fflush(file);
}
}

namespace ServiceLog
{
bool Open(const std::string& path, std::string& error, size_t lineCap)
{
    // Runs before the new path is tried, so a failed Open leaves no log open at all.
    Close();
    std::error_code folderError;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, folderError);
    // A folder that could not be made shows up here as a failed fopen, which gives the reason.
    FILE* file = fopen(path.c_str(), "we");
    if (file == nullptr)
    {
        error = "the service log '" + path + "' cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    State().file = file;
    State().lineCap = lineCap;
    return true;
}

void Write(const char* action, std::initializer_list<std::string> arguments)
{
    LogState& state = State();
    if (state.file == nullptr)
        return;
    if (state.written >= state.lineCap)
    {
        ++state.pastCap;
        return;
    }
    std::string line = action;
    for (const std::string& argument : arguments)
    {
        line += ' ';
        AppendJsonString(line, argument);
    }
    WriteLine(line);
    // With a cap of 3, the third line is written and the notice follows it, outside the count; a
    // fourth line only raises pastCap.
    if (++state.written == state.lineCap)
        WriteLine("log full: later lines are counted, not written");
}

void Close()
{
    LogState& state = State();
    if (state.file == nullptr)
        return;
    if (state.pastCap > 0)
        WriteLine(std::to_string(state.pastCap) + " lines past the cap were not written");
    fclose(state.file);
    state = LogState();
}

bool IsOpen()
{
    return State().file != nullptr;
}
}
