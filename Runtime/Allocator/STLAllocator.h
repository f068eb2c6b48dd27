#pragma once
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"

// Standard-container allocator that carries a memory label; the container
// stores it (the label) as its first member. DefaultLabel is what a
// default-constructed allocator of the container type uses.
template<class T, MemoryLabel DefaultLabel = kMemSTLIndex>
class STLAllocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template<class U> struct rebind { typedef STLAllocator<U, DefaultLabel> other; };

    STLAllocator() : m_Label(DefaultLabel) {}
    explicit STLAllocator(MemoryLabel label) : m_Label(label) {}
    template<class U> STLAllocator(const STLAllocator<U, DefaultLabel>& other) : m_Label(other.GetLabel()) {}

    T* allocate(size_t count, const void* hint = nullptr)
    {
        return static_cast<T*>(LabeledAlloc(count * sizeof(T), 16, m_Label, 0, "./Runtime/Allocator/STLAllocator", 54));
    }
    void deallocate(T* ptr, size_t count)
    {
        if (ptr != nullptr)
            LabeledFree(ptr, m_Label);
    }
    size_t max_size() const { return size_t(-1) / sizeof(T); }

    MemoryLabel GetLabel() const { return m_Label; }
    bool operator==(const STLAllocator& other) const { return m_Label == other.m_Label; }
    bool operator!=(const STLAllocator& other) const { return m_Label != other.m_Label; }

private:
    MemoryLabel m_Label;
};
