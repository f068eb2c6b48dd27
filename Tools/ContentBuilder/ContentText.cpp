#include "Tools/ContentBuilder/ContentText.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::string ContentError::Format() const
{
    return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsDelimiter(char c)
{
    return IsBlank(c) || c == '#' || c == '"' || c == '(' || c == ')' || c == '[' || c == ']';
}

// Reads a quoted text starting at the quote; false when it does not end on the line.
bool ReadQuoted(const std::string& line, size_t& at, std::string& text, std::string& problem)
{
    for (++at; at < line.size(); ++at)
    {
        const char c = line[at];
        if (c == '"')
        {
            ++at;
            return true;
        }
        if (c == '\\')
        {
            if (at + 1 >= line.size() || (line[at + 1] != '"' && line[at + 1] != '\\'))
            {
                problem = "only \\\" and \\\\ may follow a backslash in quoted text";
                return false;
            }
            ++at;
        }
        text += line[at];
    }
    problem = "quoted text does not end on its line";
    return false;
}

bool TokenizeLine(const std::string& line, std::vector<ContentToken>& tokens, std::string& problem)
{
    size_t at = 0;
    while (at < line.size())
    {
        const char c = line[at];
        if (IsBlank(c))
        {
            ++at;
            continue;
        }
        if (c == '#')
            break;
        if (c == '(' || c == ')' || c == '[' || c == ']')
        {
            const ContentTokenKind kind = c == '(' ? kTokenOpenTuple : c == ')' ? kTokenCloseTuple : c == '[' ? kTokenOpenList : kTokenCloseList;
            tokens.push_back({kind, std::string(1, c)});
            ++at;
            continue;
        }
        ContentToken token{c == '@' ? kTokenReference : kTokenWord, std::string()};
        if (c == '@')
            ++at;
        if (at < line.size() && line[at] == '"')
        {
            if (!ReadQuoted(line, at, token.text, problem))
                return false;
            if (token.kind == kTokenWord)
                token.kind = kTokenString;
        }
        else
        {
            while (at < line.size() && !IsDelimiter(line[at]))
                token.text += line[at++];
        }
        if (token.kind == kTokenReference && token.text.empty())
        {
            problem = "\"@\" must be followed by a game object's name";
            return false;
        }
        tokens.push_back(token);
    }
    return true;
}
}

bool SplitContentLines(const std::string& file, const std::string& text, std::vector<ContentLine>& lines, ContentError& error)
{
    int number = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        ContentLine line{number, {}};
        std::string problem;
        if (!TokenizeLine(text.substr(start, end - start), line.tokens, problem))
        {
            error = {file, number, problem};
            return false;
        }
        if (!line.tokens.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool ParseContentInteger(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseContentFloat(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool ParseContentBool(const std::string& text, bool& value)
{
    if (text == "true" || text == "false")
    {
        value = text == "true";
        return true;
    }
    return false;
}
