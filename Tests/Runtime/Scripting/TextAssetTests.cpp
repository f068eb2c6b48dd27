/*
 * Tests how TextAsset takes in text and how it is stored. Valid UTF-8 is kept unchanged; anything
 * else is filtered byte by byte unless the caller asks to keep binary data.
 */
#include <gtest/gtest.h>
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

// Outside the script runtime the same rule holds: only valid UTF-8 is kept as it is.
TEST(TextAssetTests, TextThatIsNotUTF8KeepsItsBytesUpTo126)
{
    struct Case { const char* label; std::string text; bool keepBinary; std::string expected; };
    // One bad sequence changes how the whole text is treated: 0x7F survives in the valid first row
    // but is dropped beside a stray 0xFF, as it lies above 126. C0 AF spells a slash in two bytes,
    // and F4 90 80 80 would be 0x110000, one past the last code point.
    const Case cases[] = {
        {"ascii with delete", "abc~\x7F", false, "abc~\x7F"},
        {"two-byte and four-byte", "h\xC3\xA9llo \xF0\x9F\x98\x80", false, "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"embedded zero", std::string("a\0b", 3), false, std::string("a\0b", 3)},
        {"stray byte", "a\xFF" "b~\x7F", false, "ab~"},
        {"overlong slash", "x\xC0\xAFy", false, "xy"},
        {"surrogate half", "\xED\xA0\x80z", false, "z"},
        {"above the last code point", "\xF4\x90\x80\x80q", false, "q"},
        {"cut off at the end", "abc\xE2\x82", false, "abc"},
        {"binary kept", "a\xFF\x80", true, "a\xFF\x80"},
        {"empty", "", false, ""},
    };
    ObjectHandle<TextAsset> asset = MakeObject<TextAsset>();
    for (const Case& c : cases)
    {
        // The asset is reused, so each call must replace the previous text.
        asset->SetScriptText(c.text, c.keepBinary);
        EXPECT_EQ(asset->GetScript(), c.expected) << c.label;
    }
    // Leaving out the second argument filters, as false does.
    asset->SetScriptText(std::string("\xFE" "ok"));
    EXPECT_EQ(asset->GetScript(), "ok");
    EXPECT_EQ(asset->GetDeclaredName(), "");
}

TEST(TextAssetTests, RoundTripStoresNameScriptThenPath)
{
    ObjectHandle<TextAsset> asset = MakeObject<TextAsset>();
    asset->SetName("notes");
    asset->SetScriptText("line one\nline two", false);
    const Bytes bytes = WriteObject(*asset);
    // "notes" (4 + 5 padded to 8), the script (4 + 17 padded to 20), the empty path (4).
    ASSERT_EQ(bytes.size(), 12u + 24u + 4u);
    // Name at 0, script at 12 and path at 36, each led by its length.
    EXPECT_EQ(Int32At(bytes, 0), 5);
    EXPECT_EQ(Int32At(bytes, 12), 17);
    EXPECT_EQ(Int32At(bytes, 36), 0);

    ObjectHandle<TextAsset> copy = RoundTrip(*asset);
    EXPECT_STREQ(copy->GetName(), "notes");
    EXPECT_EQ(copy->GetScript(), "line one\nline two");
    EXPECT_EQ(copy->GetPathName(), "");
}
