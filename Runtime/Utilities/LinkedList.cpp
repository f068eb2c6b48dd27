/*
 * Links and unlinks the elements of circular lists by changing pointers alone; nothing is
 * allocated or freed. Because a head is an element too, the ends need no special case.
 */
#include "Runtime/Utilities/LinkedList.h"

void ClearList(LinkedListElement& head)
{
    LinkedListElement* element = head.m_Next;
    while (element != &head)
    {
        // Read before the links are cleared, or the walk could not go on.
        LinkedListElement* next = element->m_Next;
        element->m_Prev = nullptr;
        element->m_Next = nullptr;
        element = next;
    }
    head.MakeEmptyHead();
}

void InsertListNode(LinkedListElement& position, LinkedListElement& element)
{
    UnlinkListNode(element);
    element.m_Prev = position.m_Prev;
    element.m_Next = &position;
    position.m_Prev->m_Next = &element;
    position.m_Prev = &element;
}

void InsertListNodeChecked(LinkedListElement& position, LinkedListElement& element)
{
    if (&position != &element)
        InsertListNode(position, element);
}

void SpliceListBefore(LinkedListElement& position, LinkedListElement& otherHead)
{
    // Without this an empty list's own head would be linked in.
    if (otherHead.m_Next == &otherHead)
        return;
    LinkedListElement* first = otherHead.m_Next;
    LinkedListElement* last = otherHead.m_Prev;
    first->m_Prev = position.m_Prev;
    position.m_Prev->m_Next = first;
    last->m_Next = &position;
    position.m_Prev = last;
    otherHead.MakeEmptyHead();
}

int CountListNodes(const LinkedListElement& head)
{
    int count = 0;
    for (const LinkedListElement* element = head.m_Next; element != &head; element = element->m_Next)
        ++count;
    return count;
}

void SwapLists(LinkedListElement& a, LinkedListElement& b)
{
    // With 1, 2 in a and 3 in b, temp takes 1, 2, then a takes 3 and b takes 1, 2. temp ends
    // empty, so no node points at it afterwards.
    LinkedListElement temp;
    temp.MakeEmptyHead();
    SpliceListBefore(temp, a);
    SpliceListBefore(a, b);
    SpliceListBefore(b, temp);
}
