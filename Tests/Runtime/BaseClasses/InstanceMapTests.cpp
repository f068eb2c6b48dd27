#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/InstanceMap.h"

namespace
{
Object* Fake(uintptr_t n)
{
    return reinterpret_cast<Object*>(n * 16);
}

// Each fake object's class, so an entry's class can be checked against its object.
ClassID ClassOf(Object* object)
{
    return ClassID(reinterpret_cast<uintptr_t>(object) / 16 % 7);
}

void ExpectSameContents(const InstanceMap& map, const std::map<InstanceID, Object*>& reference)
{
    std::map<InstanceID, Object*> visited;
    map.ForEach([&](InstanceID id, Object* object) { EXPECT_TRUE(visited.emplace(id, object).second) << id; });
    EXPECT_EQ(reference, visited);
    map.ForEachWithClass([&](InstanceID id, ClassID classID, Object* object) { EXPECT_EQ(ClassOf(object), classID) << id; });
    EXPECT_EQ(reference.size(), map.GetCount());
}
}

// Random inserts, replacements and erases of run-time and file IDs, checked
// against a reference map, through growth and through rebuilds that clear
// deleted entries.
TEST(InstanceMapTest, AgreesWithAReferenceMapThroughGrowthAndErases)
{
    InstanceMap map(8);
    std::map<InstanceID, Object*> reference;
    std::minstd_rand random(3);
    for (int step = 0; step < 200000; ++step)
    {
        // Mostly a narrow window of IDs so that erased buckets get reused.
        InstanceID id = InstanceID((random() % 3000) * 2) * (random() % 2 ? 1 : -1) - 12 * (step % 7 == 0);
        if (id == 0 || id == InstanceMap::kDeletedKey)
            continue;
        if (random() % 3 == 0)
        {
            map.Erase(id);
            reference.erase(id);
        }
        else
        {
            Object* object = Fake(random() % 1000 + 1);
            ASSERT_TRUE(map.Set(id, object, ClassOf(object)));
            reference[id] = object;
        }
        if (step % 997 == 0)
        {
            for (InstanceID probe = -6100; probe <= 6100; probe += 2)
            {
                auto found = reference.find(probe);
                ASSERT_EQ(found != reference.end() ? found->second : nullptr, map.Find(probe)) << probe;
            }
        }
    }
    ExpectSameContents(map, reference);
    EXPECT_LE(map.GetCount() * 2, map.GetBucketCount());
}

TEST(InstanceMapTest, ReservedKeysAreNeverEntriesAndFindNothing)
{
    InstanceMap map(4);
    EXPECT_FALSE(map.Set(InstanceMap::kEmptyKey, Fake(1), kClassIDObject));
    EXPECT_FALSE(map.Set(InstanceMap::kDeletedKey, Fake(1), kClassIDObject));
    ASSERT_TRUE(map.Set(-12, Fake(2), kClassIDObject));
    map.Erase(-12);
    // The erase left a deleted bucket behind: neither reserved key finds or erases it.
    map.Erase(InstanceMap::kDeletedKey);
    EXPECT_EQ(nullptr, map.Find(InstanceMap::kDeletedKey));
    EXPECT_EQ(nullptr, map.Find(InstanceMap::kEmptyKey));
    EXPECT_EQ(nullptr, map.Find(-12));
    EXPECT_EQ(0u, map.GetCount());
    ExpectSameContents(map, {});
}

// A level reload: a dense run of file IDs and a dense run of run-time IDs
// whose buckets would overlap, all destroyed and made again under the same
// IDs, twice. Every entry stays findable and destroyed ones find nothing.
TEST(InstanceMapTest, DenseRunsSurviveMassDestructionAndReinsertion)
{
    const int kCount = 50000;
    InstanceMap map;
    std::vector<InstanceID> ids;
    for (int i = 0; i < kCount; ++i)
    {
        ids.push_back(2 + 2 * i);
        ids.push_back(-12 - 2 * (i + (1 << 17)));
    }
    for (int round = 0; round < 2; ++round)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_TRUE(map.Set(ids[i], Fake(i + 1), ClassOf(Fake(i + 1))));
        ASSERT_EQ(map.GetCount(), ids.size());
        for (size_t i = 0; i < ids.size(); i += 2)
            map.Erase(ids[i]);
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(map.Find(ids[i]), i % 2 == 0 ? nullptr : Fake(i + 1)) << ids[i];
        for (size_t i = 1; i < ids.size(); i += 2)
            map.Erase(ids[i]);
        ASSERT_EQ(map.GetCount(), 0u);
    }
}

// A bulk insert after a mass destruction: the reserve clears the deleted
// entries once, in the table already there, and the inserts that follow
// neither grow nor rebuild it.
TEST(InstanceMapTest, ReserveMakesRoomOnceForABulkInsert)
{
    const int kCount = 40000;
    InstanceMap map;
    std::map<InstanceID, Object*> reference;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(map.Set(2 + 2 * i, Fake(i + 1), ClassOf(Fake(i + 1))));
    for (int i = 0; i < kCount; ++i)
    {
        if (i % 100 != 0)
            map.Erase(2 + 2 * i);
        else
            reference[2 + 2 * i] = Fake(i + 1);
    }
    const size_t buckets = map.GetBucketCount();

    ASSERT_TRUE(map.Reserve(kCount));
    EXPECT_EQ(buckets, map.GetBucketCount());
    ExpectSameContents(map, reference);
    for (int i = 0; i < kCount; ++i)
    {
        const InstanceID id = 1000000 + 2 * i;
        ASSERT_TRUE(map.Set(id, Fake(i + 7), ClassOf(Fake(i + 7))));
        reference[id] = Fake(i + 7);
        ASSERT_EQ(buckets, map.GetBucketCount()) << i;
    }
    ExpectSameContents(map, reference);

    // More than the table holds at half load: it grows, keeping every entry.
    ASSERT_TRUE(map.Reserve(buckets));
    EXPECT_GT(map.GetBucketCount(), buckets * 2);
    ExpectSameContents(map, reference);
}
