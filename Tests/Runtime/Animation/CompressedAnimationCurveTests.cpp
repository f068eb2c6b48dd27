/*
 * Checks the packed form of rotation curves by compressing tracks, looking at the packed bits and
 * decompressing them again. Times, values and slopes sit in three separate packed vectors, and the
 * tests check the size, the precision and the refusal rules of each. RoundTrip carries the
 * successful cases, while the malformed ones start from one good record and damage a copy of it.
 * The last test covers the check that tells beforehand whether a track can be compressed at all.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
const Quaternionf kIdentity(0, 0, 0, 1);
const float kInf = std::numeric_limits<float>::infinity();

// The rotations are all identity with flat slopes, so only the times vary between tracks built
// here.
QuaternionCurve Track(std::vector<float> times)
{
    std::vector<AnimationCurveQuat::Keyframe> keys;
    for (float t : times)
        keys.push_back(RotationKey(t, kIdentity));
    return RotationTrack("root/bone", keys);
}

// Fails the calling test if decompression is refused. The record is copied out only when the
// caller passes a place for it.
QuaternionCurve RoundTrip(const QuaternionCurve& track, CompressedAnimationCurve* packed = nullptr)
{
    CompressedAnimationCurve record;
    record.CompressQuatCurve(track);
    QuaternionCurve back;
    EXPECT_TRUE(record.DecompressQuatCurve(back));
    if (packed != nullptr)
        *packed = record;
    return back;
}

// Bits are numbered from the lowest bit of byte 0 upwards. Reading 9 bits from bit 3 takes bits 3
// to 7 of byte 0, then bits 0 to 3 of byte 1 as the high part.
uint32_t Bits(const std::vector<uint8_t>& data, int first, int count)
{
    uint32_t value = 0;
    for (int b = 0; b < count; ++b)
        value |= uint32_t((data[size_t(first + b) / 8] >> ((first + b) % 8)) & 1) << b;
    return value;
}
}

TEST(CompressedAnimationCurve, TimesAreHundredthsDeltaCodedFromTheEarlierOfZeroAndTheFirstKey)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        std::vector<float> decoded;
    };
    // Times become whole hundredths by truncation: 0.019 is 1.9 hundredths, stored as 1 and read
    // back as 0.01. The base is the smaller of 0 and the first time, so -0.25 moves to 0 and 0.75
    // to 1.0, whereas a start at 2.0 keeps its place because its first delta is 200.
    const Case cases[] = {
        {"tenths", {0.0F, 0.5F, 1.0F}, {0.0F, 0.5F, 1.0F}},
        {"truncated", {0.004F, 0.019F}, {0.0F, 0.01F}},
        {"shifted from a negative start", {-0.25F, 0.75F}, {0.0F, 1.0F}},
        {"a later start stays", {2.0F, 3.0F}, {2.0F, 3.0F}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve record;
        const QuaternionCurve back = RoundTrip(Track(c.times), &record);
        ASSERT_EQ(int(c.decoded.size()), back.curve.GetKeyCount()) << c.name;
        for (size_t k = 0; k < c.decoded.size(); ++k)
            EXPECT_FLOAT_EQ(c.decoded[k], back.curve.GetKey(int(k)).time) << c.name;
        EXPECT_EQ("root/bone", back.path) << c.name;
        EXPECT_EQ(c.times.size(), record.m_Values.m_NumItems) << c.name;
    }
    CompressedAnimationCurve tenths;
    RoundTrip(Track({0.0F, 0.5F, 1.0F}), &tenths);
    // The largest delta, 50, needs 6 bits, and three deltas of 6 bits make 18 bits, which round up
    // to 3 bytes.
    EXPECT_EQ(6, tenths.m_Times.m_BitSize);
    EXPECT_EQ(3u, tenths.m_Times.m_Data.size());
    uint32_t deltas[3];
    UnpackInts(tenths.m_Times, deltas);
    EXPECT_EQ(0u, deltas[0]);
    EXPECT_EQ(50u, deltas[1]);
    EXPECT_EQ(50u, deltas[2]);

    CompressedAnimationCurve empty;
    RoundTrip(Track({}), &empty);
    EXPECT_TRUE(empty.m_Times.IsEmpty() && empty.m_Values.IsEmpty() && empty.m_Slopes.IsEmpty());
}

TEST(CompressedAnimationCurve, RotationsPackIn32BitsAndComeBackWithinOneCodeStep)
{
    CompressedAnimationCurve identity;
    RoundTrip(RotationTrack("a", {RotationKey(0.0F, kIdentity)}), &identity);
    ASSERT_EQ(4u, identity.m_Values.m_Data.size());
    // The low three bits name the dropped component, here 3 for w. The other three take 9, 10 and
    // 10 bits, which fills the 32.
    EXPECT_EQ(3u, Bits(identity.m_Values.m_Data, 0, 3));
    // Zero lies in the middle of the range -1 to 1: half of 511 is 255.5 and half of 1023 is
    // 511.5, both truncated.
    EXPECT_EQ(255u, Bits(identity.m_Values.m_Data, 3, 9));
    EXPECT_EQ(511u, Bits(identity.m_Values.m_Data, 12, 10));
    EXPECT_EQ(511u, Bits(identity.m_Values.m_Data, 22, 10));

    // The three other components share what is left of the unit length, so z is clearly the
    // largest in size.
    const float rest = std::sqrt((1.0F - 0.81F) / 3.0F);
    const Quaternionf negativeZ(rest, rest, -0.9F, rest);
    CompressedAnimationCurve packed;
    const QuaternionCurve back = RoundTrip(RotationTrack("a", {RotationKey(0.0F, negativeZ)}), &packed);
    // Component 2 is dropped, and 4 is added because it was negative: 2 + 4 = 6. Without that sign
    // the rebuilt z would come back as +0.9.
    EXPECT_EQ(6u, Bits(packed.m_Values.m_Data, 0, 3));
    EXPECT_NEAR(-0.9F, back.curve.GetKey(0).value.z, 0.01F);

    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    std::vector<AnimationCurveQuat::Keyframe> keys;
    for (int k = 0; k < 500; ++k)
    {
        Quaternionf q(normal(random), normal(random), normal(random), normal(random));
        // The dropped component is rebuilt from the unit length, so the input has to be
        // normalised. The fixed seed gives the same rotations on each run.
        keys.push_back(RotationKey(0.01F * float(k), q / Magnitude(q)));
    }
    const QuaternionCurve randomBack = RoundTrip(RotationTrack("a", keys));
    ASSERT_EQ(500, randomBack.curve.GetKeyCount());
    // One step of the coarsest field, 9 bits over a range of 2; the 10-bit fields are finer and
    // fit the same tolerance.
    const float step = 2.0F / 511.0F;
    for (int k = 0; k < 500; ++k)
    {
        const Quaternionf& in = keys[size_t(k)].value;
        const Quaternionf& out = randomBack.curve.GetKey(k).value;
        // Finds the component that is rebuilt rather than stored. Its error depends on the other
        // three, so the per-component check leaves it out and the dot product covers it.
        int largest = 0;
        for (int c = 1; c < 4; ++c)
            largest = std::fabs(in[c]) > std::fabs(in[largest]) ? c : largest;
        for (int c = 0; c < 4; ++c)
        {
            if (c != largest)
                EXPECT_NEAR(in[c], out[c], step) << k;
        }
        // A quaternion and its negative are the same rotation, so the sign of the dot product does
        // not count.
        EXPECT_GT(std::fabs(Dot(in, out)), 0.999F) << k;
    }
}

TEST(CompressedAnimationCurve, SlopesStoreOutSlopesOnlyWhenTheyDiffer)
{
    const Quaternionf slope(0.5F, -1.0F, 0.25F, 2.0F);
    CompressedAnimationCurve same;
    QuaternionCurve back = RoundTrip(RotationTrack("a", {RotationKey(0, kIdentity, slope), RotationKey(1, kIdentity, -slope)}), &same);
    // Two keys of four components make 8 items while in-slopes and out-slopes agree. Once any key
    // differs, both sets are stored and the count becomes 16.
    EXPECT_EQ(8u, same.m_Slopes.m_NumItems);
    EXPECT_EQ(6, same.m_Slopes.m_BitSize);
    EXPECT_EQ(back.curve.GetKey(1).inSlope, back.curve.GetKey(1).outSlope);
    // The slopes run from -2 to 2, so 6 bits give steps of 4 / 63, which is the tolerance.
    EXPECT_NEAR(-2.0F, back.curve.GetKey(1).inSlope.w, 4.0F / 63.0F);

    QuaternionCurve differing = RotationTrack("a", {RotationKey(0, kIdentity, slope), RotationKey(1, kIdentity, slope)});
    AnimationCurveQuat::Keyframe changed = differing.curve.GetKey(1);
    // Only the out-slope of the second key changes; its in-slope must still come back as +0.5 in
    // x.
    changed.outSlope = -slope;
    differing.curve.MoveKey(1, changed);
    CompressedAnimationCurve separate;
    back = RoundTrip(differing, &separate);
    EXPECT_EQ(16u, separate.m_Slopes.m_NumItems);
    EXPECT_NEAR(-0.5F, back.curve.GetKey(1).outSlope.x, 4.0F / 63.0F);
    EXPECT_NEAR(0.5F, back.curve.GetKey(1).inSlope.x, 4.0F / 63.0F);

    // One common slope: no range, every value comes back exactly.
    CompressedAnimationCurve constant;
    const Quaternionf even(0.3F, 0.3F, 0.3F, 0.3F);
    back = RoundTrip(RotationTrack("a", {RotationKey(0, kIdentity, even), RotationKey(1, kIdentity, even)}), &constant);
    EXPECT_EQ(0.0F, constant.m_Slopes.m_Range);
    EXPECT_EQ(even, back.curve.GetKey(0).outSlope);
}

TEST(CompressedAnimationCurve, MalformedRecordsDecompressToAnEmptyTrack)
{
    CompressedAnimationCurve good;
    good.CompressQuatCurve(Track({0.0F, 0.5F, 1.0F}));
    // A value other than the default, to show that the infinity code is still copied when
    // decompression fails.
    good.m_PreInfinity = 1;
    struct Case
    {
        const char* name;
        void (*spoil)(CompressedAnimationCurve&);
    };
    // The good record has three keys, so it needs three values of 4 bytes each and 12 or 24 slope
    // items. Each entry breaks one such rule and leaves the rest intact.
    const Case cases[] = {
        {"fewer values than times", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 2; }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 13; }},
        {"slope data short of its items", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Data.resize(2); }},
        {"time data short of its items", [](CompressedAnimationCurve& r) { r.m_Times.m_Data.clear(); }},
        {"value data short of its items", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.resize(8); }},
        {"a bit size past 32", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 40; }},
        {"an infinite slope range", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Range = kInf; }},
        {"a slope start that is not a number", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Start = std::nanf(""); }},
        {"times summing past 32 bits", [](CompressedAnimationCurve& r) {
             // 0xFFFFFFF0 + 0x20 passes 2^32 and would wrap to 0x10, making the second time
             // earlier than the first.
             const uint32_t deltas[] = {0xFFFFFFF0u, 0x20u, 0u};
             PackInts(r.m_Times, deltas, 3);
         }},
        {"2^31 rotations over 8 bytes", [](CompressedAnimationCurve& r) {
             r.m_Times = PackedIntVector();
             // 2^31 rotations of 4 bytes need 2^33 bytes, which is 0 in 32-bit arithmetic; a size
             // check done in 32 bits would accept the 8 bytes.
             r.m_Times.m_NumItems = 0x80000000u;
             r.m_Values.m_NumItems = 0x80000000u;
             r.m_Values.m_Data.resize(8);
             r.m_Slopes.m_NumItems = 0;
         }},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve spoilt = good;
        c.spoil(spoilt);
        // The target starts with a key of its own, so a count of 0 shows that failure empties the
        // track instead of leaving it untouched.
        QuaternionCurve track = Track({5.0F});
        EXPECT_FALSE(spoilt.DecompressQuatCurve(track)) << c.name;
        EXPECT_EQ(0, track.curve.GetKeyCount()) << c.name;
        EXPECT_EQ("root/bone", track.path) << c.name;
        EXPECT_EQ(1, track.curve.GetPreInfinityCode()) << c.name;
    }
}

TEST(CompressedAnimationCurve, OnlyFiniteTracksWithinThe32BitSpanCanBeCompressed)
{
    struct Case
    {
        const char* name;
        AnimationCurveQuat::Keyframe key;
        bool compressible;
    };
    // In hundredths, 5.0e7 is 5.0e9 and exceeds the 32-bit limit of about 4.29e9, while 4.0e7 is
    // 4.0e9 and still fits.
    const Case cases[] = {
        {"plain", RotationKey(1.0F, kIdentity), true},
        {"stepped slope", RotationKey(1.0F, kIdentity, Quaternionf(0, kInf, 0, 0)), false},
        {"value not a number", RotationKey(1.0F, Quaternionf(std::nanf(""), 0, 0, 1)), false},
        {"a span past 32-bit hundredths", RotationKey(5.0e7F, kIdentity), false},
        {"a span within it", RotationKey(4.0e7F, kIdentity), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compressible, CompressedAnimationCurve::CanCompressQuatCurve(RotationTrack("a", {RotationKey(0, kIdentity), c.key}))) << c.name;
}
