/*
 * Checks the reading of web archives from single parsers up to whole streams: the header, the
 * directory and the compressed body are each tried alone, then streams are fed in chunks while a
 * decoder thread turns the bytes into files. A stream is created, retained, fed until one call
 * marks the last bytes, brought to its end by updates or by FinishWebStreamNow, and released.
 * Retain and release must pair up, because two tests compare the process-wide count of live
 * streams with zero. Archives come from the writer and are damaged, shortened or given wrong sizes
 * where a failure is wanted.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory.h"
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include "Support/LogCapture.h"
#include "Tests/PlatformDependent/CommonWebPlugin/WebArchiveTestSupport.h"

namespace
{
    // The sizes are chosen against the 102400-byte blocks: the first file runs from block 0 into
    // block 1, the second crosses into block 2, and the 300-byte file lies wholly inside block 2.
    std::vector<WebArchiveEntry> ThreeFiles()
    {
        return {{"level0", PatternBytes(150000, 1)}, {"sharedassets0.assets", PatternBytes(90000, 2)}, {"level1", PatternBytes(300, 3)}};
    }

    // Shows the parser just the first count bytes, as if the rest had not arrived; count must not
    // exceed the size of bytes.
    WebStreamHeaderResult Parse(const WebArchiveBytes& bytes, size_t count, WebArchiveHeader& header)
    {
        return ParseWebStreamHeader(header, bytes.data(), bytes.data() + count);
    }

    // Start and end are offsets in the decoded body, with end exclusive, and the block table is
    // indexed from the start of the body, not of the file. Offset 150000, for example, is byte
    // 47600 of block 1.
    std::string BodyBytes(const CorvidWebStream& stream, const WebArchiveFile& file)
    {
        std::string bytes;
        for (uint32_t p = file.start; p < file.end; ++p)
            bytes.push_back(char(file.blocks[p / 102400][p % 102400]));
        return bytes;
    }
}

TEST(WebArchiveHeader, FieldsByVersionAndIncompleteOrInvalidInput)
{
    struct Case
    {
        uint32_t version;
        uint32_t levelsNeeded;
        WebStreamHeaderResult whole;
    };
    const Case cases[] = {
        {1, 1, kWebStreamHeaderComplete},
        {2, 0, kWebStreamHeaderComplete},
        {3, 2, kWebStreamHeaderComplete},
        {3, 3, kWebStreamHeaderInvalid},  // more levels needed than the archive has
    };
    for (const Case& c : cases)
    {
        WebArchiveOptions options;
        options.streamVersion = c.version;
        options.levelsNeeded = c.levelsNeeded;
        // The header describes two levels, the second ending at 20, and a body of 500 bytes, which
        // is why the complete size expected below is the header's own size plus 500.
        const WebArchiveBytes header = WriteWebArchiveHeader(options, {10, 20}, 500);
        WebArchiveHeader parsed;
        ASSERT_EQ(Parse(header, header.size(), parsed), c.whole) << c.version;
        if (c.whole != kWebStreamHeaderComplete)
            continue;
        EXPECT_EQ(parsed.headerSize, header.size());
        EXPECT_EQ(parsed.streamVersion, c.version);
        EXPECT_EQ(parsed.completeSize, c.version == 1 ? 0u : header.size() + 500) << "version 1 has no complete size";
        EXPECT_TRUE(parsed.compressed);
        EXPECT_EQ(parsed.levels.size(), 2u);
        EXPECT_EQ(parsed.levels[1].second, 20u);
        // Split over two network chunks: every shorter prefix needs more bytes.
        for (size_t cut = 0; cut < header.size(); ++cut)
        {
            // Cut 0 passes an empty range, which must also count as incomplete. Were a short
            // prefix called invalid, a download would fail just because its first chunk was small.
            WebArchiveHeader partial;
            EXPECT_EQ(Parse(header, cut, partial), kWebStreamHeaderIncomplete) << c.version << " cut at " << cut;
        }
    }

    // A wrong signature has to give invalid rather than incomplete, since waiting for more bytes
    // could not repair it.
    WebArchiveBytes other = {'C', 'o', 'r', 'v', 'i', 'd', 'Z', 'i', 'p', 0, 0, 0, 0, 1};
    WebArchiveHeader parsed;
    EXPECT_EQ(Parse(other, other.size(), parsed), kWebStreamHeaderInvalid);
    WebArchiveOptions plain;
    plain.compressed = false;
    const WebArchiveBytes raw = WriteWebArchiveHeader(plain, {4}, 4);
    EXPECT_EQ(Parse(raw, raw.size(), parsed), kWebStreamHeaderComplete);
    EXPECT_FALSE(parsed.compressed);
}

TEST(WebArchiveDirectory, HostileNamesAndRecordsOutsideTheBodyAreRefused)
{
    // The length is passed because a string built from the literal alone would stop at the zero
    // and hold "a". For the same reason this name cannot stand in the list of C strings below.
    const std::string nameWithZero("a\0b", 3);
    EXPECT_FALSE(IsValidArchiveFileName(nameWithZero));
    const char* const hostile[] = {"", "/etc/passwd", "..", ".", "../level0", "data/level0", "data\\level0", "__info", "__lock"};
    for (const char* name : hostile)
    {
        WebArchiveOptions options;
        options.compressed = false;
        // The bad name comes second, after a valid record, so the whole stream must fail even
        // though one file could already be listed.
        const WebArchiveBytes archive = WriteWebArchive({{"level0", PatternBytes(10, 1)}, {name, PatternBytes(10, 2)}}, options);
        CorvidWebStream* stream = DecodeWebArchive(archive);
        EXPECT_TRUE(stream->IsFailed()) << name;
        EXPECT_EQ(stream->GetError(), "Invalid Corvid Web File (Can't read Directory).") << name;
        ReleaseWebStream(stream);
    }

    // Offset + size wrapping past 2^32, and a record ending one byte beyond the body.
    struct Record
    {
        uint32_t offset, size;
        DirectoryResult result;
    };
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks as if it lay inside the 100-byte
    // body, so a check of the plain sum would let it pass. 20 + 81 = 101 is one too many, while 20
    // + 80 = 100 ends exactly at the limit and is accepted.
    const Record records[] = {{0xFFFFFFF0u, 0x20u, kDirectoryInvalid}, {20, 81, kDirectoryInvalid}, {20, 80, kDirectoryRead}};
    for (const Record& record : records)
    {
        UncompressedFileStream stream;
        stream.SetTotalSize(100);
        std::vector<uint8_t> body(100, 0);
        // One directory of 14 bytes: a big-endian count of 1, the name "f" with its closing zero,
        // then offset and size, both big-endian. The valid record starts at 20, after these bytes.
        const uint8_t directory[] = {0, 0, 0, 1, 'f', 0, uint8_t(record.offset >> 24), uint8_t(record.offset >> 16), uint8_t(record.offset >> 8), uint8_t(record.offset),
            uint8_t(record.size >> 24), uint8_t(record.size >> 16), uint8_t(record.size >> 8), uint8_t(record.size)};
        memcpy(body.data(), directory, sizeof(directory));
        EXPECT_EQ(ParseDirectory(stream, body.data(), uint32_t(body.size())), record.result) << record.offset << "+" << record.size;
        EXPECT_EQ(stream.HasError(), record.result != kDirectoryRead);
        // Nine bytes end one short of the full offset field, so the record cannot be judged yet.
        // The answer is incomplete for all three records, including the two that are invalid once
        // read whole.
        EXPECT_EQ(ParseDirectory(stream, body.data(), 9), kDirectoryIncomplete) << "a record passing the bytes";
    }
}

TEST(WebArchiveBody, LzmaHeaderTooShortAndSizesBeyondTheLimit)
{
    const WebArchiveBytes body = LzmaCompressBody(BuildWebArchiveBody(ThreeFiles()));
    // An LZMA header is 13 bytes: one of properties, four of dictionary size and eight of decoded
    // size. Twelve bytes fail at once, so whoever feeds this class must collect the whole header
    // for the first call. Thirteen are enough, even with no compressed data behind them.
    for (uint32_t count : {12u, 13u})
    {
        CompressedFileStreamMemory stream;
        stream.ProcessData(body.data(), count);
        if (count == 12)
            EXPECT_EQ(stream.GetError(), "Invalid Corvid Web File (LZMA header to short, got 12, needed 13).");
        else
            EXPECT_FALSE(stream.HasError()) << stream.GetError();
    }

    // A decoded total far beyond the limit fails before anything is allocated for it.
    WebArchiveBytes huge = body;
    // Bytes 5 to 12 hold the decoded size, lowest byte first. These four values make its low half
    // 0x7FFFFFFF, or 2147483647 bytes.
    huge[5] = huge[6] = huge[7] = 0xFF;
    huge[8] = 0x7F;
    CompressedFileStreamMemory stream;
    stream.ProcessData(huge.data(), uint32_t(huge.size()));
    EXPECT_EQ(stream.GetError(), "Bad file length.");

    WebArchiveBytes corrupt = body;
    // Starting at 20 leaves the 13-byte header and the first bytes of the range coder intact, so
    // the failure comes from the decoding itself and not from a header check.
    for (size_t i = 20; i < corrupt.size(); i += 3)
        corrupt[i] ^= 0x5A;
    CompressedFileStreamMemory broken;
    broken.ProcessData(corrupt.data(), uint32_t(corrupt.size()));
    EXPECT_EQ(broken.GetError(), "Invalid Corvid Web File (Decompression Failure).");
}

TEST(CorvidWebStream, DecodesPlainAndCompressedArchivesInAnyChunking)
{
    const std::vector<WebArchiveEntry> files = ThreeFiles();
    // The chunk sizes cover many small calls, chunks larger than one 102400-byte block, and 4 MB,
    // which takes the whole archive in a single call.
    for (bool compressed : {false, true})
        for (size_t chunk : {size_t(1000), size_t(131072), size_t(1) << 22})
        {
            WebArchiveOptions options;
            options.compressed = compressed;
            // Two entries give two levels, and one of them is enough to load. Both are still
            // expected to be ready, because DecodeWebArchive returns a good stream only after its
            // decoder is done.
            options.levelLastFile = {1, 2};
            options.levelsNeeded = 1;
            CorvidWebStream* stream = DecodeWebArchive(WriteWebArchive(files, options), chunk);
            ASSERT_FALSE(stream->IsFailed()) << stream->GetError();
            EXPECT_TRUE(stream->CanLoad());
            EXPECT_EQ(stream->GetLevelsReady(), 2);
            const std::vector<WebArchiveFile>& listed = stream->GetDataStream()->GetFiles();
            // This has to stop the test on a mismatch, since the loop below indexes the listed
            // files by the positions of the originals.
            ASSERT_EQ(listed.size(), 3u) << compressed << " " << chunk;
            for (size_t i = 0; i < files.size(); ++i)
            {
                EXPECT_EQ(listed[i].name, files[i].name);
                EXPECT_EQ(BodyBytes(*stream, listed[i]), std::string(files[i].bytes.begin(), files[i].bytes.end())) << files[i].name;
            }
            ReleaseWebStream(stream);
        }
    EXPECT_EQ(GetLiveWebStreamCount(), 0);
}

TEST(CorvidWebStream, BadLengthsAndBadBodiesFailTheStream)
{
    const std::vector<WebArchiveEntry> files = ThreeFiles();
    // completeSizeAdjust changes the size that the header states, while extraBodyBytes changes the
    // number of bytes really present; a negative value cuts them off the end.
    struct Case
    {
        const char* what;
        bool compressed;
        int64_t completeSizeAdjust;
        int extraBodyBytes;
        const char* error;
    };
    // With a header of H bytes and a plain body of B, the first three rows state H + B - 1, H + B
    // + 1 and H - 1. The last row states the true size but loses its final 100 bytes.
    const Case cases[] = {
        {"plain body one byte longer than its total", false, -1, 0, "Bad file length."},
        {"plain body one byte short", false, 1, 0, "Bad file length."},
        {"complete size below the header size", false, -int64_t(BuildWebArchiveBody(files).size()) - 1, 0, "Bad file length."},
        {"compressed stream ending early", true, 0, -100, "Bad file length."},
    };
    for (const Case& c : cases)
    {
        // The capture must exist before decoding starts, or the message counted below would be
        // missed.
        LogCapture log;
        WebArchiveOptions options;
        options.compressed = c.compressed;
        options.completeSizeAdjust = c.completeSizeAdjust;
        WebArchiveBytes archive = WriteWebArchive(files, options);
        archive.resize(size_t(int64_t(archive.size()) + c.extraBodyBytes));
        CorvidWebStream* stream = DecodeWebArchive(archive);
        EXPECT_TRUE(stream->IsFailed()) << c.what;
        EXPECT_EQ(stream->GetError(), c.error) << c.what;
        // Selects the first row alone: the third row is also negative, but by more than the size
        // of the whole body.
        if (c.completeSizeAdjust == -1)
        {
            EXPECT_EQ(log.Count("Processing more than expected"), 1) << c.what;
        }
        ReleaseWebStream(stream);
    }

    WebArchiveBytes garbage = WriteWebArchive(files, WebArchiveOptions());
    garbage[0] = 'X';
    CorvidWebStream* stream = DecodeWebArchive(garbage);
    EXPECT_EQ(stream->GetError(), "Invalid Corvid Web File (Can't parse header).");
    ReleaseWebStream(stream);
}

TEST(CorvidWebStream, LevelEndingAtTheProcessedSizeIsReady)
{
    // The only level ends exactly where the body ends.
    WebArchiveOptions options;
    options.compressed = false;
    const std::vector<WebArchiveEntry> files = {{"level0", PatternBytes(64, 9)}};
    const WebArchiveBytes archive = WriteWebArchive(files, options);
    CorvidWebStream* stream = DecodeWebArchive(archive);
    ASSERT_FALSE(stream->IsFailed()) << stream->GetError();
    // The level's end equals the processed size, so readiness has to accept equality; a strict
    // comparison would leave this level waiting for a byte that does not exist.
    EXPECT_EQ(stream->GetHeader().levels[0].second, stream->GetDataStream()->GetProcessedSize());
    EXPECT_EQ(stream->GetLevelsReady(), 1);
    ASSERT_EQ(stream->GetDataStream()->GetFiles().size(), 1u);
    ReleaseWebStream(stream);
}

TEST(CorvidWebStream, ReleaseBeforeTheHeaderAndFinishingBeforeAllDataWasFed)
{
    const WebArchiveBytes archive = WriteWebArchive(ThreeFiles(), WebArchiveOptions());
    CorvidWebStream* early = new CorvidWebStream(std::string(), 0);
    RetainWebStream(early);
    ReleaseWebStream(early);  // joins the decoder, which never saw a byte

    CorvidWebStream* stream = new CorvidWebStream(std::string(), 0);
    RetainWebStream(stream);
    WebStreamFeedData(stream, archive.data(), 20, false);
    // Must return false instead of waiting: the thread that would wait is the one that still has
    // to feed the rest.
    EXPECT_FALSE(FinishWebStreamNow(stream)) << "the main thread still has bytes to feed";
    WebStreamFeedData(stream, archive.data() + 20, uint32_t(archive.size() - 20), true);
    // No update runs in this test, so this call alone must wait for the decoder and bring the
    // stream to the point where it is done and can load.
    EXPECT_TRUE(FinishWebStreamNow(stream));
    EXPECT_TRUE(stream->IsDone());
    EXPECT_TRUE(stream->CanLoad()) << stream->GetError();

    // A failed stream takes no more bytes and its decoder has ended.
    stream->Fail("WWW: cancelled");
    WebStreamFeedData(stream, archive.data(), uint32_t(archive.size()), true);
    EXPECT_EQ(stream->GetError(), "WWW: cancelled");
    ReleaseWebStream(stream);
    EXPECT_EQ(GetLiveWebStreamCount(), 0);
}

TEST(CorvidWebStream, ManyStreamsDecodeAtOnce)
{
    // Each decoder thread shares the block pool with the others.
    const WebArchiveBytes archive = WriteWebArchive(ThreeFiles(), WebArchiveOptions());
    std::vector<std::thread> feeders;
    std::vector<CorvidWebStream*> streams;
    for (int i = 0; i < 4; ++i)
    {
        streams.push_back(new CorvidWebStream(std::string(), 0));
        RetainWebStream(streams.back());
    }
    for (CorvidWebStream* stream : streams)
        feeders.emplace_back([stream, &archive] {
            for (size_t at = 0; at < archive.size(); at += 4096)
            {
                const size_t count = std::min<size_t>(4096, archive.size() - at);
                // The last argument is true for the final chunk alone, when at + count reaches the
                // archive's size.
                WebStreamFeedData(stream, archive.data() + at, uint32_t(count), at + count == archive.size());
            }
        });
    // Joining first guarantees that the last bytes were fed; before that FinishWebStreamNow may
    // return false.
    for (std::thread& feeder : feeders)
        feeder.join();
    for (CorvidWebStream* stream : streams)
    {
        EXPECT_TRUE(FinishWebStreamNow(stream));
        EXPECT_TRUE(stream->CanLoad()) << stream->GetError();
        ReleaseWebStream(stream);
    }
}

TEST(CorvidWebStream, UpdatesRacingTheDecoderNeverFailACompleteArchive)
{
    // The main thread updates without pause while the decoder takes in the last bytes: a
    // level must never be judged cut off by a size read before the decoder finished.
    WebArchiveOptions options;
    options.compressed = false;
    const WebArchiveBytes archive = WriteWebArchive({{"level0", PatternBytes(3000, 4)}}, options);
    for (int round = 0; round < 1000; ++round)
    {
        std::vector<CorvidWebStream*> streams;
        for (int i = 0; i < 4; ++i)
        {
            streams.push_back(new CorvidWebStream(std::string(), 0));
            RetainWebStream(streams.back());
            // The only level reaches to the end of the body, so it depends on the 100 bytes held
            // back here and fed in the next call.
            WebStreamFeedData(streams.back(), archive.data(), uint32_t(archive.size() - 100), false);
            WebStreamFeedData(streams.back(), archive.data() + archive.size() - 100, 100, true);
        }
        auto allSettled = [&] {
            for (CorvidWebStream* stream : streams)
                if (!stream->IsFailed() && !stream->CanLoad())
                    return false;
            return true;
        };
        // UpdateWebStreamsUntil would not do here: it sleeps 5 ms between updates, time enough for
        // the decoder to finish unobserved.
        while (!allSettled())
            UpdateAllWebStreams();
        for (CorvidWebStream* stream : streams)
        {
            ASSERT_TRUE(stream->CanLoad()) << "round " << round << ": " << stream->GetError();
            ReleaseWebStream(stream);
        }
    }
}

TEST(WebArchiveBody, BodiesOfEveryLengthAroundTheDecodePieceDecodeWhole)
{
    // The decoder can hold the end of a match after the input is used up; a body ending
    // just past a decode piece is where that output is left behind.
    const uint32_t piece = CompressedFileStream::kDecodeBufferSize;
    std::vector<uint32_t> lengths;
    // An LZMA match is at most 273 bytes long, so going 290 past the boundary covers every length
    // that a held match can leave behind. The first boundary is tried byte by byte, with 293
    // lengths, and the second in steps of 7, with 42.
    for (uint32_t boundary : {piece, 2 * piece})
        for (uint32_t length = boundary - 2; length <= boundary + 290; length += boundary == piece ? 1 : 7)
            lengths.push_back(length);
    // Zeros compress into long matches, the case in which the decoder holds output back. The 300
    // spare bytes cover the longest length tried.
    const std::vector<uint8_t> source(2 * piece + 300, 0);
    // Compressing is the slow part, so the lengths are shared among a few threads.
    std::vector<std::string> results(lengths.size());
    std::vector<std::thread> workers;
    for (size_t worker = 0; worker < 4; ++worker)
        workers.emplace_back([&, worker] {
            // Each worker takes every fourth index from its own start, so no two threads write the
            // same result and no lock is needed. An empty string means success, and the
            // expectations run on the main thread after the join.
            for (size_t i = worker; i < lengths.size(); i += 4)
            {
                const WebArchiveBytes body = LzmaCompressBody(WebArchiveBytes(source.begin(), source.begin() + lengths[i]));
                CompressedFileStreamMemory stream;
                stream.ProcessData(body.data(), uint32_t(body.size()));
                if (stream.HasError() || stream.GetProcessedSize() != lengths[i])
                    results[i] = stream.GetError() + " decoded " + std::to_string(stream.GetProcessedSize());
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(results[i], "") << "body of " << lengths[i] << " bytes";
}
