/*
 * Pins down the bit layout of NetBitStream and its behaviour at the edges. Writes append at the
 * current bit, with no padding between fields, and reads must ask for the same widths in the same
 * order, since the stream holds no type marks. Reads past the end and writes past the byte limit
 * return false and change neither the position nor the caller's value. A stream built over outside
 * bytes is a view until the first write to it.
 */
#include "Kits/Networking/NetBitStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Takes whole bytes, so a last byte that is partly used comes along with zeros in its low
    // bits.
    std::vector<uint8_t> Bytes(const NetBitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
}

TEST(NetBitStream, FieldsGoOutInTheKitsBitOrder)
{
    struct Case
    {
        const char* what;
        void (*write)(NetBitStream&);
        std::vector<uint8_t> bytes;
        uint32_t bits;
    };
    // Bits fill each byte from the top, and whole values go highest byte first. After a single 1
    // bit, 0x7F000001 moves down by one place: 1 0111 1111 0... becomes BF 80 00 00, and its last
    // bit opens a fifth byte, 80. A string starts with a 16-bit count of bytes, not of characters,
    // so the two-byte letter makes it 3.
    const Case cases[] = {
        // 10-bit 0x2B5 = 10 1011 0101: bits 7..0 (1011 0101), then 9..8 (10).
        {"10-bit field", [](NetBitStream& s) { s.WriteUnsigned(0x2B5, 10); }, {0xB5, 0x80}, 10},
        {"4-bit field", [](NetBitStream& s) { s.WriteUnsigned(0xA, 4); }, {0xA0}, 4},
        {"a bit then a 4-bit field", [](NetBitStream& s) { s.WriteBit(true); s.WriteUnsigned(0x5, 4); }, {0xA8}, 5},
        {"int32 big-endian", [](NetBitStream& s) { s.WriteInt32(0x01020304); }, {1, 2, 3, 4}, 32},
        {"negative int32", [](NetBitStream& s) { s.WriteInt32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}, 32},
        {"float big-endian", [](NetBitStream& s) { s.WriteFloat(1.0F); }, {0x3F, 0x80, 0, 0}, 32},
        {"time big-endian", [](NetBitStream& s) { s.WriteUInt64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}, 64},
        {"int32 after one bit", [](NetBitStream& s) { s.WriteBit(true); s.WriteInt32(0x7F000001); }, {0xBF, 0x80, 0x00, 0x00, 0x80}, 33},
        {"bytes after one bit", [](NetBitStream& s) { s.WriteBit(false); s.WriteBytes("\xFF\x01", 2); }, {0x7F, 0x80, 0x80}, 17},
        {"string", [](NetBitStream& s) { s.WriteString("h\xC3\xA9"); }, {0, 3, 'h', 0xC3, 0xA9}, 40},
    };
    for (const Case& c : cases)
    {
        NetBitStream stream;
        c.write(stream);
        EXPECT_EQ(Bytes(stream), c.bytes) << c.what;
        // The bit count is exact where the byte count is rounded up: 10 bits take 2 bytes.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.what;
    }
}

TEST(NetBitStream, ValuesReadBackAcrossUnalignedPositions)
{
    NetBitStream stream;
    // This one bit puts all later fields off the byte boundaries; after the 10-bit field the int32
    // starts at bit 11.
    stream.WriteBit(true);
    stream.WriteUnsigned(0x2B5, 10);
    stream.WriteInt32(-123456);
    stream.WriteFloat(-2.5F);
    stream.WriteUInt64(0xFEDCBA9876543210ull);
    stream.WriteUnsigned(0x1FFFFFFF, 29);
    stream.WriteString("name");
    stream.WriteBytes("xyz", 3);

    // The false makes the reader look at the first stream's bytes without copying, so that stream
    // must stay alive and unchanged.
    NetBitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    bool bit = false;
    uint32_t field = 0, wide = 0;
    int32_t integer = 0;
    float real = 0;
    uint64_t time = 0;
    std::string text;
    char block[3];
    ASSERT_TRUE(reader.ReadBit(bit) && reader.ReadUnsigned(field, 10) && reader.ReadInt32(integer) && reader.ReadFloat(real) &&
                reader.ReadUInt64(time) && reader.ReadUnsigned(wide, 29) && reader.ReadString(text) && reader.ReadBytes(block, 3));
    EXPECT_TRUE(bit);
    EXPECT_EQ(field, 0x2B5u);
    EXPECT_EQ(integer, -123456);
    EXPECT_EQ(real, -2.5F);
    EXPECT_EQ(time, 0xFEDCBA9876543210ull);
    EXPECT_EQ(wide, 0x1FFFFFFFu);
    EXPECT_EQ(text, "name");
    EXPECT_EQ(std::string(block, 3), "xyz");
}

