/*
 * Splits, joins and rewrites path strings purely as text, without touching the file system. The
 * functions share no state, and apart from ConvertBackslashesToSlashes, which edits in place, they
 * return a new string.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>

std::string PathToPlatformPath(const std::string& path)
{
    return path;
}

// A path ending in '/' gives an empty string.
std::string GetLastPathComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetParentPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Only the last extension goes: "a.tar.gz" becomes "a.tar".
std::string RemovePathExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && dot < slash)
        return path;
    return path.substr(0, dot);
}

// The dot is added here, so the extension comes without one: "file" and "png" give "file.png".
std::string AppendPathExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    return path + "." + extension;
}

void ConvertBackslashesToSlashes(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::string AppendPathWithSeparator(const std::string& a, const std::string& b, char separator)
{
    // The empty cases must come first, since back() and front() need at least one character.
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    bool aEnds = a.back() == separator;
    bool bStarts = b.front() == separator;
    if (aEnds && bStarts)
        return a + b.substr(1);
    if (aEnds || bStarts)
        return a + b;
    return a + separator + b;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    return AppendPathWithSeparator(a, b, '/');
}
