/*
 * Pins down the binary serialization format and checks that reading it back is exact and survives
 * damaged input. Records describe their fields in one Transfer template, which the write and read
 * transfers both run, so field order is the stored order. The reader pulls from blocks of a chosen
 * size, which lets the same bytes be read with values lying across block ends. Arrays may also
 * live in a separate resource image, in which case the stream holds just a size and an offset.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "SerializeTestSupport.h"
#include "TestRecords.h"

namespace
{
// Text of variable length followed by an int, so the padding after the string shows. Its smallest
// stored form is 8 bytes, a zero length and the int.
struct StringThenInt
{
    std::string text;
    int32_t number = 0;
    static const char* GetTypeString() { return "StringThenInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "text");
        transfer.Transfer(number, "number");
    }
};

// Together with ToInstance this is deliberately not a round trip: 8 becomes file 4 and path 80,
// which would come back as 4080. Each direction can thus be recognized by its numbers.
FileReference ToFile(int32_t instanceID) { return FileReference{instanceID / 2, instanceID * 10}; }
int32_t ToInstance(FileReference reference) { return reference.fileID * 1000 + reference.pathID; }

// Installs the global conversion functions and removes them again even when a failed ASSERT leaves
// the test early. Scopes must not be nested, as the inner one would clear the functions for the
// outer.
struct FileReferenceConversionScope
{
    FileReferenceConversionScope() { SetFileReferenceConversion(&ToFile, &ToInstance); }
    ~FileReferenceConversionScope() { SetFileReferenceConversion(nullptr, nullptr); }
};
}

TEST(BinaryWriteTransfer, EncodingsAreByteExact)
{
    StringThenInt abc{"abc", 0x01020304};
    // Length 3, three characters, one zero byte up to the next multiple of 4, then the int with
    // its low byte first.
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0, 4, 3, 2, 1}), WriteRecord(abc));

    Single<std::vector<uint8_t>> empty;
    EXPECT_EQ((Bytes{0, 0, 0, 0}), WriteRecord(empty));

    Single<std::vector<uint8_t>> five{{1, 2, 3, 4, 5}};
    EXPECT_EQ((Bytes{5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}), WriteRecord(five));

    Single<std::vector<int16_t>> shorts{{-1, 2}};
    // Four bytes of count and four of data already end on a multiple of 4, so no padding follows.
    EXPECT_EQ((Bytes{2, 0, 0, 0, 0xff, 0xff, 2, 0}), WriteRecord(shorts));

    TypelessRecord typeless{3, {0xa, 0xb, 0xc}, true, 9};
    EXPECT_EQ((Bytes{3, 0, 0, 0, 0xa, 0xb, 0xc, 0, 9, 0, 0, 0}), WriteRecord(typeless));

    Single<TestReference> reference{{7}};
    // Without file references the instance ID is followed by a zero int, so a reference takes 8
    // bytes in both forms.
    EXPECT_EQ((Bytes{7, 0, 0, 0, 0, 0, 0, 0}), WriteRecord(reference));
    {
        FileReferenceConversionScope conversion;
        reference.value.instanceID = 8;
        EXPECT_EQ(Concat({LittleEndian<int32_t>(4), LittleEndian<int32_t>(80)}), WriteRecord(reference, kTransferFileReferences));
    }

    Single<std::map<std::string, int16_t>> map{{{"k", 5}}};
    // The key is padded to 4 bytes, but the int16 value at the end is not, which leaves 14 bytes.
    EXPECT_EQ((Bytes{1, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 0, 0, 5, 0}), WriteRecord(map));
}

TEST(BinaryWriteTransfer, AlignIsRelativeToTheStreamNotTheObject)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    // The writer has to be attached before the first write, and CompleteWriting has to come before
    // the bytes are looked at.
    transfer.GetCachedWriter().InitWrite(writer);
    const uint8_t lead = 0xee;
    transfer.WriteDirect(&lead, 1);
    Single<std::vector<uint8_t>> two{{1, 2}};
    transfer.TransferRoot(two, "Record");
    transfer.GetCachedWriter().CompleteWriting();
    // 1 + 4 + 2 bytes, padded to 8 from the stream's start.
    EXPECT_EQ((Bytes{0xee, 2, 0, 0, 0, 1, 2, 0}), StreamBytes(writer));
}

TEST(BinaryTransfer, EveryKindRoundTripsAndRewritesIdentically)
{
    // The smaller the blocks, the more values lie across a block end; the result must not depend
    // on it.
    for (size_t blockSize : {256, 16, 4})
    {
        Everything source = MakeEverything();
        const Bytes bytes = WriteRecord(source);
        Everything copy;
        EXPECT_EQ(bytes.size(), ReadRecord(bytes, copy, 0, blockSize));
        EXPECT_TRUE(copy == source) << "block size " << blockSize;
        EXPECT_EQ(bytes, WriteRecord(copy));
    }
}

namespace
{
// The same fields read with a check per field and, declared fixed-size, with one check per record.
template<bool kFixed>
struct Mixed
{
    uint8_t flags = 0;
    bool enabled = false;
    float weight = 0;
    TestVector3 position;
    TestReference link;
    int32_t layer = 0;

    // Declares that the stored size never varies, which allows a single range check for the whole
    // record. A field of variable length would break that promise.
    static constexpr bool kSerializedFixedSize = kFixed;
    static const char* GetTypeString() { return "Mixed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flags, "flags");
        transfer.Transfer(enabled, "enabled");
        // Pads the two single bytes to 4, so weight starts at offset 4 of an aligned record.
        transfer.Align();
        transfer.Transfer(weight, "weight");
        transfer.Transfer(position, "position");
        transfer.Transfer(link, "link");
        transfer.Transfer(layer, "layer");
    }
    // Compares across both variants, since Mixed<true> and Mixed<false> are different types.
    template<bool kOther>
    bool operator==(const Mixed<kOther>& other) const
    {
        return flags == other.flags && enabled == other.enabled && weight == other.weight && position == other.position && link == other.link && layer == other.layer;
    }
};
}

TEST(BinaryReadTransfer, FixedSizeRecordsReadLikeCheckedOnesAtBlockEndsAndRangeEnds)
{
    // A lead byte, so the records' alignment is relative to the stream; the bool byte is 2.
    const Bytes record = Concat({Bytes{5, 2, 0, 0}, LittleEndian<float>(1.5F), LittleEndian<float>(1), LittleEndian<float>(2), LittleEndian<float>(3),
        LittleEndian<int32_t>(7), LittleEndian<int32_t>(9), LittleEndian<int32_t>(-4)});
    Bytes stream = Concat({Bytes{0xee, 0, 0, 0}, LittleEndian<int32_t>(3), record, record, record});
    // A block of 256 holds the whole stream, while 24 and 4 are smaller than one record, so a
    // record cannot be read from a single block.
    for (size_t blockSize : {256, 24, 4})
    {
        for (uint32_t options : {0u, uint32_t(kTransferFileReferences)})
        {
            FileReferenceConversionScope conversion;
            Single<std::vector<Mixed<true>>> fixed;
            Single<std::vector<Mixed<false>>> checked;
            BlockedBytes fixedSource(stream, blockSize), checkedSource(stream, blockSize);
            BinaryReadTransfer fixedRead(options), checkedRead(options);
            uint8_t lead[4];
            fixedRead.GetCachedReader().InitRead(fixedSource.Source(), 0, stream.size());
            fixedRead.ReadDirect(lead, 4);
            fixedRead.TransferRoot(fixed, "Record");
            checkedRead.GetCachedReader().InitRead(checkedSource.Source(), 0, stream.size());
            checkedRead.ReadDirect(lead, 4);
            checkedRead.TransferRoot(checked, "Record");
            // Both ways of reading must stop at the same place, the end of the stream.
            EXPECT_EQ(fixedRead.GetCachedReader().EndRead(), stream.size()) << blockSize;
            EXPECT_EQ(checkedRead.GetCachedReader().EndRead(), stream.size()) << blockSize;
            ASSERT_EQ(fixed.value.size(), 3u);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_TRUE(fixed.value[i] == checked.value[i]) << "block size " << blockSize << ", element " << i;
            EXPECT_TRUE(fixed.value[2].enabled);
            EXPECT_EQ(fixed.value[2].layer, -4);
            // With file references the pair 7 and 9 is converted to 7 * 1000 + 9; otherwise the
            // first int is the instance ID and the second is ignored.
            EXPECT_EQ(fixed.value[2].link.instanceID, options != 0 ? 7009 : 7);
        }
    }

    // Cut short: the record does not fit, so the checked reads report it and give zeros.
    Bytes truncated(record.begin(), record.end() - 6);
    Mixed<true> cut;
    Mixed<false> checkedCut;
    LogCapture log;
    ReadRecord(truncated, cut);
    const int reports = log.Count("is corrupted");
    ReadRecord(truncated, checkedCut);
    EXPECT_GE(reports, 1);
    // The count covers both reads, so double means that the two variants report equally often.
    EXPECT_EQ(log.Count("is corrupted"), 2 * reports);
    EXPECT_EQ(cut.weight, 1.5F);
    EXPECT_EQ(cut.layer, 0);
    EXPECT_TRUE(cut == checkedCut);
}

TEST(BinaryReadTransfer, ReferencesWithAndWithoutFileReferences)
{
    const Bytes seven_nine = Concat({LittleEndian<int32_t>(7), LittleEndian<int32_t>(9)});
    const Bytes seven_zero = Concat({LittleEndian<int32_t>(7), LittleEndian<int32_t>(0)});
    Single<TestReference> read;
    ReadRecord(seven_nine, read);
    EXPECT_EQ(7, read.value.instanceID);

    FileReferenceConversionScope conversion;
    ReadRecord(seven_nine, read, kTransferFileReferences);
    EXPECT_EQ(7009, read.value.instanceID);
    ReadRecord(seven_zero, read, kTransferFileReferences);
    // A path ID of 0 is the null reference and gives 0; the conversion function would have given
    // 7000.
    EXPECT_EQ(0, read.value.instanceID);
}

TEST(BinaryReadTransfer, TypelessDataOfSizeZeroLeavesPositionAndNullBufferSkips)
{
    TypelessRecord empty;
    // A size of zero adds neither data nor padding, so the next field follows at offset 4.
    EXPECT_EQ(8u, ReadRecord(Bytes{0, 0, 0, 0, 5, 0, 0, 0}, empty));
    EXPECT_EQ(0u, empty.size);
    EXPECT_EQ(5, empty.after);

    TypelessRecord skipped;
    // The record then offers no buffer, and the reader must still step over the 3 bytes and their
    // padding to find the 6.
    skipped.keepBytes = false;
    EXPECT_EQ(12u, ReadRecord(Bytes{3, 0, 0, 0, 1, 2, 3, 0, 6, 0, 0, 0}, skipped));
    EXPECT_EQ(3u, skipped.size);
    EXPECT_EQ(6, skipped.after);
}

TEST(BinaryReadTransfer, CorruptCountsAreRejectedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        Bytes stream;
    };
    const int32_t huge = 0x7fffffff;
    // A count is weighed against the bytes that remain: 3 ints need 12 and only 8 are left.
    // Checking before the resize keeps a damaged count from asking for gigabytes.
    const Case cases[] = {
        {"int array", Concat({LittleEndian(huge), LittleEndian<int32_t>(1)})},
        {"negative count", Concat({LittleEndian<int32_t>(-1), LittleEndian<int32_t>(1)})},
        {"3 ints in 8 bytes", Concat({LittleEndian<int32_t>(3), LittleEndian<int32_t>(1), LittleEndian<int32_t>(1)})},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Single<std::vector<int32_t>> numbers;
        ReadRecord(c.stream, numbers);
        EXPECT_TRUE(numbers.value.empty()) << c.what;
        EXPECT_EQ(1, log.Count("[Position out of bounds!]")) << c.what;
    }

    LogCapture log;
    Single<std::string> text;
    ReadRecord(Concat({LittleEndian(huge), Bytes{'a', 'b', 'c', 'd'}}), text);
    EXPECT_TRUE(text.value.empty());
    Single<std::vector<std::string>> names;
    // Even an empty string takes 4 bytes for its length, so 12 bytes cannot hold a million of
    // them.
    ReadRecord(Concat({LittleEndian<int32_t>(1000000), Bytes(12, 0)}), names);
    EXPECT_TRUE(names.value.empty());
    Single<std::set<int32_t>> ids;
    ReadRecord(Concat({LittleEndian(huge), Bytes(4, 0)}), ids);
    EXPECT_TRUE(ids.value.empty());
    TypelessRecord typeless;
    ReadRecord(Concat({LittleEndian(huge), Bytes(4, 0)}), typeless);
    EXPECT_EQ(0u, typeless.size);
    // Records that are not plain count the smallest size of all their fields:
    // a string and an int take at least 8 bytes, so 1000 of them cannot lie in 4000.
    Single<std::vector<StringThenInt>> records;
    ReadRecord(Concat({LittleEndian<int32_t>(1000), Bytes(4000, 0)}), records);
    EXPECT_TRUE(records.value.empty());
    Single<std::vector<StringThenInt>> fitting;
    // Two records of 8 bytes fit exactly behind the count, each an empty string and a zero.
    EXPECT_EQ(20u, ReadRecord(Concat({LittleEndian<int32_t>(2), Bytes(16, 0)}), fitting));
    EXPECT_EQ(2u, fitting.value.size());
    // One report each for the string, the string list, the set, the typeless data and the records;
    // the fitting read adds none.
    EXPECT_EQ(5, log.Count("[Position out of bounds!]"));

    // An exact fit is not corruption.
    Single<std::vector<int32_t>> fits;
    ReadRecord(Concat({LittleEndian<int32_t>(1), LittleEndian<int32_t>(77)}), fits);
    EXPECT_EQ(std::vector<int32_t>{77}, fits.value);
    EXPECT_EQ(5, log.Count("[Position out of bounds!]"));
}

namespace
{
// Has one array in image 1, one in the stream and one in image 0. Selecting an image affects just
// the next array, so inline_ needs no call to go back to the stream.
struct ImageRecord
{
    dynamic_array<uint8_t> inImage;
    dynamic_array<uint8_t> inline_;
    std::vector<float> floats;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetActiveResourceImage(1);
        transfer.Transfer(inImage, "inImage");
        transfer.Transfer(inline_, "inline");
        transfer.SetActiveResourceImage(0);
        transfer.Transfer(floats, "floats");
    }
};

// Byte i of the file has the value i for the sizes used here, so contents can be told by their
// offset.
std::string WriteImageFile(const char* name, size_t size)
{
    std::string path = testing::TempDir() + name;
    FILE* file = fopen(path.c_str(), "wb");
    for (size_t i = 0; i < size; ++i)
        fputc(static_cast<int>(i), file);
    fclose(file);
    return path;
}

// An array read from an image may point straight into it, so the images must outlive the record.
size_t ReadImageRecord(const Bytes& bytes, ImageRecord& record, ResourceImage* kind0, ResourceImage* kind1)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.SetResourceImage(0, kind0);
    transfer.SetResourceImage(1, kind1);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    transfer.TransferRoot(record, "Record");
    // The last array used up the selection, so none is left active.
    EXPECT_EQ(BinaryReadTransfer::kNoResourceImage, transfer.GetActiveResourceImage());
    return transfer.GetCachedReader().EndRead();
}
}

TEST(BinaryReadTransfer, ArraysInResourceImagesPointOrCopyAndTheNextArrayIsInline)
{
    ResourceImage image0(WriteImageFile("image0.res", 64), false);
    ResourceImage image1(WriteImageFile("image1.res", 200), false);
    float expectedFloat;
    // The float that starts at offset 8 of image 0, where the stream below places the floats.
    memcpy(&expectedFloat, image0.GetData() + 8, 4);

    // 100 bytes at offset 16 of image 1, two inline bytes with padding, then 2 floats at offset 8
    // of image 0.
    const Bytes stream = Concat({LittleEndian<uint32_t>(100), LittleEndian<uint32_t>(16), Bytes{2, 0, 0, 0, 0xa, 0xb, 0, 0},
        LittleEndian<uint32_t>(2), LittleEndian<uint32_t>(8)});
    ImageRecord record;
    EXPECT_EQ(stream.size(), ReadImageRecord(stream, record, &image0, &image1));
    EXPECT_EQ(image1.GetData() + 16, record.inImage.data());
    EXPECT_EQ(100u, record.inImage.size());
    // A dynamic_array can refer to the image's memory without owning it. The floats are a
    // std::vector, which owns its storage, so they are copied.
    EXPECT_FALSE(record.inImage.owns_data());
    EXPECT_TRUE(record.inline_.owns_data());
    EXPECT_EQ((std::vector<uint8_t>{0xa, 0xb}), std::vector<uint8_t>(record.inline_.begin(), record.inline_.end()));
    ASSERT_EQ(2u, record.floats.size());
    EXPECT_EQ(expectedFloat, record.floats[0]);
}

TEST(BinaryReadTransfer, ResourceImageRangeOutsideTheImageIsNotRead)
{
    ResourceImage image0(WriteImageFile("small0.res", 16), false);
    ResourceImage image1(WriteImageFile("small1.res", 16), false);
    LogCapture log;
    // 100 bytes at offset 16 start at the very end of a 16-byte image. 0x40000000 floats of 4
    // bytes make 2^32 bytes, which wraps to 0 in 32 bits, so a size computed that way would seem
    // to fit.
    const Bytes stream = Concat({LittleEndian<uint32_t>(100), LittleEndian<uint32_t>(16), Bytes{0, 0, 0, 0},
        LittleEndian<uint32_t>(0x40000000), LittleEndian<uint32_t>(0)});
    ImageRecord record;
    ReadImageRecord(stream, record, &image0, &image1);
    EXPECT_EQ(0u, record.inImage.size());
    EXPECT_TRUE(record.floats.empty());
    EXPECT_EQ(1, log.Count("[Position out of bounds!]"));
}

TEST(ResourceImage, MissingFileIsReportedAndStreamedImageKeepsOnlyItsPath)
{
    LogCapture log;
    ResourceImage missing(testing::TempDir() + "nothing.res", false);
    EXPECT_EQ(0u, missing.GetSize());
    EXPECT_EQ(1, log.Count("Resource image couldn't be loaded completely"));
    // With the streamed flag a missing file is not reported, so the log still has its single
    // entry, and there is no data to point at.
    ResourceImage streamed(testing::TempDir() + "nothing.res", true);
    EXPECT_EQ(nullptr, streamed.GetData());
    EXPECT_EQ(1u, log.Entries().size());
}

TEST(BinaryReadTransfer, DynamicArraysPlainRecordsAndBoolBytes)
{
    Single<dynamic_array<int32_t>> numbers;
    numbers.value.push_back(-4);
    numbers.value.push_back(9);
    const Bytes bytes = WriteRecord(numbers);
    Single<dynamic_array<int32_t>> read;
    EXPECT_EQ(bytes.size(), ReadRecord(bytes, read));
    ASSERT_EQ(2u, read.value.size());
    EXPECT_EQ(9, read.value[1]);

    // A plain record is read in one copy, also when it straddles blocks.
    Single<std::pair<uint8_t, TestVector3>> point{{7, {1.5F, -2, 3}}};
    const Bytes pointBytes = WriteRecord(point);
    Single<std::pair<uint8_t, TestVector3>> pointRead;
    // One byte and three floats are at least 13 bytes, more than a block of 8 can hold.
    EXPECT_EQ(pointBytes.size(), ReadRecord(pointBytes, pointRead, 0, 8));
    EXPECT_EQ(-2.0F, pointRead.value.second.y);
    EXPECT_EQ(3.0F, pointRead.value.second.z);

    // Any stored byte but 0 is true, and stays a valid bool.
    Single<bool> flag;
    ReadRecord(Bytes{2, 0, 0, 0}, flag);
    EXPECT_TRUE(flag.value);
    // Looks at the raw byte: the stored 2 has to become 1, because a bool holding another bit
    // pattern is undefined behaviour in C++.
    EXPECT_EQ(1, int(reinterpret_cast<const uint8_t&>(flag.value)));
}
