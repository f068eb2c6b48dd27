/*
 * Streams are read and written block by block here, and the tests follow the bytes across block
 * borders. CachedBlockReader is started on a range of a source with InitRead, pins the source's
 * blocks as it moves along, and lets go of the last one in EndRead, which returns the position
 * reached. A source is either a file behind a small block cache or blocks already in memory;
 * CachedBlockWriter fills a memory sink whose blocks can serve as such a source. LogCapture counts
 * the errors reported on the way.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <unistd.h>
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CachedBlockReader.h"
#include "Runtime/Serialize/CachedBlockWriter.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "SerializeTestSupport.h"

namespace
{
const char* const kCorrupted = "[Position out of bounds!]";

// A file of bytes i % 251 in the test's temporary folder.
std::string MakePatternFile(const char* name, size_t size)
{
    std::string path = testing::TempDir() + name;
    FILE* file = fopen(path.c_str(), "wb");
    // 251 does not divide the block size of 7168, so blocks 0 to 3 start with different bytes: 0,
    // 140, 29 and 169. A read from the wrong block therefore shows in the values.
    for (size_t i = 0; i < size; ++i)
        fputc(static_cast<int>(i % 251), file);
    fclose(file);
    return path;
}

// Forwards to another source and keeps track of which blocks are pinned.
class PinTrackingSource : public CacheReaderBase
{
public:
    explicit PinTrackingSource(CacheReaderBase& inner) : m_Inner(inner) {}
    void ReadRange(void* destination, size_t position, size_t size) override { rangeReads++; m_Inner.ReadRange(destination, position, size); }
    void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) override { pinned.insert(block); m_Inner.PinBlock(block, start, end); }
    // Erasing through the iterator removes a single pin; erasing by value would drop every pin of
    // the block and hide a missing unpin. The block must be pinned at this point, as the end
    // iterator cannot be erased.
    void UnpinBlock(size_t block) override { pinned.erase(pinned.find(block)); m_Inner.UnpinBlock(block); }
    size_t BlockSize() const override { return m_Inner.BlockSize(); }
    const char* SourceName() const override { return m_Inner.SourceName(); }
    size_t TotalLength() const override { return m_Inner.TotalLength(); }

    std::multiset<size_t> pinned;
    int rangeReads = 0;

private:
    CacheReaderBase& m_Inner;
};
}

TEST(CachedBlockReader, ReadSpanningTwoFileBlocksJoinsHalvesAndKeepsSecondBlockPinned)
{
    FileCacherRead file(MakePatternFile("span.bin", 10000), 7168, 2);
    PinTrackingSource source(file);
    CachedBlockReader reader;
    // Bytes 7166 and 7167 end block 0, and 7168 and 7169 begin block 1, so the expected values
    // 138, 139, 140 and 141 come from two separate buffers.
    reader.InitRead(source, 7166, 100);
    uint8_t bytes[4];
    reader.Read(bytes);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((7166 + i) % 251, bytes[i]);
    EXPECT_EQ(std::multiset<size_t>{1}, source.pinned);
    EXPECT_EQ(7170u, reader.EndRead());
    EXPECT_TRUE(source.pinned.empty());
}

TEST(CachedBlockReader, ReadPastObjectRangeReportsOnceAndYieldsZero)
{
    LogCapture log;
    Bytes bytes(200, 0x11);
    BlockedBytes source(bytes, 256);
    CachedBlockReader reader;
    reader.InitRead(source.Source(), 100, 10);
    // The range ends at 110: the values at 100 and 104 fit, but the one at 108 would need bytes up
    // to 112. The source has 200 bytes, so it is the range that stops the read, and the position
    // stays at 108.
    int32_t values[3];
    for (int32_t& value : values)
        reader.Read(value);
    EXPECT_EQ(0x11111111, values[0]);
    EXPECT_EQ(0x11111111, values[1]);
    EXPECT_EQ(0, values[2]);
    EXPECT_EQ(108u, reader.EndRead());
    ASSERT_EQ(1, log.Count(kCorrupted));
    EXPECT_EQ("The file 'none' is corrupted! Remove it and launch corvid again!\n[Position out of bounds!]", log.Entries()[0].message);
    EXPECT_EQ("Runtime/Serialize/CacheWrap", log.Entries()[0].file);
    EXPECT_EQ(0x8011, log.Entries()[0].mode);
}

TEST(CachedBlockReader, ReadPastFileEndAndRangeEndReportsTwice)
{
    FileCacherRead file(MakePatternFile("short.bin", 5000), 7168, 2);
    uint8_t* start;
    uint8_t* end;
    file.PinBlock(0, start, end);
    EXPECT_EQ(5000, end - start);
    file.UnpinBlock(0);

    LogCapture log;
    CachedBlockReader reader;
    reader.InitRead(file, 4990, 10);
    // From 4998 a four-byte read needs bytes up to 5002, past the end of the file and the end of
    // the range, both at 5000. Each gives one report, and the read after that adds none.
    reader.Skip(8);
    uint32_t value = 0xffffffff;
    reader.Read(value);
    EXPECT_EQ(0u, value);
    EXPECT_EQ(2, log.Count(kCorrupted));
    reader.Read(value);
    reader.EndRead();
    EXPECT_EQ(2, log.Count(kCorrupted));
}

TEST(CachedBlockReader, ReadBytesCopiesWholeBlocksStraightFromSource)
{
    const size_t size = 30000;
    FileCacherRead file(MakePatternFile("bulk.bin", size), 7168, 2);
    PinTrackingSource source(file);
    CachedBlockReader reader;
    reader.InitRead(source, 0, size);
    uint8_t first;
    // Reading one byte first makes the bulk read start inside block 0. Its 29999 bytes are the
    // rest of block 0, whole blocks 1 to 3 and 1328 bytes of block 4, and a single range read is
    // expected for all of it.
    reader.Read(first);
    Bytes bytes(size - 1);
    reader.ReadBytes(bytes.data(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ((i + 1) % 251, bytes[i]) << "at " << i + 1;
    EXPECT_EQ(1, source.rangeReads);
    EXPECT_LE(file.CachedBlockCount(), 2u);
    EXPECT_EQ(size, reader.EndRead());
}

TEST(CachedBlockReader, AlignRoundsTheSourcePositionNotTheRangeStart)
{
    Bytes bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    BlockedBytes source(bytes, 16);
    CachedBlockReader reader;
    reader.InitRead(source.Source(), 5, 40);
    uint8_t value;
    reader.Read(value);
    // The position is 6 here. Rounding it up to four gives 8, whereas rounding the one byte read
    // since the range start would lead to 9.
    reader.Align();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Read(value);
    EXPECT_EQ(8, value);
    reader.EndRead();
}

TEST(FileCacherRead, KeepsAtMostTheMaximumOfUnlockedBlocksDroppingLeastRecentlyPinned)
{
    FileCacherRead file(MakePatternFile("lru.bin", 7168 * 4), 7168, 2);
    uint8_t* start;
    uint8_t* end;
    // Block 0 is pinned again before block 2 arrives, which makes block 1 the oldest. Dropping by
    // first load would lose block 0 instead.
    for (size_t block : {0, 1, 0, 2})
    {
        file.PinBlock(block, start, end);
        EXPECT_EQ(block * 7168 % 251, start[0]);
        file.UnpinBlock(block);
    }
    EXPECT_EQ(2u, file.CachedBlockCount());
    EXPECT_TRUE(file.IsBlockCached(0));
    EXPECT_TRUE(file.IsBlockCached(2));

    // Locked blocks are never evicted: the cache grows, then shrinks on release.
    file.PinBlock(0, start, end);
    file.PinBlock(2, start, end);
    file.PinBlock(3, start, end);
    EXPECT_EQ(3u, file.CachedBlockCount());
    // Block 3 is the one unlocked block while the cache is over its maximum, so it goes at once
    // although it was pinned last.
    file.UnpinBlock(3);
    EXPECT_EQ(2u, file.CachedBlockCount());
    EXPECT_FALSE(file.IsBlockCached(3));
    file.UnpinBlock(0);
    file.UnpinBlock(2);
}

TEST(FileCacherRead, ReportsMissingFileAndShortRangeReads)
{
    LogCapture log;
    const std::string missing = testing::TempDir() + "missing.bin";
    FileCacherRead absent(missing, 7168, 2);
    EXPECT_EQ(0u, absent.TotalLength());
    EXPECT_EQ(1, log.Count("Could not open file " + missing + " for read"));

    FileCacherRead file(MakePatternFile("range.bin", 100), 7168, 2);
    uint8_t bytes[20] = {};
    // Bytes 90 to 99 are all that is left. The read is reported and still delivers those ten.
    file.ReadRange(bytes, 90, 20);
    EXPECT_EQ(1, log.Count("m_FileSize - position < size"));
    EXPECT_EQ(90 % 251, bytes[0]);
    EXPECT_EQ(99 % 251, bytes[9]);
    EXPECT_EQ(0x8011, log.Entries().back().mode);
}

TEST(MemoryCacherReadBlocks, LastBlockEndsAtTotalSize)
{
    // The addresses are made up and must not be read; pinning only does arithmetic on them. Two
    // full blocks take 204800 of the 250000 bytes, which leaves 45200 for the last.
    std::vector<uint8_t*> blocks = {reinterpret_cast<uint8_t*>(0x10000), reinterpret_cast<uint8_t*>(0x40000), reinterpret_cast<uint8_t*>(0x80000)};
    MemoryCacherReadBlocks source(blocks.data(), 250000, 102400);
    uint8_t* start;
    uint8_t* end;
    source.PinBlock(2, start, end);
    EXPECT_EQ(blocks[2], start);
    EXPECT_EQ(45200, end - start);
    EXPECT_EQ(blocks[0], source.GetAddressOfMemory());
}

TEST(CachedBlockWriter, AlignPadsToFourFromTheBlockStart)
{
    // Five bytes get three zeros to reach 8, while 8 bytes are aligned already and get none.
    for (size_t written : {5, 8})
    {
        BlockMemoryCacheWriter sink(kMemIOTemp);
        CachedBlockWriter writer;
        writer.InitWrite(sink);
        for (size_t i = 0; i < written; ++i)
            writer.Write(uint8_t(0xaa));
        writer.Align();
        writer.CompleteWriting();
        EXPECT_EQ((written + 3) / 4 * 4, sink.TotalLength());
        Bytes bytes = StreamBytes(sink);
        for (size_t i = written; i < bytes.size(); ++i)
            EXPECT_EQ(0, bytes[i]);
    }
}

TEST(BlockMemoryCacheWriter, StreamCrossingBlocksReadsBackAndBlocksFollowEachSize)
{
    BlockMemoryCacheWriter sink(kMemIOTemp);
    Bytes expected;
    CachedBlockWriter writer;
    writer.InitWrite(sink);
    for (uint32_t i = 0; i < 300; ++i)
    {
        writer.Write(i);
        const Bytes word = LittleEndian(i);
        expected.insert(expected.end(), word.begin(), word.end());
        // Runs of 300 bytes are longer than a 256-byte block, and the runs of 0 to 4 bytes between
        // them shift the words that follow, so that some of them cross a block border.
        Bytes run(i % 7 == 0 ? 300 : i % 5, static_cast<uint8_t>(i));
        writer.WriteBytes(run.data(), run.size());
        expected.insert(expected.end(), run.begin(), run.end());
    }
    writer.CompleteWriting();
    ASSERT_EQ(expected.size(), sink.TotalLength());
    // The 14614 bytes fill 57 blocks and put 22 bytes into a 58th, which the plus one accounts
    // for.
    EXPECT_EQ(expected.size() / 256 + 1, sink.GetBlockCount());

    MemoryCacherReadBlocks source(sink.GetCacheBlocks(), sink.TotalLength(), 256);
    CachedBlockReader reader;
    reader.InitRead(source, 0, sink.TotalLength());
    Bytes actual(expected.size());
    reader.ReadBytes(actual.data(), actual.size());
    EXPECT_EQ(expected, actual);
    reader.EndRead();

    // Reused for a short stream, the block list is cut to fit it.
    writer.InitWrite(sink);
    writer.Write(uint32_t(1));
    writer.CompleteWriting();
    EXPECT_EQ(4u, sink.TotalLength());
    EXPECT_EQ(1u, sink.GetBlockCount());
    EXPECT_STREQ("MemoryStream", sink.SourceName());
}

TEST(BlockMemoryCacheWriter, GetAddressOfMemoryIsNotSupported)
{
    LogCapture log;
    BlockMemoryCacheWriter sink(kMemIOTemp);
    EXPECT_EQ(nullptr, sink.GetAddressOfMemory());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("GetAddressOfMemory called on CacheWriterBase which does not support it", log.Entries()[0].message);
    EXPECT_EQ("Runtime/Serialize/FileCache", log.Entries()[0].file);
}
