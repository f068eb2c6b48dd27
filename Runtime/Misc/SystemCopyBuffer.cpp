/*
 * Keeps the text in a function-local static, so it is built on first use.
 */
#include "Runtime/Misc/SystemCopyBuffer.h"

namespace
{
std::string& CopyBuffer()
{
    static std::string s_Text;
    return s_Text;
}
}

std::string GetSystemCopyBuffer()
{
    return CopyBuffer();
}

void SetSystemCopyBuffer(const std::string& text)
{
    CopyBuffer() = text;
}
