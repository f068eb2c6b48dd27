/*
 * Gathers text helpers for comparing, replacing, splitting and number conversion, plus version
 * packing, UUID text and clock conversion. The functions work on their arguments alone, except
 * that the UUID and time helpers call the platform, and the clock's time base is cached after the
 * first query. Raw char pointers must be non-null unless a function tests for it.
 */
#include "Runtime/Utilities/Word.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformString.h"
#include "Platform/PlatformUUID.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int CompareIgnoreCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Compared as unsigned bytes, so characters from 0x80 up sort after ASCII. If one text
        // ends first, its terminator decides: "Ab" against "abc" is negative.
        int difference = (unsigned char)ToLower(*a) - (unsigned char)ToLower(*b);
        if (difference != 0 || *a == '\0')
            return difference;
    }
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // compare() clamps the length to the text, so a text shorter than the prefix simply differs,
    // and an empty prefix matches.
    return text.compare(0, prefix.size(), prefix) == 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to, size_t start)
{
    // An empty pattern is found at every position, so the loop would never end.
    if (from.empty())
        return;
    size_t found = text.find(from, start);
    while (found != std::string::npos)
    {
        text.replace(found, from.size(), to);
        // The search resumes after the inserted text, so replacing "a" with "aa" ends, and "aaaa"
        // with "aa" replaced by "a" gives "aa".
        found = text.find(from, found + to.size());
    }
}

// Empty pieces are dropped: "a,,b," gives "a" and "b". The text needs no terminator, as the pass
// at i == length closes the last piece without reading text[length].
std::vector<std::string> SplitString(const char* text, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t pieceStart = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > pieceStart)
                pieces.emplace_back(text + pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }
    return pieces;
}

std::string ConcatStrings(const char* a, const char* b)
{
    std::string result(a);
    result += b;
    return result;
}

int StringToInt(const char* text)
{
    return int(atol(text));
}

std::string IntToString(int value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%i", value);
    return buffer;
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a sign, digits and a fraction, always with '.' and with no exponent or leading spaces.
// "-1.5e3" gives -1.5 with consumed set to 4. A text that starts with none of these gives 0 and
// consumed 0.
float StringToFloat(const char* text, int* consumed)
{
    const char* cursor = text;
    double sign = 1.0;
    if (*cursor == '+' || *cursor == '-')
    {
        if (*cursor == '-')
            sign = -1.0;
        ++cursor;
    }
    double value = 0.0;
    while (IsDigit(*cursor))
        value = value * 10.0 + (*cursor++ - '0');
    if (*cursor == '.')
    {
        ++cursor;
        double weight = 0.1;
        while (IsDigit(*cursor))
        {
            value += (*cursor++ - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = int(cursor - text);
    return float(sign * value);
}

std::string CFStringToUTF8(const PlatformString* text)
{
    if (text == nullptr)
        return std::string();
    return PlatformStringToUTF8(*text);
}

namespace
{
    // Reads a version text without ever stepping past its end.
    struct VersionCursor
    {
        const char* at;
        bool AtEnd() const { return *at == '\0'; }
        char Take() { return AtEnd() ? '\0' : *at++; }
        // Consumes a character even when it is not a digit, and then counts it as 0.
        uint32_t TakeDigit()
        {
            char c = Take();
            return IsDigit(c) ? uint32_t(c - '0') : 0;
        }
    };

    // The codes rise from d through a and b to f or r, so builds of one version compare in that
    // order; an unknown letter ranks lowest.
    uint32_t ReleaseLetterCode(char letter)
    {
        switch (letter)
        {
            case 'd': case 'D': return 2;
            case 'a': case 'A': return 4;
            case 'b': case 'B': return 6;
            case 'f': case 'F': case 'r': case 'R': return 8;
            default: return 0;
        }
    }
}

// Packs each decimal digit into its own four bits, so the hex form reads like the version and
// larger numbers are later versions. "5.3.4f1" gives 0x05348001. The major number takes up to two
// digits, minor and fix one each, and the revision up to three.
uint32_t VersionStringToNumber(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    VersionCursor cursor{text};
    uint32_t major = cursor.TakeDigit();
    if (IsDigit(*cursor.at))
        major = major * 10 + cursor.TakeDigit();

    // Minor and fix each follow a '.'; any other character there is the release letter.
    uint32_t minor = 0;
    uint32_t fix = 0;
    // A text without a letter counts as a release: "10.2" gives 0x10208000.
    char letter = 'r';
    bool letterRead = false;
    for (uint32_t* field : {&minor, &fix})
    {
        if (cursor.AtEnd())
            break;
        if (*cursor.at != '.')
        {
            // A letter may come early and leaves the remaining fields at 0: "5.3b2" gives
            // 0x05306002.
            letter = cursor.Take();
            letterRead = true;
            break;
        }
        cursor.Take();
        *field = cursor.TakeDigit();
    }
    if (!letterRead && !cursor.AtEnd())
        letter = cursor.Take();

    uint32_t revision = 0;
    for (int digits = 0; digits < 3 && IsDigit(*cursor.at); ++digits)
        revision = revision * 10 + cursor.TakeDigit();

    return ((major / 10) % 10) << 28 | (major % 10) << 24 | (minor % 10) << 20 | (fix % 10) << 16
        | ReleaseLetterCode(letter) << 12
        | (revision / 100) << 8 | ((revision / 10) % 10) << 4 | (revision % 10);
}

// Each word is written from its lowest four bits up, so bytes keep their order but their two
// digits are swapped: 0x12 appears as "21".
std::string UUIDBytesToHexString(const uint8_t bytes[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (int word = 0; word < 4; ++word)
    {
        const uint8_t* b = bytes + word * 4;
        uint32_t value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        for (int nibble = 0; nibble < 8; ++nibble)
            hex += kDigits[(value >> (nibble * 4)) & 0xF];
    }
    return hex;
}

std::string UUIDToHexString()
{
    uint8_t bytes[16];
    PlatformCreateUUID(bytes);
    return UUIDBytesToHexString(bytes);
}

uint64_t MachTimeToNanoseconds(uint64_t ticks)
{
    // Queried once, on the first call. A failed query or zero denominator falls back to 1/1, which
    // avoids dividing by zero and treats ticks as nanoseconds.
    static const PlatformTimeBase timeBase = [] {
        PlatformTimeBase base{1, 1};
        if (!PlatformGetTimeBase(base) || base.denominator == 0)
            base = PlatformTimeBase{1, 1};
        return base;
    }();
    // Multiplying first keeps the fraction: at 125/3, 25 ticks give 1041, where dividing first
    // would give 1000. The product must fit in 64 bits.
    return ticks * timeBase.numerator / timeBase.denominator;
}
