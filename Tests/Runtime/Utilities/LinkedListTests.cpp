/*
 * Exercises an intrusive circular list: each Item embeds the node that links it, and the list
 * object is itself the head of the ring. Tests push nodes, apply an operation, then compare the
 * order through Values and mostly check the links through ExpectWellFormed. Items live on the
 * stack beside the lists, so a list owns nothing.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Utilities/LinkedList.h"

namespace
{
struct Item
{
    // The node gets a pointer back to its owner, which is how iterating a List<Item> can yield
    // Item*.
    explicit Item(int v) : value(v), node(this) {}
    int value;
    ListNode<Item> node;
};

std::vector<int> Values(const List<Item>& list)
{
    std::vector<int> values;
    for (Item* item : list)
        values.push_back(item->value);
    return values;
}

// Walks both directions so a broken back link shows up too.
void ExpectWellFormed(const LinkedListElement& head)
{
    const LinkedListElement* element = &head;
    // The body runs before the condition, so an empty list is checked too: its head must link to
    // itself.
    do
    {
        ASSERT_NE(element->m_Next, nullptr);
        EXPECT_EQ(element->m_Next->m_Prev, element);
        element = element->m_Next;
    } while (element != &head);
}
}

TEST(LinkedListTests, UnlinkTwiceIsHarmlessAndClearsLinks)
{
    List<Item> list;
    Item a(1), b(2), c(3);
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);

    // The first call sets the links to null, and the second must recognise that state instead of
    // following them.
    UnlinkListNode(b.node);
    UnlinkListNode(b.node);
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(b.node.m_Next, nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    ExpectWellFormed(list);
}

TEST(LinkedListTests, InsertMovesElementOutOfItsOldList)
{
    List<Item> first, second;
    Item a(1), b(2), c(3);
    first.PushBack(a.node);
    first.PushBack(b.node);
    second.PushBack(c.node);

    InsertListNode(c.node, a.node); // before c in the other list
    EXPECT_EQ(Values(first), (std::vector<int>{2}));
    EXPECT_EQ(Values(second), (std::vector<int>{1, 3}));
    ExpectWellFormed(first);
    ExpectWellFormed(second);
}

TEST(LinkedListTests, InsertCheckedWithItselfLeavesListUnchanged)
{
    List<Item> list;
    Item a(1), b(2);
    list.PushBack(a.node);
    list.PushBack(b.node);
    InsertListNodeChecked(a.node, a.node);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
    ExpectWellFormed(list);
}

TEST(LinkedListTests, SpliceMovesAllInOrderAndEmptiesOther)
{
    List<Item> target, other;
    Item a(1), b(2), c(3), d(4);
    target.PushBack(a.node);
    target.PushBack(d.node);
    other.PushBack(b.node);
    other.PushBack(c.node);

    SpliceListBefore(d.node, other);
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(other.IsEmpty());
    ExpectWellFormed(target);
    ExpectWellFormed(other);

    SpliceListBefore(target, other); // empty source: nothing moves
    EXPECT_EQ(CountListNodes(target), 4);
}

TEST(LinkedListTests, SwapWithEmptyListKeepsBothSelfConsistent)
{
    List<Item> empty, full;
    Item a(1), b(2), c(3);
    full.PushBack(a.node);
    full.PushBack(b.node);
    full.PushBack(c.node);

    // The first and last nodes point at the address of their head, so a swap has to redirect them
    // as well, and the head left without nodes must point at itself rather than at the other list.
    SwapLists(empty, full);
    EXPECT_EQ(Values(empty), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(full.IsEmpty());
    EXPECT_EQ(full.m_Next, &full);
    EXPECT_EQ(full.m_Prev, &full);
    ExpectWellFormed(empty);
}

TEST(LinkedListTests, ClearDetachesEveryElement)
{
    List<Item> list;
    Item a(1), b(2);
    list.PushBack(a.node);
    list.PushBack(b.node);
    ClearList(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(a.node.m_Next, nullptr);
}

TEST(LinkedListTests, DestroyedNodeLeavesItsList)
{
    List<Item> list;
    Item a(1);
    {
        // b dies at the closing brace while still linked; its node has to leave the list on
        // destruction, or list would point into dead stack memory.
        Item b(2);
        list.PushBack(b.node);
        list.PushBack(a.node);
    }
    EXPECT_EQ(Values(list), (std::vector<int>{1}));
    ExpectWellFormed(list);
}

TEST(LinkedListTests, SafeWalkSkipsNodesThatLeaveAndNeverVisitNodesThatJoin)
{
    List<Item> list;
    Item a(1), b(2), c(3), d(4), late(5);
    for (Item* item : {&a, &b, &c, &d})
        list.PushBack(item->node);
    std::vector<int> visited;
    {
        // Nodes still to be visited are out of list during the walk and return one by one. While a
        // is visited, list holds 1 alone, so late lands right after it, giving 1, 5; then 2 and 4
        // return, and 3 is gone.
        SafeListWalk<Item> walk(list);
        while (Item* item = walk.Next())
        {
            visited.push_back(item->value);
            if (item == &a)
            {
                UnlinkListNode(c.node);
                list.PushBack(late.node);
            }
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 5, 2, 4}));
    ExpectWellFormed(list);

    {
        SafeListWalk<Item> walk(list);
        walk.Next();
    }
    EXPECT_EQ(Values(list), (std::vector<int>{1, 5, 2, 4})) << "a walk ended early gives back the nodes it did not reach";
    ExpectWellFormed(list);
}
