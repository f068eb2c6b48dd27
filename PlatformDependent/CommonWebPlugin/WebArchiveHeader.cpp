/*
 * Decodes an archive's header from however many first bytes have arrived. There is no resume
 * point: after an incomplete result the caller parses again from the first byte with more data,
 * while an invalid result cannot be cured by more. The parsed flag is set only after the last
 * field was read, though other fields may already be filled in before that.
 */
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include <cstring>

namespace
{
    // A cursor over the bytes: a read either takes a whole field and moves past it, or returns
    // false and leaves the position where it was.
    class HeaderReader
    {
    public:
        HeaderReader(const uint8_t* begin, const uint8_t* end) : m_Position(begin), m_End(end) {}

        bool ReadWord(uint32_t& value)
        {
            if (m_End - m_Position < 4)
                return false;
            // Most significant byte first: 0, 0, 1, 2 gives 258.
            value = uint32_t(m_Position[0]) << 24 | uint32_t(m_Position[1]) << 16 | uint32_t(m_Position[2]) << 8 | m_Position[3];
            m_Position += 4;
            return true;
        }

        bool ReadText(std::string& text)
        {
            const void* terminator = memchr(m_Position, 0, size_t(m_End - m_Position));
            if (terminator == nullptr)
                return false;
            const uint8_t* last = static_cast<const uint8_t*>(terminator);
            text.assign(reinterpret_cast<const char*>(m_Position), size_t(last - m_Position));
            m_Position = last + 1;
            return true;
        }

    private:
        const uint8_t* m_Position;
        const uint8_t* m_End;
    };
}

WebStreamHeaderResult ParseWebStreamHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    HeaderReader reader(begin, end);
    std::string signature;
    if (!reader.ReadText(signature))
        return kWebStreamHeaderIncomplete;
    if (signature == "CorvidWeb")
        header.compressed = true;
    else if (signature == "CorvidRaw")
        header.compressed = false;
    else
        return kWebStreamHeaderInvalid;

    // The operands run left to right in the order the fields are stored, so reordering them would
    // read the wrong bytes into each field.
    if (!reader.ReadWord(header.streamVersion) || !reader.ReadText(header.versionText1) || !reader.ReadText(header.versionText2)
        || !reader.ReadWord(header.reserved) || !reader.ReadWord(header.headerSize))
        return kWebStreamHeaderIncomplete;
    // Waits for as many bytes as the header claims to have. The reads below are still bounded by
    // the real end, since the claim may be too small.
    if (uint64_t(end - begin) < header.headerSize)
        return kWebStreamHeaderIncomplete;

    uint32_t levelCount = 0;
    if (!reader.ReadWord(header.levelsNeeded) || !reader.ReadWord(levelCount))
        return kWebStreamHeaderIncomplete;
    // More levels needed than listed could never be satisfied, whatever arrives later.
    if (header.levelsNeeded > levelCount)
        return kWebStreamHeaderInvalid;
    // Grown as read: the count alone does not prove the bytes are there.
    header.levels.clear();
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        std::pair<uint32_t, uint32_t> level;
        if (!reader.ReadWord(level.first) || !reader.ReadWord(level.second))
            return kWebStreamHeaderIncomplete;
        header.levels.push_back(level);
    }
    header.completeSize = 0;
    // Present from version 2 on. For version 1 the size stays 0, which GetPlainBodySize refuses
    // for any nonzero header size.
    if (header.streamVersion >= 2 && !reader.ReadWord(header.completeSize))
        return kWebStreamHeaderIncomplete;
    // Versions above 2 carry one more word; it must be there, but its value is dropped.
    uint32_t extra = 0;
    if (header.streamVersion > 2 && !reader.ReadWord(extra))
        return kWebStreamHeaderIncomplete;
    header.parsed = true;
    return kWebStreamHeaderComplete;
}

bool GetPlainBodySize(const WebArchiveHeader& header, uint32_t& total)
{
    // The first test guards the unsigned subtraction: 100 - 120 would wrap to 4294967276. Sizes of
    // 1000 and 60 give a body of 940.
    if (header.completeSize < header.headerSize || header.completeSize - header.headerSize > kMaxWebArchiveBodySize)
        return false;
    total = header.completeSize - header.headerSize;
    return true;
}
