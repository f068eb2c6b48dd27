/*
 * Runs tables of text through the conversions between UTF-8 and managed strings, one test for each
 * direction. The first builds managed strings and compares their raw UTF-16 units; the second
 * starts from UTF-16 units and compares the UTF-8 that comes back. Malformed input is expected to
 * shrink to U+FFFD without losing its neighbours.
 */
#include "MonoTestSupport.h"

#include "Runtime/Mono/MonoUtility.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
    std::u16string ManagedUnits(MonoString* text)
    {
        return std::u16string(reinterpret_cast<const char16_t*>(mono_string_chars(text)), size_t(mono_string_length(text)));
    }
}

// Text from files, the keyboard, native services and the network reaches scripts whole:
// each invalid sequence becomes U+FFFD and the rest of the text stays.
TEST(ScriptStringConversion, InvalidUTF8BecomesTheReplacementCharacter)
{
    // One bad sequence gives one U+FFFD however many bytes it spans: E2 82 lacks its third byte,
    // so both bytes collapse and the A after them survives. The literals split before b and A
    // because the hex escape would swallow those letters as digits.
    const struct
    {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82" "A", u"\uFFFDA"},
        {"\xC0\x80", u"\uFFFD"},
        {"\xED\xA0\x80x", u"\uFFFDx"},
        {"\xF4\x90\x80\x80", u"\uFFFD"},
        {"end\xF0\x9F", u"end\uFFFD"},
        {std::string("nul\0in", 6), std::u16string(u"nul\0in", 6)},
    };
    for (const auto& c : cases)
    {
        MonoString* converted = CppStringToScripting(c.utf8);
        ASSERT_NE(converted, nullptr) << c.utf8;
        EXPECT_EQ(ManagedUnits(converted), c.expected) << c.utf8;
        // The pointer overload gets no length and would stop at the first NUL, so the row with one
        // inside is left out.
        if (c.utf8.find('\0') == std::string::npos)
            EXPECT_EQ(ManagedUnits(CreateScriptingString(c.utf8.c_str())), c.expected) << c.utf8;
    }
}

// A managed string cut through a surrogate pair still converts: the half becomes U+FFFD.
TEST(ScriptStringConversion, HalfASurrogatePairBecomesTheReplacementCharacter)
{
    const struct
    {
        std::u16string units;
        std::string expected;
    } cases[] = {
        {u"ab", "ab"},
        {u"\u00E9t\u00E9 and more than the short-string limit", "\xC3\xA9t\xC3\xA9 and more than the short-string limit"},
        {u"x\U0001F600", "x\xF0\x9F\x98\x80"},
        {std::u16string(u"x\xD83D", 2), "x\xEF\xBF\xBD"},
        {std::u16string(u"\xDE00y", 2), "\xEF\xBF\xBDy"},
        {std::u16string(u"\xD83D\xD83D\xDE00", 3), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
    {
        // The length counts UTF-16 units, not characters: x with an emoji is 3.
        MonoString* managed = mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(c.units.data()), int32_t(c.units.size()));
        EXPECT_EQ(ScriptingStringToCpp(managed), c.expected);
    }
}
