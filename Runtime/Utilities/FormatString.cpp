/*
 * Formats text through one stack buffer: FormatString gathers its arguments and hands them to
 * VFormatString, which turns a formatting error into an empty string.
 */
#include "Runtime/Utilities/FormatString.h"
#include <cstdio>

std::string VFormatString(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return std::string();
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}
