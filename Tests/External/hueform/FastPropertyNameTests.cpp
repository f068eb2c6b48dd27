/*
 * Tests the process-wide registry that turns property names into integer indices and back. Plain
 * names draw on one running count, while built-in names carry their kind in the top two bits and a
 * table position below, so they take nothing from that count. Plain indices are compared with each
 * other and not with fixed numbers, because their values depend on what was registered earlier in
 * the process.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "External/hueform/FastPropertyName.h"

namespace
{
// The registry is process-wide: each test uses names of its own.
FastPropertyName Named(const std::string& name)
{
    return FastPropertyName(name.c_str());
}

TEST(FastPropertyName, PlainNamesCountOnWhateverBuiltinsComeBetween)
{
    FastPropertyName first = Named("_FirstOfThree");
    FastPropertyName vector = Named("_Time");
    FastPropertyName second = Named("_SecondOfThree");
    FastPropertyName matrix = Named("_World2Shadow1");
    FastPropertyName texture = Named("white");
    FastPropertyName third = Named("_ThirdOfThree");

    // Three built-in names were registered in between, yet the plain indices stay consecutive: n,
    // n + 1, n + 2.
    EXPECT_EQ(first.index + 1, second.index);
    EXPECT_EQ(second.index + 1, third.index);
    EXPECT_FALSE(first.IsBuiltin());

    // The top bits are 01 for vectors, 10 for matrices and 11 for textures, so _Time is vector 48.
    // As int32_t the matrix and texture indices are negative.
    EXPECT_EQ(int32_t(0x40000000u | 48u), vector.index);
    EXPECT_EQ(int32_t(0x80000000u | 3u), matrix.index);
    EXPECT_EQ(int32_t(0xC0000000u | 0u), texture.index);
    EXPECT_TRUE(vector.IsBuiltinVector());
    EXPECT_TRUE(matrix.IsBuiltinMatrix());
    EXPECT_TRUE(texture.IsBuiltinTexture());
}

TEST(FastPropertyName, SameNameTwiceKeepsItsIndexAndTheCount)
{
    FastPropertyName a = Named("_RegisteredTwice");
    FastPropertyName again = Named("_RegisteredTwice");
    FastPropertyName next = Named("_RegisteredAfterTwice");
    EXPECT_EQ(a.index, again.index);
    EXPECT_EQ(a.index + 1, next.index);
    // A built-in name registered again takes the stored index as well.
    EXPECT_EQ(Named("glstate_light0_position").index, Named("glstate_light0_position").index);
}

TEST(FastPropertyName, NamesDifferingInCaseAreTwoProperties)
{
    FastPropertyName lower = Named("_casedname");
    FastPropertyName upper = Named("_CasedName");
    EXPECT_NE(lower.index, upper.index);
    EXPECT_STREQ("_casedname", lower.GetName());
    EXPECT_STREQ("_CasedName", upper.GetName());
}

TEST(FastPropertyName, NamesOfIndices)
{
    FastPropertyName noninit;
    EXPECT_STREQ("<noninit>", noninit.GetName());

    FastPropertyName unissued;
    // The top two bits are clear, so this counts as a plain index, far above those the tests have
    // registered.
    unissued.index = 0x3FFFFFF0;
    EXPECT_STREQ("<noninit>", unissued.GetName());

    // Built-in indices give the table's own name, not the alias registered.
    EXPECT_STREQ("corvid_LightPosition2", Named("glstate_light2_position").GetName());
    EXPECT_STREQ("_World2Shadow", Named("corvid_World2Shadow0").GetName());
    EXPECT_STREQ("corvid_Lightmap", Named("corvid_Lightmap").GetName());
    EXPECT_STREQ("_APlainNameReadBack", Named("_APlainNameReadBack").GetName());
}

TEST(FastPropertyName, ConcurrentRegistrationNeitherLosesNorDuplicatesNames)
{
    const int kPerThread = 10000;
    std::vector<int32_t> indices[2];
    std::atomic<int> ready{0};
    // Each thread appends to its own vector, so the vectors need no lock and the contention falls
    // on the registry.
    auto work = [&](int thread) {
        ready.fetch_add(1);
        // Spinning until both threads have arrived makes the loops start nearly together, so that
        // the registrations overlap.
        while (ready.load() < 2)
        {
        }
        for (int i = 0; i < kPerThread; ++i)
            indices[thread].push_back(Named("_Concurrent" + std::to_string(thread) + "_" + std::to_string(i)).index);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();

    std::set<int32_t> distinct;
    for (int thread = 0; thread < 2; ++thread)
        for (int i = 0; i < kPerThread; ++i)
        {
            const std::string name = "_Concurrent" + std::to_string(thread) + "_" + std::to_string(i);
            // Asking again must return the index stored earlier; a lost name would be given a new
            // one.
            ASSERT_EQ(indices[thread][i], Named(name).index) << name;
            // The reverse lookup walks the registry, so only a sample is read back.
            if (i % 1000 == 0)
            {
                FastPropertyName registered;
                registered.index = indices[thread][i];
                ASSERT_STREQ(name.c_str(), registered.GetName());
            }
            distinct.insert(indices[thread][i]);
        }
    // If two names had been given one index, the set would hold fewer than 20000 entries.
    EXPECT_EQ(size_t(2 * kPerThread), distinct.size());
}
}

// Drawing code keeps names in statics across shader runtime restarts.
TEST(FastPropertyName, ANameKeepsItsIndexAcrossACleanup)
{
    const FastPropertyName kept("_KeptAcrossCleanup");
    // Both directions have to survive this call, from name to index and from index to name.
    CleanupFastPropertyNames();
    EXPECT_EQ(kept.index, FastPropertyName("_KeptAcrossCleanup").index);
    EXPECT_STREQ("_KeptAcrossCleanup", kept.GetName());
}
