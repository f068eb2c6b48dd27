/*
 * Carries log calls from the managed Debug class into the engine log, with the level turned into a
 * log mode and the context object into an instance ID.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineDebug.h"

#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kSourceFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineDebug";

    void Debug_Internal_Log(int level, MonoString* message, MonoObject* context)
    {
        // The wrapper keeps its instance ID after the object is gone, so a destroyed context still names it.
        const InstanceID contextID = context != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(context)->instanceID : kInstanceIDNone;
        ReportLogMessageString(ConvertScriptingStringToUtf8(message), 0, kSourceFile, __LINE__, ScriptLogLevelToMode(level), contextID);
    }
}

// Kept outside the unnamed namespace so that other code can share the mapping.
int ScriptLogLevelToMode(int level)
{
    // Levels 0 and 1 are matched exactly; 2, but also -1, falls through to the error mode.
    if (level == 0)
        return kLogModeScriptLog;
    if (level == 1)
        return kLogModeScriptWarning;
    return kLogModeScriptError;
}

void RegisterDebugBindings()
{
    RegisterInternalCall("CorvidEngine.Debug::Internal_Log", (const void*)&Debug_Internal_Log);
}
