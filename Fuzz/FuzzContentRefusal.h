#pragma once
#include <cstdlib>
#include <string>
#include "Tools/ContentBuilder/ContentText.h"

// A content text reader's refusal names a line of the text and says what is wrong.
inline void CheckContentRefusal(const std::string& text, const ContentError& error)
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (error.line < 1 || error.line > lines || error.message.empty())
        std::abort();
}
