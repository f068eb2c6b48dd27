#pragma once
#include <cstdarg>
#include <string>

// The central log reporter. Native engine code never throws: every problem,
// warning or message goes through ReportLogMessage with its source position
// (an engine source path without extension, e.g. "Runtime/Threads/JobScheduler").

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4
};

// Mode words in use.
enum
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeScriptCreation = 0x4,   // script-side creation failures, tag and layer reports
    kLogModeWarning = 0x200,
    kLogModeFatal = 0x8011,         // class registry and memory manager fatal reports
    kLogModeScriptLog = 0x4400,
    kLogModeScriptWarning = 0x4200,
    kLogModeScriptError = 0x4100,
    kLogModeManagedException = 0x20104
};

void ReportLogMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier = nullptr);
void ReportLogMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier = nullptr);
void LogMessageCore(const char* message, const char* stackTrace, const char* consoleStack, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier);

LogType LogTypeForMode(int mode);
int ConsoleTypeForMode(int mode);

// The script log callback runs on the reporting thread; unless installed as
// threaded it only sees reports made on the main thread.
typedef void LogCallback(const char* message, const char* stackTrace, LogType type);
void SetLogCallback(LogCallback* callback, bool threaded);
// The main thread is the one Thread.h records (SetMainThreadHandle).

// Sees every entry the reporter emits, after its console line, on the reporting
// thread; reports dropped as re-entrant never reach it.
typedef void LogEntryObserver(const char* message, const char* stackTrace, int errorNumber, const char* file, int line, int mode, int instanceID, const void* identifier);
void SetLogEntryObserver(LogEntryObserver* observer);

typedef void LogPreFilterCallback(std::string& message, std::string& stackTrace, std::string& consoleStack, int errorNumber, std::string& file, int& line, int mode, int instanceID);
void SetLogPreFilterCallback(LogPreFilterCallback* callback);

// Console type of plain console output.
enum { kConsoleTypePlain = 5 };
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfTyped(int consoleType, const char* format, va_list args);
void PrintLinesToConsole(const char* text);

// Reports at a given engine source position.
#define CORVID_ERROR_AT(file, line, message) ReportLogMessage((message), 0, (file), (line), kLogModeError, 0)
#define CORVID_ERROR_OBJECT_AT(file, line, message, instanceID) ReportLogMessage((message), 0, (file), (line), kLogModeError, (instanceID))
#define CORVID_WARNING_AT(file, line, message) ReportLogMessage((message), 0, (file), (line), kLogModeWarning, 0)
#define CORVID_LOG_AT(file, line, message) ReportLogMessage((message), 0, (file), (line), kLogModeScriptCreation, 0)
