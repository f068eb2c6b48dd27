#pragma once
#include <cstddef>
#include <cstdint>

// Walks one vertex channel inside an interleaved block: a pointer and the
// bytes from one vertex's value to the next. Null for an absent channel.
template<class T>
class StrideIterator
{
public:
    StrideIterator() : m_Pointer(nullptr), m_Stride(0) {}
    StrideIterator(void* pointer, int stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(m_Pointer + index * size_t(m_Stride)); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t count) const { return StrideIterator(m_Pointer + count * size_t(m_Stride), m_Stride); }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }

    T* GetPointer() const { return reinterpret_cast<T*>(m_Pointer); }
    int GetStride() const { return m_Stride; }
    bool IsNull() const { return m_Pointer == nullptr; }

private:
    uint8_t* m_Pointer;
    int m_Stride;
};
