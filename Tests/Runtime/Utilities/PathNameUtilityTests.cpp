/*
 * Runs path helpers over tables of text and expected results, covering joins, last component,
 * parent, extensions and the change from backslashes to slashes.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

TEST(PathNameUtilityTest, JoinPathPutsOneSeparatorAtTheJoin)
{
    // An empty side adds no separator, and two slashes that meet become one. In the last row four
    // slashes meet and three remain.
    struct Case { const char* a; const char* b; const char* expected; };
    const Case cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"/", "/", "/"},
        {"a//", "//b", "a///b"},   // only one separator is dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JoinPath(c.a, c.b)) << c.a << " + " << c.b;
    EXPECT_EQ("a.b", AppendPathWithSeparator("a", "b", '.'));
}

TEST(PathNameUtilityTest, ComponentsAndExtensions)
{
    // A dot starts an extension only after the last slash, so dir.v2/file stays whole, and only
    // the last one is cut: file.tar.gz becomes file.tar. The name .hidden is all extension and
    // leaves an empty string. A trailing slash gives an empty last component.
    struct Case { const char* path; const char* last; const char* parent; const char* noExtension; };
    const Case cases[] = {
        {"dir/file.txt", "file.txt", "dir", "dir/file"},
        {"dir.v2/file", "file", "dir.v2", "dir.v2/file"},
        {"file.tar.gz", "file.tar.gz", "", "file.tar"},
        {"file", "file", "", "file"},
        {"a/b/", "", "a/b", "a/b/"},
        {"/root", "root", "", "/root"},
        {".hidden", ".hidden", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.last, GetLastPathComponent(c.path)) << c.path;
        EXPECT_EQ(c.parent, GetParentPath(c.path)) << c.path;
        EXPECT_EQ(c.noExtension, RemovePathExtension(c.path)) << c.path;
    }
    EXPECT_EQ("level1.assets", AppendPathExtension("level1", "assets"));
    EXPECT_EQ("level1", AppendPathExtension("level1", ""));
    EXPECT_EQ("a b\\", PathToPlatformPath("a b\\"));

    std::string windows = "Assets\\Scenes\\Race.level";
    ConvertBackslashesToSlashes(windows);
    EXPECT_EQ("Assets/Scenes/Race.level", windows);
}
