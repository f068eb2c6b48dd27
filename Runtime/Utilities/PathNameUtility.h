#pragma once
#include <string>

// Path strings use '/' as their only separator.

std::string PathToPlatformPath(const std::string& path);
// The text after the last '/', or the whole path when there is none.
std::string GetLastPathComponent(const std::string& path);
// The text before the last '/', or empty when there is none.
std::string GetParentPath(const std::string& path);
// Drops the extension of the last component only: "dir.v2/file" stays as it is.
std::string RemovePathExtension(const std::string& path);
std::string AppendPathExtension(const std::string& path, const std::string& extension);
void ConvertBackslashesToSlashes(std::string& path);

// Joins with exactly one separator at the join; an empty side gives the other.
std::string AppendPathWithSeparator(const std::string& a, const std::string& b, char separator);
std::string JoinPath(const std::string& a, const std::string& b);
