#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Utils.h"

#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The text as it is: the writer's own newlines come through Write.
    void CorvidLogWriter_WriteStringToCorvidLog(MonoString* text)
    {
        if (text == nullptr)
            return;
        const std::string utf8 = ScriptingStringToCpp(text);
        ConsolePrintf("%s", utf8.c_str());
    }
}

void RegisterCorvidLogWriterBindings()
{
    RegisterInternalCall("CorvidEngine.CorvidLogWriter::WriteStringToCorvidLog", (const void*)&CorvidLogWriter_WriteStringToCorvidLog);
}
