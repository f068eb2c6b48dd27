/*
 * Turns source text into lines of typed tokens, and single texts into numbers and booleans.
 * SplitContentLines cuts the text at newlines and hands each piece to TokenizeLine, which walks it
 * with one position that ReadQuoted also advances. The first problem stops the walk and comes back
 * as a message, to which SplitContentLines adds the file and line number. The ParseContent
 * functions stand apart from this and keep no state between calls.
 */
#include "Tools/ContentBuilder/ContentText.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

std::string ContentError::Format() const
{
    return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

namespace
{
bool IsBlank(char c)
{
    // Counting '\r' as a blank lets files with CRLF line ends read the same as those with plain
    // newlines.
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsDelimiter(char c)
{
    // A delimiter ends a word without needing a blank before it: size(1 becomes the word size, an
    // open tuple and the word 1. '@' is not among them, so a@b stays one word.
    return IsBlank(c) || c == '#' || c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool IsStandalone(char c)
{
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

ContentTokenKind StandaloneKind(char c)
{
    switch (c)
    {
    case '(': return kTokenOpenTuple;
    case ')': return kTokenCloseTuple;
    case '[': return kTokenOpenList;
    case ']': return kTokenCloseList;
    case '{': return kTokenOpenRecord;
    // Reached for '}', since the caller has already checked the character with IsStandalone.
    default: return kTokenCloseRecord;
    }
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or
// code points beyond U+10FFFF.
bool IsValidUTF8(const std::string& text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;)
    {
        const unsigned char c = s[i];
        size_t length;
        uint32_t code;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // Starting at 0xC2 leaves out 0xC0 and 0xC1, which could only begin overlong forms of
        // ASCII characters.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, code = c & 0x07;
        else
            return false;
        // The sequence is cut off by the end of the text.
        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC, which is in range for three bytes.
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// Reads a quoted text starting at the quote; false when it does not end on the line.
bool ReadQuoted(const std::string& line, size_t& at, std::string& text, std::string& problem)
{
    // The loop starts past the opening quote. On success the position is left just behind the
    // closing one, where TokenizeLine goes on.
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
            // Steps onto the escaped character, so the line below the branch appends it and not
            // the backslash, and an escaped quote does not end the text.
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
        if (IsStandalone(c))
        {
            tokens.push_back({StandaloneKind(c), std::string(1, c)});
            ++at;
            continue;
        }
        // The kind is provisional: a word that turns out to be quoted becomes a string below,
        // while a reference stays one, so @"Main Camera" is a reference with the text Main Camera.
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
            // For a word, the first character is known not to be a delimiter here, so at least one
            // character is taken and the outer loop moves on.
            while (at < line.size() && !IsDelimiter(line[at]))
                token.text += line[at++];
        }
        // An empty quoted string is a valid token, but a reference needs a name, so both a lone @
        // and @"" are refused.
        if (token.kind == kTokenReference && token.text.empty())
        {
            problem = "\"@\" must be followed by a game object's name";
            return false;
        }
        if (!IsValidUTF8(token.text))
        {
            problem = "the text is not UTF-8";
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
    // With <= the piece after a final newline is looked at too. It is empty, yields no tokens and
    // is dropped.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        const std::string lineText = text.substr(start, end - start);
        // The indent counts characters, a tab being one like a space. For an empty line the search
        // finds nothing and the indent is meaningless, but such a line is not kept.
        ContentLine line{number, int(lineText.find_first_not_of(" \t")), {}};
        std::string problem;
        if (!TokenizeLine(lineText, line.tokens, problem))
        {
            error = {file, number, problem};
            return false;
        }
        // Blank and comment-only lines are dropped yet still counted, so the kept numbers match
        // the file. Lines are appended to what the caller passed in.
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
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // The end check refuses trailing characters: 12a stops at the a. A text without digits stops
    // at its first character and fails the same way.
    return errno == 0 && *end == '\0';
}

bool ParseContentFloat(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts inf and nan, which the last test turns away.
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool ParseContentFloat32(const std::string& text, float& value)
{
    double number;
    // The range is checked before the cast, because converting a double beyond a float's range is
    // undefined. 1e39 is a good double but fails here, and value keeps its old content.
    if (!ParseContentFloat(text, number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(number);
    return true;
}

bool ParseContentBool(const std::string& text, bool& value)
{
    // Only these two lowercase spellings count; for others value is left untouched.
    if (text == "true" || text == "false")
    {
        value = text == "true";
        return true;
    }
    return false;
}
