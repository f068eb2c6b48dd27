#include <gtest/gtest.h>
#include <algorithm>
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory.h"
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include "Support/HeapInUse.h"
#include "Tests/PlatformDependent/CommonWebPlugin/WebArchiveTestSupport.h"

namespace
{
    // Sets the budget for one test and puts the default back.
    struct ScopedBudget
    {
        explicit ScopedBudget(uint64_t bytes) { WebMemoryBudget::SetLimit(bytes); }
        ~ScopedBudget() { WebMemoryBudget::SetLimit(WebMemoryBudget::kDefaultLimit); }
    };
}

TEST(WebMemoryBudget, ADeclaredBodyLargerThanTheBudgetIsRefusedBeforeAnyAllocation)
{
    ScopedBudget budget(1 << 20);
    const WebArchiveBytes body = LzmaCompressBody(BuildWebArchiveBody({{"level0", std::vector<uint8_t>((1 << 20) + 1)}}));
    const size_t heapBefore = HeapBytesInUse();
    CompressedFileStreamMemory stream;
    stream.ProcessData(body.data(), uint32_t(body.size()));
    EXPECT_EQ(stream.GetError(), "WWW: out of memory");
    EXPECT_EQ(WebMemoryBudget::GetInUse(), 0u);
    EXPECT_LT(HeapBytesInUse(), heapBefore + 64 * 1024);

    // At the default budget a body of exactly the budget passes the size check, but its
    // dictionary would fill the budget, so it is refused before it is allocated.
    WebMemoryBudget::SetLimit(WebMemoryBudget::kDefaultLimit);
    WebArchiveBytes wholeBudget = body;
    const uint32_t declared = uint32_t(WebMemoryBudget::kDefaultLimit);
    for (int i = 0; i < 4; ++i)
        wholeBudget[1 + i] = wholeBudget[5 + i] = uint8_t(declared >> (8 * i));
    {
        CompressedFileStreamMemory dictionaryStream;
        dictionaryStream.ProcessData(wholeBudget.data(), uint32_t(wholeBudget.size()));
        EXPECT_EQ(dictionaryStream.GetError(), "WWW: out of memory");
        EXPECT_LT(HeapBytesInUse(), heapBefore + (16u << 20));
    }
    EXPECT_EQ(WebMemoryBudget::GetInUse(), 0u);

    WebMemoryBudget::SetLimit(1 << 20);
    DecodedBlocks blocks("WebMemoryBudgetTests", __LINE__);
    EXPECT_FALSE(blocks.Allocate((1 << 20) + 1));
    EXPECT_EQ(WebMemoryBudget::GetInUse(), 0u);
}

TEST(WebMemoryBudget, ThreeConcurrentHostileArchivesStayWithinTheBudget)
{
    // Each archive is a few KB that decodes to 16 MB: together more than the budget holds.
    const uint64_t limit = 24u << 20;
    ScopedBudget budget(limit);
    const WebArchiveBytes archive = WriteWebArchive({{"level0", std::vector<uint8_t>((16u << 20) - 1000)}}, WebArchiveOptions());
    ASSERT_LT(archive.size(), 64u * 1024);

    std::vector<CorvidWebStream*> streams;
    for (int i = 0; i < 3; ++i)
    {
        streams.push_back(new CorvidWebStream(std::string(), 0));
        RetainWebStream(streams.back());
    }
    // Measured once the decoder threads exist: their stacks are no stream memory.
    const size_t heapBefore = HeapBytesInUse();
    size_t heapPeak = heapBefore;
    uint64_t budgetPeak = 0;
    for (CorvidWebStream* stream : streams)
        WebStreamFeedData(stream, archive.data(), uint32_t(archive.size()), true);
    const bool ended = UpdateWebStreamsUntil([&] {
        heapPeak = std::max(heapPeak, HeapBytesInUse());
        budgetPeak = std::max(budgetPeak, WebMemoryBudget::GetInUse());
        return std::all_of(streams.begin(), streams.end(), [](CorvidWebStream* s) { return s->IsFailed() || s->CanLoad(); });
    });
    EXPECT_TRUE(ended);

    int refused = 0;
    for (CorvidWebStream* stream : streams)
    {
        if (stream->IsFailed())
        {
            EXPECT_EQ(stream->GetError(), "WWW: out of memory");
            ++refused;
        }
        ReleaseWebStream(stream);
    }
    EXPECT_GE(refused, 1);
    EXPECT_LE(budgetPeak, limit);
    // The slack is the decoder threads' first allocations and the allocator's own overhead.
    EXPECT_LT(heapPeak - heapBefore, limit + (6u << 20));
    EXPECT_EQ(WebMemoryBudget::GetInUse(), 0u);
}
