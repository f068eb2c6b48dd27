/*
 * Checks how floats, integers and quaternions are packed into narrow bit fields and read back. The
 * first tests pack small arrays and look at the chosen width, the byte count and the edge values.
 * The last two fill packed vectors directly and compare the unpackers with ReferenceValue, which
 * reads the stream one bit at a time. They do so once with wide lanes and once with portable ones,
 * over data that stops at the byte holding the last value, so nothing spare follows for a group
 * read to run into.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "PackedBitReference.h"

TEST(PackedBitVector, FloatsKeepTheirEndsAndAdjustBitsToTheRange)
{
    const float ends[] = {0.0F, 1.0F, 0.3F};
    PackedFloatVector vector;
    PackFloats(vector, ends, 1, 4, 3, 20, false);
    EXPECT_EQ(20, vector.m_BitSize);
    // Three values of 20 bits are 60 bits, rounded up to 8 bytes.
    EXPECT_EQ(8u, vector.m_Data.size());
    float out[3];
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(0.0F, out[0]);
    EXPECT_EQ(1.0F, out[1]);
    EXPECT_NEAR(0.3F, out[2], 1.0F / float((1 << 20) - 1));

    struct Case
    {
        float low, high;
        int bits;
    };
    // With adjustment on, the 16 bits asked for suit a range of 1, and the width follows the
    // range: 3.99 needs two bits more, 0.5 one bit less. The step stays near 0.000015 in both. An
    // empty range gives nothing to adjust by and keeps 16.
    const Case cases[] = {{0.0F, 3.99F, 18}, {0.0F, 0.5F, 15}, {0.25F, 0.25F, 16}};
    for (const Case& c : cases)
    {
        const float uvs[4] = {c.low, c.high, c.high, c.low};
        PackedFloatVector uv;
        PackFloats(uv, uvs, 2, 8, 2, 16, true);
        EXPECT_EQ(c.bits, uv.m_BitSize) << c.high;
        float back[4];
        UnpackFloats(uv, back, 2, 8);
        EXPECT_NEAR(c.high, back[1], (c.high - c.low) / 65535.0F + 1e-7F);
        if (c.low == c.high)
        {
            // When all values are equal they come back exactly, as the start.
            EXPECT_EQ(c.low, back[3]);
        }
    }
}

TEST(PackedBitVector, FloatsWithoutBitsOrRangeUnpackToTheirStart)
{
    PackedFloatVector vector;
    vector.m_NumItems = 2;
    vector.m_Start = 7.5F;
    // The data holds a 15, but with a range of 0 every stored value stands for the start.
    vector.m_Range = 0.0F;
    vector.m_BitSize = 4;
    vector.m_Data = {0xff};
    float out[2] = {1, 1};
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(7.5F, out[0]);
    vector.m_Range = 2.0F;
    // With no bits there are no levels either, and the usual formula would divide 0 by 0. The
    // start has to be returned instead.
    vector.m_BitSize = 0;
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(7.5F, out[1]);
}

TEST(PackedBitVector, IntsTakeTheWidthOfTheLargestValue)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
        size_t bytes;
    };
    // The width is that of the largest value: 3 needs 2 bits, so four values fit in one byte.
    // Zeros alone need neither bits nor data, and a set top bit needs the full 32, where a shift
    // by the width would overflow.
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, 1},
        {{0, 0, 0}, 0, 0},
        {{0x80000001u, 5}, 32, 8},
        {{0xffffffffu}, 32, 4},
    };
    for (const Case& c : cases)
    {
        PackedIntVector vector;
        PackInts(vector, c.values.data(), int(c.values.size()));
        EXPECT_EQ(c.bits, vector.m_BitSize) << c.values[0];
        EXPECT_EQ(c.bytes, vector.m_Data.size()) << c.values[0];
        std::vector<uint32_t> back(c.values.size());
        UnpackInts(vector, back.data());
        EXPECT_EQ(c.values, back);
    }
}

TEST(PackedBitVector, QuaternionsStoreTheirLargestComponentInTheHeader)
{
    const Quaternionf quaternions[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0.5F, -0.5F, 0.5F, 0.5F}};
    PackedQuatVector vector;
    PackQuats(vector, quaternions, 3);
    EXPECT_EQ(12u, vector.m_Data.size());
    // Each quaternion takes 32 bits. The low two bits of its header name the component left out, 3
    // being w, and the third bit is set when that component was negative. So w = 1 gives 3 and w =
    // -1 gives 7.
    EXPECT_EQ(3, vector.m_Data[0] & 7);
    EXPECT_EQ(7, vector.m_Data[4] & 7);
    Quaternionf back[3];
    UnpackQuats(vector, back);
    EXPECT_NEAR(1.0F, back[0].w, 1e-4F);
    EXPECT_NEAR(-1.0F, back[1].w, 1e-4F);
    // All four components are equally large here, so the test compares the values and does not
    // care which one was left out.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(quaternions[2][c], back[2][c], 4e-3F) << c;
    EXPECT_FALSE(std::isnan(back[2].x));
}

TEST(PackedBitVector, RoundingPastOneGivesALargestComponentOfZero)
{
    // Three components stored at their maximum: their squares sum past 1.
    PackedQuatVector vector;
    vector.m_NumItems = 1;
    // The low three bits of 0xfb are 3: w is left out and positive. All other bits are set. One
    // minus the sum of squares is negative, and its root must become 0, not NaN.
    vector.m_Data = {0xfb, 0xff, 0xff, 0xff};
    Quaternionf back;
    UnpackQuats(vector, &back);
    EXPECT_EQ(0.0F, back.w);
}

TEST(PackedBitVector, ValuesThatAreNotNumbersPackAsTheStart)
{
    // The NaN stands first, where it could spoil a minimum or maximum seeded from the first value.
    // The range must still be 1 to 3, and the NaN packs as 1.
    const float values[] = {NAN, 1.0F, 3.0F};
    PackedFloatVector vector;
    PackFloats(vector, values, 1, 4, 3, 8, true);
    float back[3];
    UnpackFloats(vector, back, 1, 4);
    EXPECT_EQ(1.0F, back[0]);
    EXPECT_EQ(3.0F, back[2]);

    // An infinite range gives no usable width, so the 8 bits asked for stay even with adjustment
    // on.
    const float unbounded[] = {-INFINITY, 0.0F, INFINITY};
    PackFloats(vector, unbounded, 1, 4, 3, 8, true);
    EXPECT_EQ(8, vector.m_BitSize);
}

namespace
{
// Gives the same bytes on every call, so a failure can be repeated. The bytes come from bits 16 to
// 23 of the state, because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 0x12345u;
    for (uint8_t& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    return bytes;
}
}

// Every width, from every start, up to the last byte: the unpackers read in
// groups and windows that must agree with the stream bit for bit.
TEST(PackedBitVector, UnpackingAgreesWithTheStreamBitForBit)
{
    WithEachLaneWidth([&](bool wide) {
        // The counts lie just below, at and above a group of eight, with longer runs that end in a
        // partial group.
        const uint32_t counts[] = {1, 7, 8, 9, 61, 200};
        for (int bits = 1; bits <= 32; ++bits)
        {
            for (uint32_t count : counts)
            {
                PackedIntVector ints;
                ints.m_NumItems = count;
                ints.m_BitSize = uint8_t(bits);
                // Rounded up to whole bytes and no further: 7 values of 3 bits are 21 bits, so 3
                // bytes.
                ints.m_Data = PatternBytes((size_t(count) * size_t(bits) + 7) / 8);
                std::vector<uint32_t> values(count);
                UnpackInts(ints, values.data());
                std::vector<uint16_t> shorts(count);
                UnpackInts16(ints, shorts.data());
                for (uint32_t i = 0; i < count; ++i)
                {
                    ASSERT_EQ(ReferenceValue(ints.m_Data, bits, i), values[i]) << (wide ? "wide, " : "portable, ") << bits << " bits, item " << i << " of " << count;
                    // For widths above 16 the short form keeps the low 16 bits.
                    ASSERT_EQ(uint16_t(values[i]), shorts[i]) << (wide ? "wide, " : "portable, ") << bits << " bits, item " << i;
                }

                PackedFloatVector floats;
                floats.m_NumItems = count;
                floats.m_BitSize = uint8_t(bits);
                floats.m_Start = -2.5F;
                floats.m_Range = 7.0F;
                floats.m_Data = ints.m_Data;
                // The comparison below is exact, so the operations must round as the unpacker's
                // do: the levels times the inverse range, then a division by that. The case of 32
                // bits is separate because shifting a 32-bit value by 32 is undefined.
                const float divisor = float(bits >= 32 ? 0xffffffffu : (1u << bits) - 1u) * (1.0F / floats.m_Range);
                for (int itemsPerChunk : {1, 2, 3, 16})
                {
                    // Starts 0 to 8 let an odd width begin at every bit position within a byte.
                    // The second condition leaves room for at least one whole chunk.
                    for (uint32_t first = 0; first < 9 && first + uint32_t(itemsPerChunk) <= count; ++first)
                    {
                        const int chunks = int((count - first) / uint32_t(itemsPerChunk));
                        // One spare float per chunk: the stride must be honoured.
                        const int stride = (itemsPerChunk + 1) * int(sizeof(float));
                        std::vector<float> out(size_t(chunks) * size_t(itemsPerChunk + 1), 99.0F);
                        UnpackFloats(floats, out.data(), itemsPerChunk, stride, int(first), chunks);
                        for (int c = 0; c < chunks; ++c)
                        {
                            for (int i = 0; i < itemsPerChunk; ++i)
                            {
                                const uint64_t item = first + uint64_t(c) * uint64_t(itemsPerChunk) + uint64_t(i);
                                const float expected = float(ReferenceValue(floats.m_Data, bits, item)) / divisor + floats.m_Start;
                                ASSERT_EQ(expected, out[size_t(c) * size_t(itemsPerChunk + 1) + size_t(i)]) << (wide ? "wide, " : "portable, ") << bits << " bits, chunks of " << itemsPerChunk << " from " << first;
                            }
                            ASSERT_EQ(99.0F, out[size_t(c) * size_t(itemsPerChunk + 1) + size_t(itemsPerChunk)]);
                        }
                    }
                }
            }
        }
    });
}

namespace
{
// Comparing bit patterns also tells 0 from -0, which compare equal as floats.
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

// Random widths, starts, ranges, counts, first items, chunk sizes and strides
// over data that ends with the last value: every float is the format's formula
// on the value read one bit at a time, bit for bit, and the bytes between
// chunks stay untouched.
TEST(PackedBitVector, RandomVectorsUnpackAsTheScalarFormula)
{
    // The fixed seed makes a run repeatable. Both lane widths draw from this one generator, so the
    // second pass continues the sequence and tests other vectors than the first.
    std::mt19937 random(20261217u);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    WithEachLaneWidth([&](bool wide) {
        for (int round = 0; round < 300; ++round)
        {
            const int bits = uniform(1, 32);
            const uint32_t count = uint32_t(uniform(1, 900));
            PackedFloatVector floats;
            floats.m_NumItems = count;
            floats.m_BitSize = uint8_t(bits);
            floats.m_Start = std::uniform_real_distribution<float>(-1000.0F, 1000.0F)(random);
            // Ranges run from about a millionth to about two million, so rounding is tested at
            // very different scales.
            floats.m_Range = std::ldexp(std::uniform_real_distribution<float>(1.0F, 2.0F)(random), uniform(-20, 20));
            floats.m_Data.resize((size_t(count) * size_t(bits) + 7) / 8);
            for (uint8_t& byte : floats.m_Data)
                byte = uint8_t(uniform(0, 255));

            const int itemsPerChunk = round % 7 == 0 ? 16 : uniform(1, 4);
            // With 10 values and chunks of 16 the upper limit for the first item would be -6,
            // which the distribution does not allow.
            if (uint32_t(itemsPerChunk) > count)
                continue;
            const int spare = uniform(0, 2);
            const int stride = (itemsPerChunk + spare) * int(sizeof(float));
            const uint32_t first = uint32_t(uniform(0, int(count) - itemsPerChunk));
            // Zero chunks can be drawn as well; the call must then write nothing.
            const int chunks = uniform(0, int((count - first) / uint32_t(itemsPerChunk)));
            const float kUntouched = 99.0F;
            std::vector<float> out(size_t(chunks) * size_t(itemsPerChunk + spare), kUntouched);
            UnpackFloats(floats, out.data(), itemsPerChunk, stride, int(first), chunks);
            const float divisor = float(bits >= 32 ? 0xffffffffu : (1u << bits) - 1u) * (1.0F / floats.m_Range);
            for (int c = 0; c < chunks; ++c)
            {
                const float* chunk = out.data() + size_t(c) * size_t(itemsPerChunk + spare);
                for (int i = 0; i < itemsPerChunk; ++i)
                {
                    const uint64_t item = first + uint64_t(c) * uint64_t(itemsPerChunk) + uint64_t(i);
                    const float expected = float(ReferenceValue(floats.m_Data, bits, item)) / divisor + floats.m_Start;
                    ASSERT_EQ(Bits(expected), Bits(chunk[i])) << (wide ? "wide, " : "portable, ") << bits << " bits, " << count << " items from " << first << " in chunks of " << itemsPerChunk << ", chunk " << c;
                }
                for (int i = itemsPerChunk; i < itemsPerChunk + spare; ++i)
                    ASSERT_EQ(kUntouched, chunk[i]);
            }

            PackedIntVector ints;
            ints.m_NumItems = count;
            ints.m_BitSize = uint8_t(bits);
            ints.m_Data = floats.m_Data;
            std::vector<uint32_t> values(count);
            UnpackInts(ints, values.data());
            std::vector<uint16_t> shorts(count);
            // The return value is the largest of the shortened values, which spares a caller a
            // second pass over the indices to check them.
            const uint16_t largest = UnpackInts16(ints, shorts.data());
            for (uint32_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(ReferenceValue(ints.m_Data, bits, i), values[i]) << (wide ? "wide, " : "portable, ") << bits << " bits, item " << i << " of " << count;
                ASSERT_EQ(uint16_t(values[i]), shorts[i]) << (wide ? "wide, " : "portable, ") << bits << " bits, item " << i;
            }
            ASSERT_EQ(*std::max_element(shorts.begin(), shorts.end()), largest) << (wide ? "wide, " : "portable, ") << bits << " bits, " << count << " items";
        }
    });
}
