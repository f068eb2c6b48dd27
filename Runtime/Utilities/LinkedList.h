#pragma once

// Intrusive doubly linked list link. Owners embed it (directly, through
// ListNode, or by deriving) so that joining and leaving a list never allocates.
// A list is a head element of the same type: an empty head points to itself
// both ways; an element in no list has both links null.
class LinkedListElement
{
public:
    LinkedListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    LinkedListElement(const LinkedListElement&) = delete;
    LinkedListElement& operator=(const LinkedListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    LinkedListElement* GetPrev() const { return m_Prev; }
    LinkedListElement* GetNext() const { return m_Next; }

    // Makes this element an empty list head.
    void MakeEmptyHead()
    {
        m_Prev = this;
        m_Next = this;
    }

    LinkedListElement* m_Prev;
    LinkedListElement* m_Next;
};

// Detaches every element (their links become null), then empties the head.
void ClearList(LinkedListElement& head);
// Nothing when the element is in no list.
inline void UnlinkListNode(LinkedListElement& element)
{
    if (!element.IsInList())
        return;
    element.m_Prev->m_Next = element.m_Next;
    element.m_Next->m_Prev = element.m_Prev;
    element.m_Prev = nullptr;
    element.m_Next = nullptr;
}
// Inserts the element just before position (before a head: appends),
// unlinking it first from wherever it is. Position and element must differ.
void InsertListNode(LinkedListElement& position, LinkedListElement& element);
// The same, but nothing happens when position is the element itself.
void InsertListNodeChecked(LinkedListElement& position, LinkedListElement& element);
// Moves all elements of the other list, in order, to just before position.
void SpliceListBefore(LinkedListElement& position, LinkedListElement& otherHead);
int CountListNodes(const LinkedListElement& head);
// Exchanges the contents; an empty side stays linked to its own head.
void SwapLists(LinkedListElement& a, LinkedListElement& b);

// A link that knows its owner; leaves its list when destroyed.
template<class T>
class ListNode : public LinkedListElement
{
public:
    explicit ListNode(T* owner = nullptr) : m_Owner(owner) {}
    ~ListNode() { UnlinkListNode(*this); }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    ListNode* GetNextNode() const { return static_cast<ListNode*>(m_Next); }

private:
    T* m_Owner;
};

// A list head of ListNode<T> elements; detaches them all when destroyed.
template<class T>
class List : public LinkedListElement
{
public:
    typedef ListNode<T> Node;

    List() { MakeEmptyHead(); }
    ~List() { ClearList(*this); }

    bool IsEmpty() const { return m_Next == this; }
    Node* First() const { return IsEmpty() ? nullptr : static_cast<Node*>(m_Next); }
    void PushBack(Node& node) { InsertListNode(*this, node); }
    int Count() const { return CountListNodes(*this); }

    class Iterator
    {
    public:
        explicit Iterator(LinkedListElement* element) : m_Element(element) {}
        T* operator*() const { return static_cast<Node*>(m_Element)->GetOwner(); }
        Iterator& operator++()
        {
            m_Element = m_Element->m_Next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Element != other.m_Element; }

    private:
        LinkedListElement* m_Element;
    };
    // Plain walks only: the current node must stay in this list while iterating.
    Iterator begin() const { return Iterator(m_Next); }
    Iterator end() const { return Iterator(const_cast<List*>(this)); }
};

// Walks a list that may change while it is walked: the nodes move to a private head and
// go back to the list one by one as they are visited, so a node that leaves the list
// during the walk is skipped and one that joins is not visited. Nodes not reached when
// the walk ends early go back to the end of the list.
template<class T>
class SafeListWalk
{
public:
    explicit SafeListWalk(List<T>& list) : m_List(list)
    {
        m_Pending.MakeEmptyHead();
        SpliceListBefore(m_Pending, list);
    }
    ~SafeListWalk()
    {
        SpliceListBefore(m_List, m_Pending);
    }
    SafeListWalk(const SafeListWalk&) = delete;
    SafeListWalk& operator=(const SafeListWalk&) = delete;

    // The next node's owner, or null at the end.
    T* Next()
    {
        if (m_Pending.m_Next == &m_Pending)
            return nullptr;
        typename List<T>::Node* node = static_cast<typename List<T>::Node*>(m_Pending.m_Next);
        m_List.PushBack(*node);
        return node->GetOwner();
    }

private:
    List<T>& m_List;
    LinkedListElement m_Pending;
};
