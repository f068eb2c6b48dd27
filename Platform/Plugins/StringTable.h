#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The localized texts, a UTF-8 text file of key=value lines. Empty lines and lines that
// begin with '#' are skipped; in a value "\n" stands for a line break and "\\" for a
// backslash. The key is everything before the first '='.
struct StringTableProblem
{
    int line;
    std::string reason;
};

enum { kStringTableMaxBytes = 1 << 20 };

// A bad line (no '=', an empty key, invalid UTF-8, an unknown escape, a repeated key)
// is skipped and named in problems; the first of a repeated key is kept. False, with
// nothing read, when the text is larger than kStringTableMaxBytes.
bool ReadStringTable(const char* data, size_t size, std::map<std::string, std::string>& texts, std::vector<StringTableProblem>& problems);
