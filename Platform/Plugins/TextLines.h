#pragma once
#include <cstddef>
#include <cstring>
#include <string>

// Calls visit(lineNumber, line) for each line of the text, numbered from 1, without its
// line break ("\n" or "\r\n"); stops early when visit returns false.
template<class Visit>
void ForEachTextLine(const char* data, size_t size, Visit visit)
{
    int lineNumber = 0;
    for (size_t start = 0; start < size;)
    {
        const char* found = static_cast<const char*>(memchr(data + start, '\n', size - start));
        const size_t end = found != nullptr ? size_t(found - data) : size;
        std::string line(data + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!visit(++lineNumber, line))
            return;
    }
}
