/*
 * Checks how GUI controls get stable IDs from a list of hints. Each pass rewinds the position,
 * then every request searches forward from there for an entry with its hint, or gets a fresh ID.
 * Controls must therefore ask in the same order each pass to keep their IDs.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GUI/IDList.h"

namespace
{
const int kA = 101;
const int kB = 202;

// Without the rewind the search would start behind the old entries and hand out new IDs.
std::vector<int> Pass(IDList& list, const std::vector<int>& hints)
{
    ResetIDListPosition(list);
    std::vector<int> ids;
    for (int hint : hints)
        ids.push_back(CalculateNextFromHintList(list, hint));
    return ids;
}
}

TEST(IDList, ControlsKeepTheirIDsFromPassToPassAndNewOnesGetFreshOnes)
{
    IDList list;
    const std::vector<int> first = Pass(list, {kA, kB, kA});
    const int n = first[0];
    EXPECT_EQ(first, (std::vector<int>{n, n + 1, n + 2})) << "the second A is a control of its own";
    EXPECT_EQ(Pass(list, {kA, kB, kA}), first);

    // B finds entry 1, A then entry 2: the first A entry is not revisited in this pass.
    EXPECT_EQ(Pass(list, {kB, kA}), (std::vector<int>{n + 1, n + 2}));
    EXPECT_EQ(list.position, 3u);

    IDList other;
    EXPECT_NE(Pass(other, {kA})[0], n) << "two owners asking for one hint get different IDs";
}

TEST(IDList, SkippingToAnIDMovesOnlyForwardToAnExistingEntry)
{
    IDList list;
    const std::vector<int> ids = Pass(list, {kA, kB, kA});
    ResetIDListPosition(list);
    SkipToControlID(list, ids[2]);
    EXPECT_EQ(list.position, 2u) << "the entry itself is matched next";
    // The match also moves the position past entry 2, to 3.
    EXPECT_EQ(CalculateNextFromHintList(list, kA), ids[2]);

    SkipToControlID(list, ids[0]);
    EXPECT_EQ(list.position, 3u) << "an ID behind the position is not looked for";
    SkipToControlID(list, 999999);
    EXPECT_EQ(list.position, 3u);
}
