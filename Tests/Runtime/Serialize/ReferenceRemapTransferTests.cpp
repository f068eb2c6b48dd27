/*
 * Checks the transfer that walks a record and hands each object reference, with the meta flags in
 * force at that point, to a functor. Holder places references in a plain field, a vector, a nested
 * record and a set, while RecordingFunctor logs each call and returns a shifted ID. The first test
 * runs the walk with and without write-back, and the second drives the flag stack by hand.
 */
#include <gtest/gtest.h>
#include "TestRecords.h"

namespace
{
// Adds 1000 to every ID and records what it saw.
struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, int32_t>> seen;
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 1000;
    }
};

struct NestedReference
{
    TestReference value;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value", kMetaReferenceHalf); }
};

struct Holder
{
    TestReference plain;
    std::vector<TestReference> owned;
    NestedReference nested;
    std::set<TestReference> keys;
    std::string ignored = "text";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(plain, "plain");
        transfer.Transfer(owned, "owned", 0x10041);
        transfer.Transfer(nested, "nested", 0x800);
        transfer.Transfer(keys, "keys", kMetaCollectedReference);
        transfer.Transfer(ignored, "ignored", 0x2);
    }
};

}

TEST(ReferenceRemapTransfer, FunctorSeesEnclosingMetaFlagsAndWriteBackReplacesReferences)
{
    for (bool writeBack : {false, true})
    {
        Holder holder;
        holder.plain.instanceID = 2;
        holder.owned = {{4}, {6}};
        holder.nested.value.instanceID = 8;
        holder.keys = {{30}, {10}};
        RecordingFunctor functor;
        ReferenceRemapTransfer transfer(functor, kTransferLeaveOutLinks, writeBack);
        EXPECT_EQ(uint32_t(kTransferLeaveOutLinks), transfer.GetOptions());
        transfer.TransferRoot(holder, "Holder");

        // Flags of enclosing fields are ORed with the field's own: 8 is reached through nested
        // (0x800) and then value, which adds 0x1, giving 0x801. The set is walked in ID order, so
        // 10 comes before 30.
        const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 0}, {4, 0x10041}, {6, 0x10041}, {8, 0x801}, {10, 0x40}, {30, 0x40}};
        EXPECT_EQ(expected, functor.seen);
        EXPECT_EQ(0, transfer.GetMetaFlags());
        // The functor returns a shifted ID in both runs, but only write-back may store it: 2
        // becomes 1002 there and stays 2 otherwise.
        const int32_t offset = writeBack ? 1000 : 0;
        EXPECT_EQ(2 + offset, holder.plain.instanceID);
        EXPECT_EQ(6 + offset, holder.owned[1].instanceID);
        EXPECT_EQ(8 + offset, holder.nested.value.instanceID);
        // Set elements are const, so a changed ID has to end up under a new key, here 1010.
        EXPECT_EQ(1u, holder.keys.count({10 + offset}));
        EXPECT_EQ("text", holder.ignored);
    }
}

TEST(ReferenceRemapTransfer, MetaFlagStackOrsAndReturnsToZero)
{
    RecordingFunctor functor;
    ReferenceRemapTransfer transfer(functor, 0, false);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x1);
    EXPECT_EQ(0x41, transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    EXPECT_EQ(0x40, transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    // This is the third pop after two pushes; the flags must still read 0.
    transfer.PopMetaFlag();
    EXPECT_EQ(0, transfer.GetMetaFlags());
}
