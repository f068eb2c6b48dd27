/*
 * Formats on the stack and copies only the finished characters into a string of the temporary
 * label; a formatting error gives an empty string.
 */
#include "Runtime/Utilities/EngineString.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Utilities/FormatString.h"

EngineString FormatEngineString(const char* format, ...)
{
    char buffer[kFormatStringBufferSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return EngineString(written < 0 ? "" : buffer, STLAllocator<char>(kMemMemoryProfilerStringTemp));
}
