/*
 * Checks the platform layer's small services: reading memory size, converting between UTF-8 and
 * UTF-16, the clock, named settings and the user's folders. The clock mode, home folder and
 * machine name are state shared by the whole process, so the tests that change them put them back
 * before they end.
 */
#include "Platform/PlatformClock.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformString.h"
#include "Platform/PlatformSystem.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST(PlatformTest, MemInfoTotalIsReadInBytes)
{
    uint64_t bytes = 0;
    // MemTotal is found although it is not the first line, and its kB count is multiplied by 1024.
    EXPECT_TRUE(ParseMemInfoTotalBytes("MemFree:  1000 kB\nMemTotal:       2048000 kB\nBuffers: 4 kB\n", bytes));
    EXPECT_EQ(2048000ull * 1024, bytes);
    // Empty text, a missing line, a missing number and a total of zero all count as failures.
    const char* broken[] = {"", "MemFree: 100 kB\n", "MemTotal: kB\n", "MemTotal: 0 kB\n"};
    for (const char* text : broken)
        EXPECT_FALSE(ParseMemInfoTotalBytes(text, bytes)) << text;
    EXPECT_TRUE(PlatformGetPhysicalMemoryBytes(bytes));
    EXPECT_GT(bytes, 0u);
}

TEST(PlatformTest, StringConversionRoundTripsAndReplacesMalformedText)
{
    // One character each of one, two, three and four bytes, then a plain letter. The four-byte one
    // needs two UTF-16 units, D83D and DE00.
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    PlatformString converted = PlatformStringFromUTF8(text);
    EXPECT_EQ((std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, u'z'}), converted.GetText());
    EXPECT_EQ(text, PlatformStringToUTF8(converted));

    struct Case { const char* utf8; std::u16string expected; };
    // A malformed sequence gives one replacement character however many bytes it has, two for the
    // overlong case and three for the surrogate. "\xFF" and "b" are separate literals because a
    // hex escape would otherwise swallow the b as a digit.
    const Case cases[] = {
        {"\xC3", u"\xFFFD"},                  // cut sequence
        {"\xC0\xAF", u"\xFFFD"},              // overlong
        {"\xED\xA0\x80", u"\xFFFD"},          // encoded surrogate
        {"\xFF" "b", u"\xFFFD" "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlatformStringFromUTF8(c.utf8).GetText());
    // A low surrogate with no high one before it cannot be encoded, so it becomes the three bytes
    // of U+FFFD.
    EXPECT_EQ("\xEF\xBF\xBDx", PlatformStringToUTF8(PlatformString(std::u16string{0xDC00, u'x'})));
}

TEST(PlatformTest, VirtualClockMovesOnlyWhenAdvanced)
{
    PlatformUseVirtualClock(true);
    uint64_t start = PlatformGetTickCount();
    EXPECT_EQ(start, PlatformGetTickCount());
    PlatformAdvanceVirtualClock(250000000);
    EXPECT_EQ(start + 250000000, PlatformGetTickCount());
    PlatformUseVirtualClock(false);

    uint64_t real = PlatformGetTickCount();
    // Not strictly less, since two readings in a row may fall on the same tick.
    EXPECT_LE(real, PlatformGetTickCount());
    PlatformTimeBase timeBase;
    ASSERT_TRUE(PlatformGetTimeBase(timeBase));
    EXPECT_NE(0u, timeBase.denominator);
}

TEST(PlatformTest, SettingsWinOverEnvironment)
{
    struct Case { const char* variable; void (*set)(const std::string&); std::string (*get)(); };
    const Case cases[] = {
        {"CORVID_HOME", PlatformSetHomeFolder, PlatformGetHomeFolder},
        {"CORVID_MACHINE", PlatformSetMachineName, PlatformGetMachineName},
    };
    for (const Case& c : cases)
    {
        // An empty setting counts as unset, which lets the environment variable through; a
        // non-empty one wins over it.
        c.set("");
        setenv(c.variable, "from-environment", 1);
        EXPECT_EQ("from-environment", c.get()) << c.variable;
        c.set("from-setting");
        EXPECT_EQ("from-setting", c.get()) << c.variable;
        c.set("");
        unsetenv(c.variable);
    }
    // With both the setting and the variable cleared by the loop, the built-in default shows.
    EXPECT_EQ("iPhone4,1", PlatformGetMachineName());
    EXPECT_FALSE(PlatformGetBundleFolder().empty());
    EXPECT_GE(PlatformGetProcessorCount(), 1);
}

TEST(PlatformTest, UserFoldersAreMadeUnderTheHome)
{
    char pattern[] = "/tmp/corvid-home-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    // The home itself does not exist yet, so asking for a folder has to create the levels above it
    // too.
    std::string home = std::string(pattern) + "/sandbox";
    PlatformSetHomeFolder(home);
    EXPECT_EQ(home + "/Library/Caches", PlatformGetUserFolder(kPlatformCachesFolder));
    EXPECT_EQ(home + "/Library", PlatformGetUserFolder(kPlatformLibraryFolder));
    EXPECT_EQ(home + "/Documents", PlatformGetUserFolder(kPlatformDocumentsFolder));
    struct stat info;
    EXPECT_EQ(0, stat((home + "/Documents").c_str(), &info));
    PlatformSetHomeFolder("");
    // Removes the temporary folder with everything made beneath it.
    EXPECT_TRUE(RemovePathRecursive(pattern));
}
