#pragma once
#include <string>
#include <vector>

// The small line-based text format of the content sources (the manifest and the
// scene descriptions): one statement per line, words separated by blanks, "#"
// starts a comment, double quotes hold UTF-8 text with \" and \\, "@name" names a
// game object or, as @asset:NAME and @builtin:NAME, an asset of the manifest or a row
// of the built-in resources, and ( ) [ ] { } stand alone. A line's indent (its leading
// blanks) tells the lines that belong to the statement above it.
enum ContentTokenKind
{
    kTokenWord,
    kTokenString,
    kTokenReference,
    kTokenOpenTuple,
    kTokenCloseTuple,
    kTokenOpenList,
    kTokenCloseList,
    kTokenOpenRecord,
    kTokenCloseRecord
};

struct ContentToken
{
    ContentTokenKind kind;
    std::string text;
};

struct ContentLine
{
    int number;
    int indent;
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
// False also for a number beyond the range of a float.
bool ParseContentFloat32(const std::string& text, float& value);
bool ParseContentBool(const std::string& text, bool& value);
