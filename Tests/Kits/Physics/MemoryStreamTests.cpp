#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Kits/Physics/MemoryStream.h"
#include "Tests/Support/LogCapture.h"

using Physics::MemoryStream;

TEST(MemoryStream, GrowsByAPageOrTwiceTheWriteAndOnceMoreWhenFilledExactly)
{
    const struct
    {
        uint32_t initialCapacity;
        size_t write;
        uint32_t capacity;
    } cases[] = {
        {0, 1, 4096},
        {0, 5000, 10000},
        {0, 4096, 4096},
        // A write that exactly fills the capacity grows it by another increment.
        {4096, 4096, 8192},
        {4096, 4095, 4096},
    };
    for (const auto& c : cases)
    {
        MemoryStream stream(nullptr, c.initialCapacity);
        const std::vector<uint8_t> bytes(c.write, 0xAB);
        stream.Write(bytes.data(), bytes.size());
        EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.initialCapacity << " + " << c.write;
        EXPECT_EQ(stream.GetSize(), c.write);
        EXPECT_EQ(memcmp(stream.GetData(), bytes.data(), bytes.size()), 0);
    }
}

TEST(MemoryStream, TypedValuesRoundTripAndShortReadsGiveZeroInPlace)
{
    MemoryStream stream;
    stream.StoreByte(7).StoreWord(0xBEEF).StoreDword(0xDEADBEEFU).StoreFloat(1.5F).StoreDouble(-2.25);
    EXPECT_EQ(stream.ReadByte(), 7);
    EXPECT_EQ(stream.ReadWord(), 0xBEEF);
    EXPECT_EQ(stream.ReadDword(), 0xDEADBEEFU);
    EXPECT_EQ(stream.ReadFloat(), 1.5F);
    EXPECT_EQ(stream.ReadDouble(), -2.25);

    // Over a caller's buffer, reads run to its capacity.
    const uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemoryStream reader(buffer, sizeof(buffer));
    uint8_t first[6];
    ASSERT_TRUE(reader.Read(first, sizeof(first)));
    EXPECT_EQ(reader.ReadDword(), 0U);
    EXPECT_EQ(reader.GetReadPosition(), 6U);
    EXPECT_EQ(reader.ReadWord(), 0x0807);
}

// The two mends: a write never frees or writes a caller's buffer, and an owned
// buffer's unwritten bytes are never read.
TEST(MemoryStream, WritingOverACallersBufferMovesToItsOwnAndOwnedReadsStopAtTheSize)
{
    std::vector<uint8_t> callers(16, 0x11);
    {
        MemoryStream stream(callers.data(), uint32_t(callers.size()));
        const uint32_t value = 0x22222222U;
        stream.Write(&value, sizeof(value));
        EXPECT_NE(stream.GetData(), callers.data());
        EXPECT_EQ(stream.GetSize(), 4U);
        EXPECT_EQ(stream.GetCapacity(), 16U + 4096U);
        EXPECT_EQ(stream.ReadDword(), value);
        // Now owned: what was not written is not there to read.
        EXPECT_EQ(stream.ReadDword(), 0U);
        EXPECT_EQ(stream.GetReadPosition(), 4U);
    }
    EXPECT_EQ(callers, std::vector<uint8_t>(16, 0x11));

    MemoryStream owned(nullptr, 64);
    EXPECT_EQ(owned.GetBytesLeft(), 0U);
    uint8_t byte = 0;
    EXPECT_FALSE(owned.Read(&byte, 1));
    owned.StoreByte(9);
    EXPECT_EQ(owned.ReadByte(), 9);
    EXPECT_FALSE(owned.Read(&byte, 1));
}

TEST(MemoryStream, AStorePastThirtyTwoBitsTakesTheOutOfMemoryPathAndStoresNothing)
{
    MemoryStream stream;
    stream.StoreDword(1);
    LogCapture log;
    const uint8_t byte = 0;
    // Only the size is looked at: the store is refused before a byte is read.
    stream.Write(&byte, size_t(UINT32_MAX));
    EXPECT_EQ(stream.GetSize(), 4U);
    EXPECT_EQ(stream.GetCapacity(), 4096U);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].rfind("Could not allocate memory: System out of memory!", 0), 0U);
}
