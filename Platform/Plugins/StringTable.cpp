/*
 * Reads key=value lines into a map, undoing the escapes in the values. A bad line is recorded as a
 * problem and the reading goes on, so one mistake costs one text and not the table; only an
 * oversized text makes the whole read fail.
 */
#include "StringTable.h"
#include "TextLines.h"
#include "Platform/PlatformString.h"

namespace
{
bool Unescape(const std::string& text, std::string& out, std::string& reason)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == 'n')
            out += '\n';
        else if (next == '\\')
            out += '\\';
        else
        {
            reason = next == '\0' ? "a backslash ends the line" : std::string("unknown escape '\\") + next + "'";
            return false;
        }
        // Steps over the escaped character, so that two backslashes and an n become one backslash
        // and an n, not a line break.
        ++i;
    }
    return true;
}
}

bool ReadStringTable(const char* data, size_t size, std::map<std::string, std::string>& texts, std::vector<StringTableProblem>& problems)
{
    texts.clear();
    problems.clear();
    if (size > kStringTableMaxBytes)
        return false;
    ForEachTextLine(data, size, [&](int lineNumber, const std::string& line) {
        if (line.empty() || line[0] == '#')
            return true;
        // Only the first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        std::string value;
        std::string reason;
        if (!IsValidUTF8(line.data(), line.size()))
            reason = "the line is not valid UTF-8";
        else if (equals == std::string::npos)
            reason = "the line has no '='";
        else if (equals == 0)
            reason = "the key is empty";
        else if (!Unescape(line.substr(equals + 1), value, reason))
            ;
        else if (!texts.emplace(line.substr(0, equals), std::move(value)).second)
            reason = "the key '" + line.substr(0, equals) + "' is given again";
        if (!reason.empty())
            problems.push_back({ lineNumber, reason });
        return true;
    });
    return true;
}
