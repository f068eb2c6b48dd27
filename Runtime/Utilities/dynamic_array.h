#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

// The engine's growable array of plain elements, accounted to a memory label.
// Elements are moved bytewise and new ones are not initialised. An array given
// external memory never frees or resizes it: its first growth copies into
// storage of its own.
template<class T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable<T>::value, "dynamic_array moves its elements bytewise");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArrayIndex) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_t size, const T& value, MemoryLabel label = kMemDynamicArrayIndex) : dynamic_array(label) { resize_initialized(size, value); }
    // Over memory the caller keeps; the array holds size elements of it.
    dynamic_array(T* external, size_t size, MemoryLabel label) : m_Data(external), m_Label(label), m_Size(uint32_t(size)), m_Capacity(uint32_t(size) | kNotOwned) {}
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : dynamic_array(other.m_Label) { swap(other); }
    ~dynamic_array() { FreeStorage(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        swap(other);
        return *this;
    }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & kCapacityMask; }
    bool owns_data() const { return (m_Capacity & kNotOwned) == 0; }
    MemoryLabel get_label() const { return m_Label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    void reserve(size_t count)
    {
        if (capacity() >= count)
            return;
        if (!owns_data())
        {
            T* storage = static_cast<T*>(LabeledAlloc(count * sizeof(T), 16, m_Label, 0, "./Runtime/Utilities/dynamic_array", 270));
            if (m_Size != 0)
                memcpy(static_cast<void*>(storage), m_Data, m_Size * sizeof(T));
            m_Data = storage;
        }
        else
            m_Data = static_cast<T*>(LabeledRealloc(m_Data, count * sizeof(T), 16, m_Label, 0, "./Runtime/Utilities/dynamic_array", 282));
        m_Capacity = uint32_t(count);
    }

    // New elements are not initialised. With doubleOnGrow a growth takes twice
    // the capacity when that is enough.
    void resize_uninitialized(size_t count, bool doubleOnGrow = false)
    {
        if (capacity() < count)
            reserve(doubleOnGrow && count < 2 * capacity() ? 2 * capacity() : count);
        m_Size = uint32_t(count);
    }

    void resize_initialized(size_t count, const T& value, bool doubleOnGrow = false)
    {
        // A local copy: the value may live in this array. std::fill sets byte
        // elements with one memset; a loop through m_Data stays bytewise, since
        // each byte store could change m_Data itself.
        const T fill = value;
        size_t oldSize = m_Size;
        resize_uninitialized(count, doubleOnGrow);
        if (count > oldSize)
            std::fill(m_Data + oldSize, m_Data + count, fill);
    }

    void push_back(const T& value)
    {
        if (capacity() < size_t(m_Size) + 1)
        {
            // The value may live in this array.
            T copy = value;
            reserve(capacity() != 0 ? 2 * capacity() : 1);
            m_Data[m_Size++] = copy;
            return;
        }
        m_Data[m_Size++] = value;
    }

    void pop_back() { --m_Size; }

    void assign(const T* first, const T* last)
    {
        size_t count = size_t(last - first);
        resize_uninitialized(count);
        if (count != 0)
            memmove(static_cast<void*>(m_Data), first, count * sizeof(T));
    }

    iterator insert(iterator position, const T* first, const T* last)
    {
        size_t index = size_t(position - m_Data);
        size_t count = size_t(last - first);
        size_t oldSize = m_Size;
        resize_uninitialized(oldSize + count, true);
        memmove(static_cast<void*>(m_Data + index + count), m_Data + index, (oldSize - index) * sizeof(T));
        memcpy(static_cast<void*>(m_Data + index), first, count * sizeof(T));
        return m_Data + index;
    }

    iterator erase(iterator first, iterator last)
    {
        size_t count = size_t(last - first);
        memmove(static_cast<void*>(first), last, size_t(end() - last) * sizeof(T));
        m_Size -= uint32_t(count);
        return first;
    }
    iterator erase(iterator position) { return erase(position, position + 1); }

    void clear()
    {
        FreeStorage();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    enum : uint32_t { kNotOwned = 0x80000000u, kCapacityMask = 0x7FFFFFFFu };

    void FreeStorage()
    {
        if (m_Data != nullptr && owns_data())
            LabeledFree(m_Data, m_Label);
    }

    T* m_Data;
    MemoryLabel m_Label;
    uint32_t m_Size;
    uint32_t m_Capacity;
};

template<class T>
struct SerializeTraits<dynamic_array<T>> : ArraySerializeTraits<dynamic_array<T>>
{
    static void Resize(dynamic_array<T>& data, size_t count) { data.resize_initialized(count, T()); }
};

// Byte arrays read from a resource image point into it: the image outlives every array.
template<class T>
struct ExternalArrayAssign<dynamic_array<T>>
{
    static constexpr bool kSupported = true;
    static void Assign(dynamic_array<T>& data, T* elements, size_t count) { data = dynamic_array<T>(elements, count, data.get_label()); }
};
