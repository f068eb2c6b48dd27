/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8, putting U+FFFD where the input is
 * malformed. DecodeUTF8 reads multi-byte sequences for both the converter and the validator, so
 * the two agree on what is malformed. Each converter sizes its string first and then writes
 * through a raw pointer. UTF-8 input takes its byte count as an upper bound and trims the rest;
 * UTF-16 input is measured exactly by UTF8Length, whose branches must therefore match those of
 * UTF16ToUTF8.
 */
#include "Platform/PlatformString.h"

namespace
{
    const char32_t kReplacement = 0xFFFD;

    // The writers take a pointer into a buffer already sized: long texts must
    // not pay for a growth check per byte.
    char* PutUTF8(char* out, char32_t c)
    {
        // The lead byte tells the length, and each following byte carries six bits: U+20AC becomes
        // E2 82 AC.
        if (c < 0x80)
            *out++ = char(c);
        else if (c < 0x800)
        {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
        else
        {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
        return out;
    }

    char16_t* PutUTF16(char16_t* out, char32_t c)
    {
        if (c < 0x10000)
            *out++ = char16_t(c);
        else
        {
            // The 20 bits left are split in halves: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            c -= 0x10000;
            *out++ = char16_t(0xD800 | (c >> 10));
            *out++ = char16_t(0xDC00 | (c & 0x3FF));
        }
        return out;
    }

    // A high surrogate at units[i] followed by a low one.
    bool IsPairAt(const char16_t* units, size_t length, size_t i)
    {
        // The length is tested before the second unit is read, so a high surrogate at the end is
        // no pair.
        return units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    }

    // The bytes UTF16ToUTF8 writes: a half pair becomes U+FFFD's three.
    size_t UTF8Length(const char16_t* units, size_t length)
    {
        size_t bytes = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const char16_t c = units[i];
            if (c < 0x80)
                ++bytes;
            else if (IsPairAt(units, length, i))
            {
                bytes += 4;
                ++i;
            }
            else
                bytes += c < 0x800 ? 2 : 3;
        }
        return bytes;
    }

    // Decodes one code point at text[i], advancing i; overlong forms, surrogates
    // and values past U+10FFFF are rejected.
    char32_t DecodeUTF8(const char* text, size_t length, size_t& i)
    {
        // The caller guarantees i < length. At least this byte is consumed even when it is
        // malformed, which is what ends the callers' loops.
        unsigned char lead = (unsigned char)text[i++];
        if (lead < 0x80)
            return lead;
        int trailing;
        char32_t c;
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) { trailing = 1; c = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { trailing = 2; c = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { trailing = 3; c = lead & 0x07; minimum = 0x10000; }
        else return kReplacement;
        for (int k = 0; k < trailing; ++k)
        {
            // The byte that breaks a sequence is left unread and starts the next one: E2 82 41
            // gives one U+FFFD, then "A".
            if (i >= length || ((unsigned char)text[i] & 0xC0) != 0x80)
                return kReplacement;
            c = (c << 6) | ((unsigned char)text[i++] & 0x3F);
        }
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is overlong. The whole
        // sequence is consumed by now and yields a single replacement.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return kReplacement;
        return c;
    }
}

std::u16string UTF8ToUTF16(const char* text, size_t length)
{
    // A byte gives at most one unit; a pair of units takes four bytes.
    std::u16string out(length, u'\0');
    char16_t* end = out.data();
    for (size_t i = 0; i < length;)
    {
        if ((unsigned char)text[i] < 0x80)
            *end++ = char16_t(text[i++]);
        else
            end = PutUTF16(end, DecodeUTF8(text, length, i));
    }
    // Drops the unused tail: C3 A9 reserved two units but filled one.
    out.resize(size_t(end - out.data()));
    return out;
}

bool IsValidUTF8(const char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        // A complete sequence led by EF decodes to U+F000 or higher and passes the range checks,
        // and a broken one consumes at most two bytes, so three bytes with that lead mean a real
        // U+FFFD.
        const size_t start = i;
        // A replacement character written out in full is valid text.
        if (DecodeUTF8(text, length, i) == kReplacement && !(i - start == 3 && (unsigned char)text[start] == 0xEF))
            return false;
    }
    return true;
}

std::string UTF16ToUTF8(const char16_t* units, size_t length)
{
    std::string out(UTF8Length(units, length), '\0');
    char* end = out.data();
    for (size_t i = 0; i < length; ++i)
    {
        const char32_t c = units[i];
        if (c < 0x80)
            *end++ = char(c);
        else if (IsPairAt(units, length, i))
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            end = PutUTF8(end, 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        }
        else
            end = PutUTF8(end, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
    }
    return out;
}

PlatformString PlatformStringFromUTF8(const std::string& text)
{
    return PlatformString(UTF8ToUTF16(text.data(), text.size()));
}

std::string PlatformStringToUTF8(const PlatformString& text)
{
    return UTF16ToUTF8(text.GetText().data(), text.GetText().size());
}
