/*
 * Turns a map of typed values into the text of a defaults file and back. The writer puts out a
 * header, one line per entry and an end line with the count and a CRC-32. The reader walks the
 * bytes with a Cursor, rebuilds each value from its type code and text, and compares the count and
 * checksum last. Failures go through Fail, which empties the map, so the caller gets the whole
 * file or nothing.
 */
#include "Platform/UserDefaultsFile.h"
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <zlib.h>
#include "Runtime/Utilities/FormatString.h"

static const char kMagic[] = "CorvidUserDefaults";
// Must equal the code a string value gives through GetTypeCode, which the writer puts in the file.
static const char kStringTypeCode = '@';

static uint32_t Checksum(const char* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (size > 0)
    {
        // Each call continues from the last crc, so the result equals that of one pass: 2.5 GiB
        // goes in as 1, 1 and 0.5 GiB.
        uInt chunk = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return uint32_t(crc);
}

// Writes the length in bytes, a space and the bytes: "lives" becomes "5 lives".
static void AppendField(std::string& out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ' ';
    out.append(field.data(), field.size());
}

static std::string NumberText(const UserDefaultsValue& value)
{
    char buffer[64];
    std::to_chars_result result;
    char code = value.GetTypeCode()[0];
    // Narrowed back to float so that 0.1f is written as 0.1 and not as 0.10000000149011612.
    if (code == 'f')
        result = std::to_chars(buffer, buffer + sizeof(buffer), float(value.GetDoubleValue()));
    else if (code == 'd')
        result = std::to_chars(buffer, buffer + sizeof(buffer), value.GetDoubleValue());
    else if (UserDefaultsValue::IsUnsignedTypeCode(code))
        result = std::to_chars(buffer, buffer + sizeof(buffer), uint64_t(value.GetIntegerValue()));
    else
        result = std::to_chars(buffer, buffer + sizeof(buffer), value.GetIntegerValue());
    return std::string(buffer, result.ptr);
}

std::string WriteUserDefaultsFile(const UserDefaultsEntries& entries)
{
    std::string out = FormatString("%s %d\n", kMagic, kUserDefaultsFileVersion);
    for (const auto& [key, value] : entries)
    {
        out += value.GetTypeCode()[0];
        out += ' ';
        AppendField(out, key);
        out += ' ';
        AppendField(out, value.IsNumber() ? NumberText(value) : value.GetString());
        out += '\n';
    }
    uint32_t crc = Checksum(out.data(), out.size());
    out += FormatString("end %zu %08x\n", entries.size(), crc);
    return out;
}

namespace
{
// Reads the file front to back; every step checks that its bytes are there.
class Cursor
{
public:
    Cursor(const char* data, size_t size) : m_Data(data), m_Size(size) {}

    size_t Position() const { return m_Position; }
    bool AtEnd() const { return m_Position == m_Size; }

    // Moves on only when the text matches, so the reader can test for "end " and then read an
    // entry from the same place.
    bool Expect(std::string_view text)
    {
        // The position never passes the size, so this difference cannot wrap, as position plus
        // length could.
        if (m_Size - m_Position < text.size() || std::memcmp(m_Data + m_Position, text.data(), text.size()) != 0)
            return false;
        m_Position += text.size();
        return true;
    }

    bool TakeChar(char& c)
    {
        if (AtEnd())
            return false;
        c = m_Data[m_Position++];
        return true;
    }

    bool Take(size_t count, std::string_view& bytes)
    {
        if (m_Size - m_Position < count)
            return false;
        bytes = std::string_view(m_Data + m_Position, count);
        m_Position += count;
        return true;
    }

    // Plain digits, no sign.
    bool TakeUnsigned(uint64_t& value, int base = 10)
    {
        const char* begin = m_Data + m_Position;
        const char* end = m_Data + m_Size;
        if (begin == end || *begin == '+' || *begin == '-')
            return false;
        // Stops at the first non-digit, which the caller must check with Expect. A number beyond
        // 64 bits fails.
        auto [next, status] = std::from_chars(begin, end, value, base);
        if (status != std::errc())
            return false;
        m_Position += size_t(next - begin);
        return true;
    }

    // A length field followed by its bytes: "<n> <n bytes>".
    bool TakeField(std::string_view& bytes)
    {
        uint64_t length;
        // The length is compared before the cast: with a 32-bit size_t, 4294967301 would otherwise
        // turn into 5.
        return TakeUnsigned(length) && Expect(" ") && length <= m_Size - m_Position && Take(size_t(length), bytes);
    }

private:
    const char* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};
}

// The number must use up the whole text: "12x" fails.
template<typename T>
static bool ParseWhole(std::string_view text, T& value)
{
    if (text.empty() || text[0] == '+')
        return false;
    auto [next, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && next == text.data() + text.size();
}

// Checks the range of the code's width, because MakeInteger would cut the value silently: 200
// under 'c' fails here instead of turning into -56.
static bool ParseInteger(char code, std::string_view text, int64_t& value)
{
    if (UserDefaultsValue::IsUnsignedTypeCode(code))
    {
        uint64_t unsignedValue;
        if (!ParseWhole(text, unsignedValue))
            return false;
        uint64_t limit = code == 'C' ? UINT8_MAX : code == 'S' ? UINT16_MAX : code == 'I' ? UINT32_MAX : UINT64_MAX;
        // Large 'Q' values keep their bits in the signed type: 18446744073709551615 is held as -1,
        // and NumberText casts it back.
        value = int64_t(unsignedValue);
        return unsignedValue <= limit;
    }
    if (!ParseWhole(text, value))
        return false;
    int64_t low = code == 'c' ? INT8_MIN : code == 's' ? INT16_MIN : code == 'i' ? INT32_MIN : INT64_MIN;
    int64_t high = code == 'c' ? INT8_MAX : code == 's' ? INT16_MAX : code == 'i' ? INT32_MAX : INT64_MAX;
    return value >= low && value <= high;
}

// Real follows from the maker passed in, so a float is parsed as a float and not rounded twice.
template<typename Real>
static bool ParseReal(std::string_view text, UserDefaultsValue& value, UserDefaultsValue (*make)(Real))
{
    Real real;
    if (!ParseWhole(text, real))
        return false;
    value = make(real);
    return true;
}

static bool ParseValue(char code, std::string_view text, UserDefaultsValue& value)
{
    if (code == kStringTypeCode)
    {
        value = UserDefaultsValue::MakeString(std::string(text));
        return true;
    }
    if (code == 'f')
        return ParseReal(text, value, &UserDefaultsValue::MakeFloat);
    if (code == 'd')
        return ParseReal(text, value, &UserDefaultsValue::MakeDouble);
    int64_t integer;
    if (!UserDefaultsValue::IsIntegerTypeCode(code) || !ParseInteger(code, text, integer))
        return false;
    value = UserDefaultsValue::MakeInteger(code, integer);
    return true;
}

static bool Fail(std::string& error, UserDefaultsEntries& entries, std::string reason)
{
    error = std::move(reason);
    entries.clear();
    return false;
}

bool ReadUserDefaultsFile(const char* data, size_t size, UserDefaultsEntries& entries, std::string& error)
{
    entries.clear();
    Cursor cursor(data, size);
    uint64_t version;
    if (!cursor.Expect(kMagic) || !cursor.Expect(" "))
        return Fail(error, entries, "not a user defaults file");
    if (!cursor.TakeUnsigned(version) || !cursor.Expect("\n"))
        return Fail(error, entries, "bad header");
    if (version != kUserDefaultsFileVersion)
        return Fail(error, entries, FormatString("unknown format version %llu", (unsigned long long)version));

    // An entry has a space as its second byte, so "end " cannot begin one. Inside a key it is
    // never tested, as TakeField skips the key whole. Data that runs out before an end line fails
    // in the loop.
    while (!cursor.Expect("end "))
    {
        size_t entryStart = cursor.Position();
        char code;
        std::string_view key, text;
        UserDefaultsValue value = UserDefaultsValue::MakeString(std::string());
        if (!cursor.TakeChar(code) || !cursor.Expect(" ") || !cursor.TakeField(key) || !cursor.Expect(" ") ||
            !cursor.TakeField(text) || !cursor.Expect("\n"))
            return Fail(error, entries, FormatString("entry at byte %zu is cut short or malformed", entryStart));
        if (!ParseValue(code, text, value))
            return Fail(error, entries, FormatString("entry at byte %zu has a bad value", entryStart));
        if (!entries.emplace(std::string(key), std::move(value)).second)
            return Fail(error, entries, FormatString("entry at byte %zu repeats a key", entryStart));
    }

    // Without the 4 bytes of "end ", this is the length the writer took its checksum over.
    size_t checkedSize = cursor.Position() - 4;
    // crc is read as 64 bits, so more than 8 significant hex digits fail the comparison instead of
    // being cut.
    uint64_t count, crc;
    if (!cursor.TakeUnsigned(count) || !cursor.Expect(" ") || !cursor.TakeUnsigned(crc, 16) ||
        !cursor.Expect("\n") || !cursor.AtEnd())
        return Fail(error, entries, "bad end line");
    if (count != entries.size())
        return Fail(error, entries, "entry count does not match");
    if (crc != Checksum(data, checkedSize))
        return Fail(error, entries, "checksum does not match");
    return true;
}
