/*
 * Pins down the bit layout of network view IDs and the arithmetic that maps an allocated ID to the
 * owner of its batch. The ID tests write and read streams at the edges of the 16-bit and 32-bit
 * forms and check that a failed read leaves the zero ID. The allocator tests follow batches from
 * assignment on a server, or receipt on a client, to the owner lookup, including the limits of the
 * ID space.
 */
#include "Kits/Networking/NetBitStream.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/ViewIDBatchAllocator.h"

#include <gtest/gtest.h>

namespace
{
    NetworkViewID Scene(uint32_t number, uint32_t prefix)
    {
        NetworkViewID id = NetworkViewID::Scene(number);
        id.SetLevelPrefix(prefix);
        return id;
    }

    // Reads back from a stream of exactly the written bits.
    bool RoundTrip(const NetBitStream& written, NetworkViewID& read)
    {
        NetBitStream stream(written.GetData(), written.GetNumberOfBytesUsed(), false);
        NetBitStream exact;
        // Copies just the bits written, so a reader that leans on the padding of the last byte
        // runs out of data.
        exact.WriteBitsFrom(stream.GetData(), written.GetNumberOfBitsUsed());
        return ReadViewID(read, exact);
    }
}

TEST(NetworkViewID, CompactFormPicksItsWidthAndReadsBack)
{
    struct Case
    {
        NetworkViewID id;
        uint32_t bits;
        const char* text;
    };
    // The 16-bit form has 14 bits for the value: a scene number up to 1023 with a prefix up to 15,
    // or an allocated ID up to 16383. The 32-bit form has 29: 14 for the scene number and 15 for
    // the prefix, or an allocated ID up to 2^29 - 1. Anything larger writes no bits at all.
    const Case cases[] = {
        {Scene(1023, 15), 16, "SceneID: 1023 Level Prefix: 15"},
        {Scene(1024, 0), 32, "SceneID: 1024 Level Prefix: 0"},
        {Scene(5, 16), 32, "SceneID: 5 Level Prefix: 16"},
        {Scene(16383, 32767), 32, "SceneID: 16383 Level Prefix: 32767"},
        {Scene(16384, 0), 0, "SceneID: 16384 Level Prefix: 0"},
        {Scene(1, 32768), 0, "SceneID: 1 Level Prefix: 32768"},
        {NetworkViewID::Allocated(0), 16, "AllocatedID: 0"},
        {NetworkViewID::Allocated(16383), 16, "AllocatedID: 16383"},
        {NetworkViewID::Allocated(16384), 32, "AllocatedID: 16384"},
        {NetworkViewID::Allocated(536870911), 32, "AllocatedID: 536870911"},
        {NetworkViewID::Allocated(536870912), 0, "AllocatedID: 536870912"},
    };
    for (const Case& c : cases)
    {
        NetBitStream stream;
        WriteViewID(c.id, stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.text;
        EXPECT_EQ(ViewIDToText(c.id), c.text);
        if (c.bits == 0)
            continue;
        NetworkViewID read;
        ASSERT_TRUE(RoundTrip(stream, read)) << c.text;
        EXPECT_EQ(read, c.id) << c.text;
    }
}

TEST(NetworkViewID, ShortStreamsAndTheWidestFormFailWithTheZeroID)
{
    NetBitStream written;
    WriteViewID(Scene(3, 2), written);
    NetBitStream fifteen;
    fifteen.WriteBitsFrom(written.GetData(), 15);
    // Starts out nonzero, so the check below proves that the failed read cleared it.
    NetworkViewID read = Scene(9, 9);
    EXPECT_FALSE(ReadViewID(read, fifteen));
    EXPECT_EQ(read, NetworkViewID());

    // The long form announced in 16 bits but without the 30 it needs.
    NetBitStream longShort;
    // The leading bits 1, 0 select the 32-bit form, and just 14 of its 30 further bits are there.
    longShort.WriteBitsMSB(0xA000, 16);
    EXPECT_FALSE(ReadViewID(read, longShort));

    // 1, 1 and 62 more bits: the 64-bit form, which nothing writes, is refused.
    NetBitStream widest;
    widest.WriteBitsMSB(3, 2);
    widest.WriteBitsMSB(~0ull, 62);
    read = Scene(9, 9);
    EXPECT_FALSE(ReadViewID(read, widest));
    EXPECT_EQ(read, NetworkViewID());
}

TEST(NetworkViewID, EqualityTakesAllThreeFields)
{
    EXPECT_EQ(Scene(4, 1), Scene(4, 1));
    EXPECT_NE(Scene(4, 1), Scene(4, 2));
    // Same number and prefix; only the kind of ID differs.
    EXPECT_NE(Scene(4, 0), NetworkViewID::Allocated(4));
    EXPECT_NE(NetworkViewID::Allocated(4), NetworkViewID::Allocated(5));
}

TEST(ViewIDBatchAllocator, OwnersOnServerAndClient)
{
    ViewIDBatchAllocator server;
    EXPECT_EQ(server.GetBatchSize(), 50u);
    EXPECT_EQ(server.GetMinimumAvailable(), 100u);
    EXPECT_EQ(server.AssignBatchTo(3), 0);
    EXPECT_EQ(server.AssignBatchTo(4), 1);
    // With 50 IDs in a batch, 75 falls in batch 1 (50 to 99), 49 is the last of batch 0, and 120
    // falls in batch 2, which nobody was given.
    EXPECT_EQ(server.FindBatchOwner(NetworkViewID::Allocated(75)), 4);
    EXPECT_EQ(server.FindBatchOwner(NetworkViewID::Allocated(49)), 3);
    EXPECT_EQ(server.FindBatchOwner(NetworkViewID::Allocated(120)), -1);
    EXPECT_EQ(server.FindBatchOwner(Scene(120, 3)), 0) << "scene IDs are the server's";

    ViewIDBatchAllocator client;
    client.Reset(50, 100, 0, 7);
    EXPECT_TRUE(client.AddReceivedBatch(2));
    EXPECT_EQ(client.FindBatchOwner(NetworkViewID::Allocated(110)), 7);
    // A client knows just its own batches: an ID outside them counts as the server's (0), but once
    // it holds no batch at all the answer is -1, as the end of this test shows.
    EXPECT_EQ(client.FindBatchOwner(NetworkViewID::Allocated(10)), 0);
    EXPECT_EQ(client.FindBatchOwner(Scene(110, 0)), 0);
    ASSERT_EQ(client.GetAvailableRanges().size(), 1u);
    // Batch 2 starts at 2 * 50 and adds the free range 100 to 149.
    EXPECT_EQ(client.GetAvailableRanges()[0].first, 100u);
    EXPECT_EQ(client.GetAvailableRanges()[0].count, 50u);

    client.Reset(50, 100, 0, 7);
    EXPECT_TRUE(client.GetAvailableRanges().empty());
    EXPECT_EQ(client.FindBatchOwner(NetworkViewID::Allocated(110)), -1) << "reset empties the batches";
}

TEST(ViewIDBatchAllocator, EmptyBatchesOwnNothingAndBatchesStayInsideTheIDSpace)
{
    ViewIDBatchAllocator empty;
    // A batch size of zero must neither be divided by in the lookup nor give player 2 any ID.
    empty.Reset(0, 100, 0, -1);
    empty.AssignBatchTo(2);
    EXPECT_EQ(empty.FindBatchOwner(NetworkViewID::Allocated(5)), -1);
    EXPECT_EQ(empty.FindBatchOwner(Scene(5, 0)), 0);

    // 2^29 IDs: with batch size 2^28 there are exactly two batches.
    ViewIDBatchAllocator server;
    server.Reset(1u << 28, 100, 0, -1);
    EXPECT_EQ(server.AssignBatchTo(1), 0);
    EXPECT_EQ(server.AssignBatchTo(1), 1);
    EXPECT_EQ(server.AssignBatchTo(1), -1);
    EXPECT_EQ(server.FindBatchOwner(NetworkViewID::Allocated(0x1FFFFFFF)), 1);

    ViewIDBatchAllocator client;
    client.Reset(100000, 100, 0, 1);
    // Batch 5367 ends at 536,799,999, below the highest ID 536,870,911; the next batch would cross
    // it.
    EXPECT_TRUE(client.AddReceivedBatch(5367));
    EXPECT_FALSE(client.AddReceivedBatch(5368)) << "IDs up to 536,899,999 pass 0x1FFFFFFF";
    // In 32-bit arithmetic the end of this batch, 2^32 * 100000, would wrap to 0 and look in
    // range.
    EXPECT_FALSE(client.AddReceivedBatch(0xFFFFFFFF));
    EXPECT_EQ(client.GetAvailableRanges().size(), 1u);
}