TEST(NetBitStream, ReadsPastTheEndFailAndKeepTheirValues)
{
    const uint8_t data[] = {0xAB, 0xCD, 0xEF};
    NetBitStream stream(data, sizeof(data), false);
    int32_t integer = 7;
    // Needs 32 bits where 24 are there.
    EXPECT_FALSE(stream.ReadInt32(integer));
    EXPECT_EQ(integer, 7);
    uint64_t time = 9;
    EXPECT_FALSE(stream.ReadUInt64(time));
    EXPECT_EQ(time, 9u);
    EXPECT_EQ(stream.GetReadOffset(), 0u) << "a failed read does not move";

    uint32_t field = 0;
    // 20 of the 24 bits go here. The 4 left are too few for a byte but can still be read singly,
    // and the fifth single read fails.
    ASSERT_TRUE(stream.ReadUnsigned(field, 20));
    char block[2] = {'a', 'b'};
    EXPECT_FALSE(stream.ReadBytes(block, 1)) << "4 bits left";
    EXPECT_EQ(block[0], 'a');
    bool bit = false;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stream.ReadBit(bit));
    EXPECT_FALSE(stream.ReadBit(bit));
    EXPECT_FALSE(stream.IgnoreBits(1));

    // A string whose count lies about the bytes that follow.
    const uint8_t lying[] = {0x00, 0x09, 'a', 'b'};
    NetBitStream strings(lying, sizeof(lying), false);
    std::string text = "kept";
    EXPECT_FALSE(strings.ReadString(text));
    EXPECT_EQ(text, "kept");
    // The 16-bit count had already been read when the missing bytes were noticed, so the position
    // has to go back over it as well.
    EXPECT_EQ(strings.GetReadOffset(), 0u);
    const uint8_t oversized[] = {0x10, 0x00};
    NetBitStream big(oversized, sizeof(oversized), false);
    EXPECT_FALSE(big.ReadString(text)) << "4096 bytes pass the string limit";
}

TEST(NetBitStream, WritesPastTheLimitFailAndLeaveTheStream)
{
    NetBitStream stream;
    // 4 bytes are 32 bits. After 17 bits, 32 or 24 more do not fit, but 15 fill the stream
    // exactly.
    stream.SetByteLimit(4);
    EXPECT_TRUE(stream.WriteUInt16(1));
    EXPECT_TRUE(stream.WriteBit(true));
    EXPECT_FALSE(stream.WriteInt32(5));
    EXPECT_FALSE(stream.WriteBytes("abc", 3));
    // Still 17: a refused write leaves no part of itself behind.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 17u);
    EXPECT_TRUE(stream.WriteUnsigned(0x7FFF, 15));
    EXPECT_FALSE(stream.WriteBit(false));
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFF}));

    NetBitStream strings;
    // The longest string is 4095 bytes. At 4096 not even the count is written.
    EXPECT_FALSE(strings.WriteString(std::string(4096, 'x')));
    EXPECT_EQ(strings.GetNumberOfBitsUsed(), 0u);
    EXPECT_TRUE(strings.WriteString(std::string(4095, 'x')));
}

TEST(NetBitStream, AResetStreamWritesAsAFreshOneAndKeepsALoweredLimit)
{
    NetBitStream reused;
    // Fills the buffer with ones, so bits left over after Reset would show up in the zeros written
    // later.
    reused.WriteUInt64(~0ull);
    reused.WriteBytes("abcdefgh", 8);
    reused.Reset();
    NetBitStream fresh;
    for (NetBitStream* stream : {&reused, &fresh})
    {
        stream->WriteBit(true);
        stream->WriteFloat(1.5f);
        stream->WriteBitsMSB(0x5, 3);
    }
    EXPECT_EQ(Bytes(reused), Bytes(fresh)) << "no old bits show through";

    // The kept bytes are no licence to pass the limit.
    reused.Reset();
    // The buffer has held 16 bytes by now, yet the limit of 2 is what counts.
    reused.SetByteLimit(2);
    EXPECT_TRUE(reused.WriteUInt16(7));
    EXPECT_FALSE(reused.WriteBit(true));
    EXPECT_EQ(reused.GetNumberOfBitsUsed(), 16u);
}

TEST(NetBitStream, WritingToAViewCopiesItFirst)
{
    const uint8_t data[] = {0x12};
    NetBitStream stream(data, sizeof(data), false);
    // The write goes after the viewed byte, in the stream's own copy, and the caller's array stays
    // as it was.
    stream.WriteUInt8(0x34);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(data[0], 0x12);
}
