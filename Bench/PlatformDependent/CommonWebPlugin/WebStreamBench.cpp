// A 20 MB LZMA web archive (80 MB decoded) through the streamed decoder (fed in network-sized
// chunks, decoded on its own thread into 102400-byte blocks) against one
// LzmaDec_DecodeToBuf of the same bytes into a single buffer, in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <lzma/LzmaDec.h>
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "Tools/WebArchiveWriter/WebArchiveWriter.h"

namespace
{
    // About a quarter of it is noise: the archive comes out near 20 MB.
    const size_t kBodyFileSize = 80u << 20;
    const size_t kChunk = 16384;

    // Level-like data: runs, counters and noise, so it compresses about as game data does.
    std::vector<uint8_t> GameLikeBytes(size_t count)
    {
        // The seed is a fixed number, so repeated runs get identical bytes and compress to the
        // same archive.
        std::vector<uint8_t> bytes(count);
        uint32_t seed = 12345;
        for (size_t i = 0; i < count; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // The kind changes after 4096 bytes and the pattern repeats after 16384. For i = 5000,
            // 5000 >> 12 is 1, so the byte is the top byte of the seed; for i = 100 the kind is 0
            // and the byte is 100 >> 4 = 6.
            const uint32_t kind = (i >> 12) & 3;
            bytes[i] = kind == 0 ? uint8_t(i >> 4) : kind == 1 ? uint8_t(seed >> 24) : kind == 2 ? uint8_t((i * 13) & 0xF0) : 0;
        }
        return bytes;
    }

    // Holds the whole archive for the streamed path and, for the direct path, a copy that starts
    // at the LZMA properties: LZMA_PROPS_SIZE bytes of properties, an 8-byte decoded size, then
    // the compressed data.
    struct Fixture
    {
        Fixture()
        {
            WebArchiveOptions options;
            archive = WriteWebArchive({{"level0", GameLikeBytes(kBodyFileSize)}}, options);
            WebArchiveHeader header;
            ParseWebStreamHeader(header, archive.data(), archive.data() + archive.size());
            body.assign(archive.begin() + header.headerSize, archive.end());
            const uint8_t* size = body.data() + LZMA_PROPS_SIZE;
            // The size is stored low byte first, and its low four bytes are enough here: 00 00 00
            // 05 reads as 0x05000000, which is 80 MB.
            decodedSize = uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
        }
        WebArchiveBytes archive;
        WebArchiveBytes body;
        uint32_t decodedSize = 0;
    };

    const Fixture& GetFixture()
    {
        // Built on the first call, which the benchmark makes before its loop, so compressing the
        // archive stays out of the measured times.
        static Fixture fixture;
        return fixture;
    }

    void* Allocate(void*, size_t size) { return malloc(size); }
    void Free(void*, void* address) { free(address); }
    ISzAlloc s_Allocator = {&Allocate, &Free};

    double Seconds(const std::chrono::steady_clock::time_point& start)
    {
        // Wall time is needed because the stream decodes on another thread, whose work the
        // caller's CPU clock would miss.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double ThroughStream(const Fixture& fixture)
    {
        const auto start = std::chrono::steady_clock::now();
        CorvidWebStream* stream = new CorvidWebStream(std::string(), 0);
        // This reference is given back by ReleaseWebStream below, after the last use of the
        // stream.
        RetainWebStream(stream);
        const WebArchiveBytes& archive = fixture.archive;
        for (size_t at = 0; at < archive.size(); at += kChunk)
        {
            const size_t count = std::min(kChunk, archive.size() - at);
            // The last argument is true just for the final chunk: an archive of 40000 bytes goes
            // in as 16384, 16384 and 7232, and 32768 + 7232 reaches the end.
            WebStreamFeedData(stream, archive.data() + at, uint32_t(count), at + count == archive.size());
        }
        FinishWebStreamNow(stream);
        const double seconds = Seconds(start);
        // A stream that failed or came out short would give a meaningless time, so the program
        // stops. The check runs after the clock is read.
        if (!stream->CanLoad() || stream->GetDataStream()->GetProcessedSize() != fixture.decodedSize)
            abort();
        ReleaseWebStream(stream);
        return seconds;
    }

    double DecodeToOneBuffer(const Fixture& fixture)
    {
        const auto start = std::chrono::steady_clock::now();
        // The buffer is allocated and zero-filled inside the timed part, so its cost counts
        // towards the baseline.
        std::vector<uint8_t> out(fixture.decodedSize);
        CLzmaDec decoder;
        // Construct clears the decoder's pointers, Allocate then reads the properties and makes
        // the tables and dictionary, and Init resets the state for a new stream; decoding needs
        // them in this order.
        LzmaDec_Construct(&decoder);
        LzmaDec_Allocate(&decoder, fixture.body.data(), LZMA_PROPS_SIZE, &s_Allocator);
        LzmaDec_Init(&decoder);
        // Both sizes go in as limits and come back as the amounts really written and read, which
        // is why produced can be compared with out.size() afterwards.
        SizeT produced = out.size();
        SizeT consumed = fixture.body.size() - LZMA_PROPS_SIZE - 8;
        ELzmaStatus status;
        const SRes result = LzmaDec_DecodeToBuf(&decoder, out.data(), &produced, fixture.body.data() + LZMA_PROPS_SIZE + 8, &consumed, LZMA_FINISH_END, &status);
        LzmaDec_Free(&decoder, &s_Allocator);
        const double seconds = Seconds(start);
        if (result != SZ_OK || produced != out.size())
            abort();
        benchmark::DoNotOptimize(out.data());
        return seconds;
    }

    void BM_WebStreamAgainstDecodeToBuf(benchmark::State& state)
    {
        const Fixture& fixture = GetFixture();
        // Larger than a real run could take, so the first round replaces it.
        double stream = 1e30;
        double direct = 1e30;
        for (auto _ : state)
        {
            // Alternating rounds, best of each: load from other work hits both alike.
            for (int round = 0; round < 3; ++round)
            {
                stream = std::min(stream, ThroughStream(fixture));
                direct = std::min(direct, DecodeToOneBuffer(fixture));
            }
        }
        state.counters["stream_ms"] = stream * 1e3;
        state.counters["decode_to_buf_ms"] = direct * 1e3;
        // Above 1 the stream is slower: 300 ms against 200 ms gives 1.5.
        state.counters["ratio"] = stream / direct;
        state.counters["archive_MB"] = double(fixture.archive.size()) / (1 << 20);
    }
}

// One iteration already holds three rounds of both decoders, so the library is kept from repeating
// it.
BENCHMARK(BM_WebStreamAgainstDecodeToBuf)->Iterations(1)->Unit(benchmark::kMillisecond);
