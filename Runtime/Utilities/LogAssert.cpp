/*
 * Carries a report from native code to its listeners, on the thread that made it. ReportLogMessage
 * lets the pre-filter adjust the stacks and position, then LogMessageCore calls the script
 * callback, prints the console entry and calls the observer, in that order. Mode bits decide the
 * severity the callback sees. The installed hooks are shared by all threads, while the re-entrancy
 * flag is per thread, so a report made from inside the callback or observer is dropped instead of
 * recursing.
 */
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include "Runtime/Threads/Thread.h"

namespace
{
    // Thread-local, so a report in progress on one thread does not silence the others.
    thread_local bool t_InsideReporter = false;

    // Any thread may report while scripts swap the callbacks; atomics keep the reads whole.
    std::atomic<LogPreFilterCallback*> s_PreFilter{nullptr};
    std::atomic<LogCallback*> s_LogCallback{nullptr};
    std::atomic<bool> s_LogCallbackThreaded{false};
    std::atomic<LogEntryObserver*> s_EntryObserver{nullptr};
}

// The order of the tests settles modes that carry several bits: kLogModeManagedException (0x20104)
// also has error bit 0x100, but 0x20000 is tested first and makes it an exception. A mode that
// matches no mask, such as kLogModeScriptLog (0x4400), is a plain log.
LogType LogTypeForMode(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x2951)
        return kLogTypeError;
    if (mode & 0x2)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

int ConsoleTypeForMode(int mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x2)
        return 1;
    return 0;
}

// The flag is stored before the callback, and LogMessageCore loads them in the opposite order, so
// a thread that sees the new callback also sees the flag set for it.
void SetLogCallback(LogCallback* callback, bool threaded)
{
    s_LogCallbackThreaded = threaded;
    s_LogCallback = callback;
}

void SetLogEntryObserver(LogEntryObserver* observer)
{
    s_EntryObserver = observer;
}

void SetLogPreFilterCallback(LogPreFilterCallback* callback)
{
    s_PreFilter = callback;
}

void ConsolePrintfTyped(int consoleType, const char* format, va_list args)
{
    FILE* out = stdout;
    if (out == nullptr)
        return;
    vfprintf(out, format, args);
    // Flushing each time gets the text out of stdio's buffer even if the process dies right after.
    fflush(out);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintfTyped(kConsoleTypePlain, format, args);
    va_end(args);
}

// The attribute makes the compiler check each call's arguments against its format string.
static void PrintConsoleLine(int consoleType, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void PrintConsoleLine(int consoleType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintfTyped(consoleType, format, args);
    va_end(args);
}

// Runs of \r and \n count as one break, so blank lines vanish: "a\r\n\r\nb" prints "a" and "b".
void PrintLinesToConsole(const char* text)
{
    if (text == nullptr)
        return;
    const char* cursor = text;
    while (*cursor != '\0')
    {
        size_t length = strcspn(cursor, "\r\n");
        if (length > 0)
        {
            std::string line(cursor, length);
            // Passed as an argument, not as the format, so a percent sign in the text prints as it
            // is.
            ConsolePrintf("%s\n", line.c_str());
        }
        cursor += length;
        cursor += strspn(cursor, "\r\n");
    }
}

void LogMessageCore(const char* message, const char* stackTrace, const char* consoleStack, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier)
{
    if (t_InsideReporter)
        return;
    LogType type = LogTypeForMode(mode);
    t_InsideReporter = true;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    // Loaded once into a local, so that another thread clearing the callback between the test and
    // the call cannot turn this into a null call.
    LogCallback* callback = s_LogCallback;
    if (callback != nullptr && (s_LogCallbackThreaded || IsCurrentThread(GetMainThreadHandle())))
        callback(message, stackTrace != nullptr ? stackTrace : "", type);

    std::string consoleText = message;
    // Only a null stack leaves the text alone. An empty one still adds the newline, so reports
    // from ReportLogMessage, which passes a non-null stack, take the multi-line form below.
    if (consoleStack != nullptr)
    {
        consoleText += '\n';
        consoleText += consoleStack;
    }
    bool multiLine = consoleText.find('\n') != std::string::npos;
    int consoleType = ConsoleTypeForMode(mode);
    if (errorNumber != 0)
    {
        if (multiLine)
            PrintConsoleLine(consoleType, "%s \n(Error: %li Filename: %s Line: %li)\n\n", consoleText.c_str(), (long)errorNumber, file, (long)line);
        else
            PrintConsoleLine(consoleType, "%s (Error: %li Filename: %s Line: %li)\n", consoleText.c_str(), (long)errorNumber, file, (long)line);
    }
    else
    {
        if (multiLine)
            PrintConsoleLine(consoleType, "%s \n(Filename: %s Line: %li)\n\n", consoleText.c_str(), file, (long)line);
        else
            PrintConsoleLine(consoleType, "%s (Filename: %s Line: %li)\n", consoleText.c_str(), file, (long)line);
    }

    LogEntryObserver* observer = s_EntryObserver;
    if (observer != nullptr)
        observer(message, stackTrace != nullptr ? stackTrace : "", errorNumber, file, line, mode, instanceID, identifier);

    t_InsideReporter = false;
}

// The pre-filter runs before LogMessageCore tests the re-entrancy flag, so it also sees reports
// that are then dropped. Its changes to the stacks, file and line are passed on; the original
// message is what gets logged.
void ReportLogMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier)
{
    std::string stackTrace;
    std::string consoleStack;
    std::string fileName = file != nullptr ? file : "";
    LogPreFilterCallback* preFilter = s_PreFilter;
    if (preFilter != nullptr)
    {
        // The pre-filter may fill the stacks and move the position; the message it sees is a copy.
        std::string messageCopy = message != nullptr ? message : "";
        preFilter(messageCopy, stackTrace, consoleStack, errorNumber, fileName, line, mode, instanceID);
    }
    LogMessageCore(message, stackTrace.c_str(), consoleStack.c_str(), errorNumber, fileName.c_str(), line, mode, instanceID, identifier);
}

void ReportLogMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier)
{
    ReportLogMessage(message.c_str(), errorNumber, file, line, mode, instanceID, identifier);
}
