/*
 * Checks the growth, ownership and memory accounting of dynamic_array. Storage is watched from
 * outside by comparing the byte count of the label's allocator before and after, so a leak or a
 * wrong label shows as a difference. An array may start on memory it does not own and moves to its
 * own storage when it has to grow.
 */
#include <gtest/gtest.h>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Bytes live under a label, counted by the allocator the label routes to.
size_t BytesUnder(MemoryLabel label)
{
    return GetMemoryManagerInstance().AllocatorForLabel(label)->GetAllocatedBytes();
}
}

TEST(DynamicArrayTest, ExternalMemoryIsCopiedOnGrowthAndNeverFreed)
{
    // Taken as a baseline because other objects may already hold memory under this label.
    size_t before = BytesUnder(kMemBaseObject);
    int external[4] = { 1, 2, 3, 4 };
    {
        dynamic_array<int> array(external, 4, kMemBaseObject);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(4u, array.capacity());
        array[0] = 10;
        EXPECT_EQ(10, external[0]) << "writes go to the external memory";

        // All four external slots are in use, so this push must allocate. Capacity doubles from 4
        // to 8, the values are copied, including the 10 written above, and the array owns its
        // storage from here on.
        array.push_back(5);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(external, array.data());
        EXPECT_EQ(8u, array.capacity());
        EXPECT_EQ(8 * sizeof(int), BytesUnder(kMemBaseObject) - before);
        const int expected[] = { 10, 2, 3, 4, 5 };
        ASSERT_EQ(5u, array.size());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(expected[i], array[i]);
    }
    EXPECT_EQ(before, BytesUnder(kMemBaseObject));

    // Destroyed without growing: the external memory is left alone (a free of
    // stack memory would abort the sanitizer build).
    {
        dynamic_array<int> array(external, 4, kMemBaseObject);
        // Clearing lets go of the external pointer as well as the size, so data() is null while
        // the four integers stay as they were.
        array.clear();
        EXPECT_EQ(nullptr, array.data());
    }
    EXPECT_EQ(3, external[2]);
}

TEST(DynamicArrayTest, ResizeReservesByTheDoublingRule)
{
    struct Case { size_t capacity; size_t newSize; bool doubleOnGrow; size_t expected; };
    // With doubling, the new capacity is the larger of twice the old one and the size asked for: 5
    // to 6 gives 10, but 5 to 11 gives 11. Without doubling, 6 gives exactly 6. A size that fits,
    // such as 3 in 5, leaves the capacity alone, and from 0 the doubled value is still 0, so the
    // size wins.
    const Case cases[] = {
        { 5, 6, true, 10 },
        { 5, 11, true, 11 },
        { 5, 10, true, 10 },
        { 5, 6, false, 6 },
        { 5, 3, true, 5 },
        { 0, 1, true, 1 },
    };
    for (const Case& c : cases)
    {
        dynamic_array<int> array;
        array.reserve(c.capacity);
        array.resize_uninitialized(c.newSize, c.doubleOnGrow);
        EXPECT_EQ(c.newSize, array.size());
        EXPECT_EQ(c.expected, array.capacity()) << c.capacity << " -> " << c.newSize;
    }
}

TEST(DynamicArrayTest, PushBackDoublesAndKeepsAnAliasedValue)
{
    dynamic_array<int> array;
    size_t capacities[5];
    for (int i = 0; i < 5; ++i)
    {
        array.push_back(i);
        capacities[i] = array.capacity();
    }
    const size_t expected[] = { 1, 2, 4, 4, 8 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], capacities[i]);

    // Capacity is already 8, so this fills the storage without moving it and forces the next push
    // to grow. The three added elements hold no defined value, and the test does not check them.
    array.resize_uninitialized(8);
    array[0] = 42;
    array.push_back(array[0]); // grows while the value lives in the old storage
    EXPECT_EQ(42, array.back());
}

TEST(DynamicArrayTest, StorageIsAccountedToItsLabel)
{
    size_t before = BytesUnder(kMemBaseObject);
    dynamic_array<double> array(kMemBaseObject);
    // Growing from an empty array reserves exactly 100 elements, so the byte count can be compared
    // without slack.
    array.resize_initialized(100, 1.5);
    EXPECT_EQ(100 * sizeof(double), BytesUnder(kMemBaseObject) - before);

    // The copy takes over the label and allocates its own 100 elements, which brings the total to
    // 200.
    dynamic_array<double> copy(array);
    EXPECT_EQ(kMemBaseObject, copy.get_label());
    EXPECT_EQ(1.5, copy[99]);
    EXPECT_EQ(200 * sizeof(double), BytesUnder(kMemBaseObject) - before);

    const double values[] = { 1, 2, 3 };
    // The assignment gives 1 2 3, inserting 1 2 before index 1 gives 1 1 2 2 3, and erasing the
    // first leaves 1 2 2 3.
    copy.assign(values, values + 3);
    copy.insert(copy.begin() + 1, values, values + 2);
    copy.erase(copy.begin());
    const double expected[] = { 1, 2, 2, 3 };
    ASSERT_EQ(4u, copy.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], copy[i]);

    // Unlike clear() on a std::vector, this gives the storage back, so capacity drops to 0 and the
    // label returns to its baseline.
    array.clear();
    copy.clear();
    EXPECT_EQ(0u, array.capacity());
    EXPECT_EQ(before, BytesUnder(kMemBaseObject));
}
