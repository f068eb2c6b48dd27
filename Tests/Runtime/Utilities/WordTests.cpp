/*
 * Checks small text helpers: packing version strings into comparable numbers, parsing and printing
 * numbers, ASCII case folding, replacing, splitting, converting platform strings and writing UUIDs
 * as hex. Tables pair inputs with exact results, and their edge rows fix where parsing stops and
 * what empty input gives. The version and UUID tests pin whole digit layouts, so a change to
 * either format breaks them.
 */
#include "Runtime/Utilities/Word.h"

#include "Platform/PlatformString.h"

#include <gtest/gtest.h>

#include <set>

TEST(WordTest, VersionStringToNumberPacksEachField)
{
    // The hex digits read as two for the major number, one each for minor and fix, one for the
    // letter code and three for the number after it: 3.5.1f2 is 03, 5, 1, 8, 002. Decimal digits
    // are stored one per hex digit, so 10 becomes 0x10. Without a letter the code is 8, the same
    // as for f.
    struct Case { const char* text; uint32_t expected; };
    const Case cases[] = {
        {"", 0},
        {"3.5.1f2", 0x03518002},
        {"3.5", 0x03508000},
        {"10.2.3b7", 0x10236007},
        {"19.1", 0x19108000},
        {"3", 0x03008000},
        {"3f2", 0x03008002},           // letter straight after major
        {"3.5f1", 0x03508001},         // letter in place of the fix
        {"4.0.0a12", 0x04004012},
        {"4.0.0d123", 0x04002123},
        {"4.0.0R1234", 0x04008123},    // digits past the third are ignored
        {"4.0.0x5", 0x04000005},       // unknown letter code 0
        {"4.", 0x04008000},            // truncated texts never read past the end
        {"4.1.", 0x04108000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, VersionStringToNumber(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(0u, VersionStringToNumber(nullptr));
    // b is stored as 6 and f as 8, so plain integer comparison puts b5 before f1.
    EXPECT_LT(VersionStringToNumber("3.5.0b5"), VersionStringToNumber("3.5.0f1"));
    EXPECT_LT(VersionStringToNumber("9.9.9f9"), VersionStringToNumber("10.0.0a1"));
}

TEST(WordTest, StringToFloatReadsSignDigitsAndFraction)
{
    struct Case { const char* text; float value; int consumed; };
    const Case cases[] = {
        {"12.5", 12.5f, 4},
        {"-0.25x", -0.25f, 5},
        {"+3", 3.0f, 2},
        {"1e5", 1.0f, 1},       // no exponent
        {".5", 0.5f, 2},
        {"abc", 0.0f, 0},
        {"0.1234567", 0.1234567f, 9},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 so that a call which never writes the count fails even where 0 is expected.
        int consumed = -1;
        EXPECT_FLOAT_EQ(c.value, StringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(7.5f, StringToFloat("7.5"));
}

TEST(WordTest, CaseFoldingIsAsciiOnly)
{
    EXPECT_EQ('a', ToLower('A'));
    // '[' comes right after 'Z' in ASCII, which catches a range check that goes one too far.
    EXPECT_EQ('[', ToLower('['));
    EXPECT_EQ(char(0xC4), ToLower(char(0xC4)));
    EXPECT_EQ('Z', ToUpper('z'));
    EXPECT_EQ(0, CompareIgnoreCase("Data/Level1", "data/LEVEL1"));
    EXPECT_LT(CompareIgnoreCase("abc", "ABD"), 0);
    EXPECT_GT(CompareIgnoreCase("abcd", "ABC"), 0);
    EXPECT_TRUE(StartsWith("Assets/Foo", "Assets/"));
    EXPECT_FALSE(StartsWith("Asset", "Assets/"));
}

TEST(WordTest, ReplaceAllContinuesAfterEachReplacement)
{
    struct Case { const char* text; const char* from; const char* to; size_t start; const char* expected; };
    const Case cases[] = {
        {"a.b.c", ".", "/", 0, "a/b/c"},
        {"aaa", "a", "aa", 0, "aaaaaa"},     // a replacement holding `from` is not searched again
        {"x-x-x", "x", "y", 1, "x-y-y"},
        {"abc", "", "z", 0, "abc"},
        {"abab", "ab", "", 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to, c.start);
        EXPECT_EQ(c.expected, text) << c.text;
    }
}

TEST(WordTest, SplitStringDropsEmptyPieces)
{
    const char text[] = ",,a,bc,,d,";
    EXPECT_EQ((std::vector<std::string>{"a", "bc", "d"}), SplitString(text, sizeof(text) - 1, ','));
    // The length bounds the text: pieces past it are not read.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), SplitString("a,bc", 3, ','));
    EXPECT_TRUE(SplitString("", 0, ',').empty());
}

TEST(WordTest, NumberTextAndConcatenation)
{
    EXPECT_EQ(-42, StringToInt("-42abc"));
    EXPECT_EQ(0, StringToInt("x"));
    // The magnitude 2147483648 does not fit in a 32-bit int, so negating the value before printing
    // would overflow.
    EXPECT_EQ("-2147483648", IntToString(INT32_MIN));
    EXPECT_EQ("ab", ConcatStrings("a", "b"));
}

TEST(WordTest, CFStringToUTF8ConvertsLongTextsWhole)
{
    EXPECT_EQ("", CFStringToUTF8(nullptr));
    // Well past 4096 bytes, with two-, three- and four-byte sequences.
    std::string text;
    // The phrase is 19 bytes long, so the text ends at 9006 bytes and its multi-byte characters
    // fall at shifting offsets.
    while (text.size() < 9000)
        text += "Ski \xC3\xA9t\xC3\xA9 \xE2\x9B\xB7 \xF0\x9F\x8F\x94 ";
    PlatformString platform = PlatformStringFromUTF8(text);
    EXPECT_EQ(text, CFStringToUTF8(&platform));
}

TEST(WordTest, UUIDHexWritesLittleEndianWordsLowNibbleFirst)
{
    // Bytes stay in order and each one is written low nibble first: 01 23 45 67 becomes 10325476,
    // and F0 becomes 0f.
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x00, 0xF0, 0x12, 0x00, 0x00, 0x00};
    EXPECT_EQ("1032547698badcfe0000000f21000000", UUIDBytesToHexString(bytes));

    std::set<std::string> made;
    for (int i = 0; i < 8; ++i)
    {
        std::string hex = UUIDToHexString();
        EXPECT_EQ(32u, hex.size());
        EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
        made.insert(hex);
    }
    EXPECT_EQ(8u, made.size());
}
