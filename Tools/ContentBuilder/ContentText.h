#pragma once
#include <string>
#include <vector>

// The small line-based text format of the content sources (the manifest and the
// scene descriptions): one statement per line, words separated by blanks, "#"
// starts a comment, double quotes hold text with \" and \\, "@name" names a game
// object, and ( ) [ ] stand alone.
enum ContentTokenKind
{
    kTokenWord,
    kTokenString,
    kTokenReference,
    kTokenOpenTuple,
    kTokenCloseTuple,
    kTokenOpenList,
    kTokenCloseList
};

struct ContentToken
{
    ContentTokenKind kind;
    std::string text;
};

struct ContentLine
{
    int number;
    std::vector<ContentToken> tokens;
};

// A problem in a source file, shown as "file:line: message".
struct ContentError
{
    std::string file;
    int line = 0;
    std::string message;

    std::string Format() const;
};

// The non-empty lines of the text; false with the first bad line in error.
bool SplitContentLines(const std::string& file, const std::string& text, std::vector<ContentLine>& lines, ContentError& error);

// Whole-token conversions; false when the text is not exactly one such value.
bool ParseContentInteger(const std::string& text, long long& value);
bool ParseContentFloat(const std::string& text, double& value);
bool ParseContentBool(const std::string& text, bool& value);
