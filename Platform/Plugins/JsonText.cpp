#include "JsonText.h"

#include <cstdio>

void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    // Unsigned, because a signed char would make UTF-8 bytes negative and send them into the
    // control character branch.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    out += '"';
}
