/*
 * Checks how curves pass through binary serialization: the exact bytes written, the type trees,
 * and what a read does to keys and caches. Expected bytes are put together by hand from
 * little-endian pieces, then compared with what WriteRecord gives or fed to a read. A second path
 * takes the keys from a resource image: the stream holds just a count and a byte offset, and the
 * curve can point straight into the image's memory. The image must therefore be registered before
 * the read and outlive the curve.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TestRecords.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace
{
// Four values make one scalar key of 16 bytes: time, value, in slope, out slope.
Bytes Floats(std::initializer_list<float> values)
{
    Bytes bytes;
    for (float v : values)
    {
        const Bytes one = LittleEndian(v);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The layout is count, keys, then the two wrap codes in their stored numbering. Nothing compares
// the count with the keys given, so the caller must keep them in step.
Bytes StoredCurve(int32_t count, const Bytes& keys, int32_t pre = 2, int32_t post = 2)
{
    return Concat({LittleEndian(count), keys, LittleEndian(pre), LittleEndian(post)});
}

// The curve's key array stored in a resource image, as ri_size and ri_offset.
struct CurveInImage
{
    AnimationCurve curve;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Has to come before the curve is transferred, and must name the index under which
        // ReadWithImage registers the image.
        transfer.SetActiveResourceImage(1);
        transfer.Transfer(curve, "curve");
    }
};

ResourceImage& ImageOfKeys(const char* name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + name;
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes the buffered bytes to disk, so the image opened next finds them all.
    fclose(file);
    return *new ResourceImage(path, false);  // images live as long as the process
}

size_t ReadWithImage(const Bytes& bytes, CurveInImage& record, ResourceImage& image)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.SetResourceImage(1, &image);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    transfer.TransferRoot(record, "Record");
    // Gives the number of bytes consumed, which callers can compare with the size of the stored
    // record.
    return transfer.GetCachedReader().EndRead();
}
}

TEST(AnimationCurveTransfer, TheThreeKeySizesAreStreamedByteExact)
{
    Single<AnimationCurve> scalar;
    const Keyframe key(0.5F, 1.0F, 2.0F, 3.0F);
    scalar.value.SetKeys(&key, 1);
    scalar.value.SetPostInfinity(2);
    // The script mode 2 is written as the stored code 1; the code before the keys keeps its
    // default of 2.
    EXPECT_EQ(StoredCurve(1, Floats({0.5F, 1.0F, 2.0F, 3.0F}), 2, 1), WriteRecord(scalar));

    Single<AnimationCurveVec3> vector;
    const AnimationCurveVec3::Keyframe vectorKey(1.0F, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    vector.value.SetKeys(&vectorKey, 1);
    const Bytes vectorBytes = WriteRecord(vector);
    EXPECT_EQ(StoredCurve(1, Floats({1, 1, 2, 3, 4, 5, 6, 7, 8, 9})), vectorBytes);
    // Count, ten floats and two codes, with no padding between them.
    EXPECT_EQ(4u + 40u + 8u, vectorBytes.size());

    Single<AnimationCurveQuat> rotation;
    const AnimationCurveQuat::Keyframe rotationKey(2.0F, Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8), Quaternionf(9, 10, 11, 12));
    rotation.value.SetKeys(&rotationKey, 1);
    rotation.value.SetPreInfinity(4);
    const Bytes rotationBytes = WriteRecord(rotation);
    EXPECT_EQ(StoredCurve(1, Floats({2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 0, 2), rotationBytes);

    Single<AnimationCurveQuat> back;
    EXPECT_EQ(rotationBytes.size(), ReadRecord(rotationBytes, back));
    ASSERT_EQ(1, back.value.GetKeyCount());
    // The out slope comes last in the key, so a component read at a wrong offset before it would
    // show here.
    EXPECT_EQ(rotationKey.outSlope, back.value.GetKey(0).outSlope);
    EXPECT_EQ(0, back.value.GetPreInfinityCode());
}

TEST(AnimationCurveTransfer, TypeTreesNameOneNodeForAllThreeVariants)
{
    TypeTree scalar, rotation;
    Single<AnimationCurve> a;
    Single<AnimationCurveQuat> b;
    GenerateTypeTree(a, "Record", scalar, 0);
    GenerateTypeTree(b, "Record", rotation, 0);
    for (const TypeTree* tree : {&scalar, &rotation})
    {
        const TypeTree* curve = FindInTypeTree(*tree, "value");
        // Stops the test here if the node is missing, since the next lines dereference it.
        ASSERT_NE(nullptr, curve);
        EXPECT_EQ("AnimationCurve", curve->m_Type);
        EXPECT_EQ(2, curve->m_Version);
        EXPECT_EQ(1, FindInTypeTree(*tree, "value.m_Curve")->m_MetaFlag);
        EXPECT_EQ("Keyframe", FindInTypeTree(*tree, "value.m_Curve.Array.data")->m_Type);
        EXPECT_EQ("int", FindInTypeTree(*tree, "value.m_PostInfinity")->m_Type);
    }
    EXPECT_EQ("float", FindInTypeTree(scalar, "value.m_Curve.Array.data.inSlope")->m_Type);
    const TypeTree* slope = FindInTypeTree(rotation, "value.m_Curve.Array.data.inSlope");
    EXPECT_EQ("Quaternionf", slope->m_Type);
    // Masked, so other flags may be set on the node as well.
    EXPECT_EQ(0x200000, slope->m_MetaFlag & 0x200000);
    EXPECT_EQ("float", FindInTypeTree(rotation, "value.m_Curve.Array.data.inSlope.w")->m_Type);
}

TEST(AnimationCurveTransfer, AReadEmptiesTheCaches)
{
    Single<AnimationCurve> record;
    const Keyframe keys[] = {{0.0F, 0.0F}, {1.0F, 1.0F}};
    record.value.SetKeys(keys, 2);
    // These two calls fill both caches. If the read left them in place, 0.5 would come back below
    // instead of 20, the middle of 10 and 30.
    EXPECT_FLOAT_EQ(0.5F, record.value.Evaluate(0.5F));
    EXPECT_FLOAT_EQ(0.5F, EvaluateCurveCached(record.value, 0.5F));
    ReadRecord(StoredCurve(2, Floats({0, 10, 0, 0, 1, 30, 0, 0})), record);
    EXPECT_FLOAT_EQ(20.0F, record.value.Evaluate(0.5F));
    EXPECT_FLOAT_EQ(20.0F, EvaluateCurveCached(record.value, 0.5F));
}

TEST(AnimationCurveTransfer, KeysReadOutOfOrderOrNotFiniteAreSortedOrDroppedWithOneError)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    Single<AnimationCurve> record;
    // The times arrive as 2, NaN, 0, 1 and -infinity. Two keys are dropped and three sorted, and a
    // single error covers both problems.
    ReadRecord(StoredCurve(5, Floats({2, 20, 0, 0, nan, 1, 0, 0, 0, 0, 0, 0, 1, 10, 0, 0, -inf, 5, 0, 0})), record);
    ASSERT_EQ(3, record.value.GetKeyCount());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(float(k), record.value.GetKey(k).time);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_FLOAT_EQ(15.0F, record.value.Evaluate(1.5F));

    Single<AnimationCurve> ordered;
    ReadRecord(StoredCurve(2, Floats({0, 0, 0, 0, 0, 1, 0, 0})), ordered);
    // The log is the one from above, so a count still at 1 means that this read added nothing.
    EXPECT_EQ(1u, log.Entries().size()) << "keys at one time are in order";
}

TEST(AnimationCurveTransfer, KeysInAResourceImageAreNeitherCopiedNorFreed)
{
    const Bytes keys = Floats({5, 50, 0, 0, 1, 10, 0, 0, 2, 20, 0, 0});
    ResourceImage& image = ImageOfKeys("curve-keys.resG", keys);
    // Count, byte offset, then the two codes. Offset 16 skips the first key, leaving those at
    // times 1 and 2.
    const Bytes stored = Concat({LittleEndian(uint32_t(2)), LittleEndian(uint32_t(16)), LittleEndian(int32_t(1)), LittleEndian(int32_t(2))});
    {
        // The inner scope destroys the curve while the image lives on, so that the image's keys
        // can be checked afterwards.
        CurveInImage record;
        EXPECT_EQ(stored.size(), ReadWithImage(stored, record, image));
        const AnimationCurve::KeyframeContainer& read = record.curve.GetKeys();
        ASSERT_EQ(2u, read.size());
        EXPECT_FALSE(read.owns_data());
        // An equal address proves that nothing was copied. Reading the bytes in place needs a
        // little-endian machine and a Keyframe laid out as four plain floats.
        EXPECT_EQ(reinterpret_cast<const Keyframe*>(image.GetData() + 16), read.data());
        EXPECT_EQ(1, record.curve.GetPreInfinityCode());
        EXPECT_FLOAT_EQ(15.0F, record.curve.Evaluate(1.5F));
    }
    // The curve went without freeing the image's keys.
    EXPECT_EQ(20.0F, reinterpret_cast<const Keyframe*>(image.GetData() + 16)[1].value);

    // Out of order: the curve sorts a copy of its own and leaves the image as it was.
    LogCapture log;
    // Offset 0 with two keys gives the times 5 and 1, which are out of order.
    const Bytes reversed = Concat({LittleEndian(uint32_t(2)), LittleEndian(uint32_t(0)), LittleEndian(int32_t(2)), LittleEndian(int32_t(2))});
    CurveInImage copied;
    ReadWithImage(reversed, copied, image);
    ASSERT_EQ(2, copied.curve.GetKeyCount());
    EXPECT_TRUE(copied.curve.GetKeys().owns_data());
    EXPECT_EQ(1.0F, copied.curve.GetKey(0).time);
    EXPECT_EQ(5.0F, copied.curve.GetKey(1).time);
    // The image's first key still has time 5, so the sort did not write to shared memory.
    EXPECT_EQ(5.0F, reinterpret_cast<const Keyframe*>(image.GetData())[0].time);
    EXPECT_EQ(1u, log.Entries().size());

    // A range past the image's end reads no keys.
    const Bytes outside = Concat({LittleEndian(uint32_t(3)), LittleEndian(uint32_t(16)), LittleEndian(int32_t(2)), LittleEndian(int32_t(2))});
    // Three keys from offset 16 would end at byte 64, but the image holds 48. The whole range is
    // refused, not cut down to the two keys that fit.
    CurveInImage none;
    ReadWithImage(outside, none, image);
    EXPECT_EQ(0, none.curve.GetKeyCount());
}
