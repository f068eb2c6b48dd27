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
void UnlinkListNode(LinkedListElement& element);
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
