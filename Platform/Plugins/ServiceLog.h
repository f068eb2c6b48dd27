#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>

// The services' log: one line per plug-in request, action and opened link (queries,
// which the GUI asks several times a frame, are not logged). A line is the action's
// name and its arguments as quoted, escaped texts. Made anew each run and capped: lines
// past the cap are counted and the count is written when the log closes. Main thread only.
namespace ServiceLog
{
enum { kDefaultLineCap = 10000 };

// Starts a new log at path, creating its folder; false with a reason when it cannot be
// made (the services then run without a log).
bool Open(const std::string& path, std::string& error, size_t lineCap = kDefaultLineCap);
void Write(const char* action, std::initializer_list<std::string> arguments = {});
void Close();
bool IsOpen();
}
