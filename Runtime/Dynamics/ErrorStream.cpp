/*
 * Forwards the physics kit's errors, asserts and prints to the engine log, each under its own log
 * mode.
 */
#include "Runtime/Dynamics/ErrorStream.h"
#include "Runtime/Utilities/LogAssert.h"

void ErrorStream::ReportError(int code, const char* message, const char* file, int line)
{
    if (code == Physics::kWarning)
        return;
    ReportLogMessage(message, 0, file, line, kLogModeError, 0);
}

int ErrorStream::ReportAssertViolation(const char* message, const char* file, int line)
{
    ReportLogMessage(message, 0, file, line, kLogModeAssert, 0);
    return 0;
}

void ErrorStream::Print(const char* message)
{
    // A print carries no source position, so a fixed path and this line are given.
    ReportLogMessage(message, 0, "Runtime/Dynamics/PhysicsManager", __LINE__, kLogModeScriptCreation, 0);
}
