#pragma once
#include <cstddef>
#include <cstdint>

// A byte buffer that records are carved from at its end and addressed by offset,
// since growing moves it. Emptying keeps the capacity, so a render loop reuses it
// run after run without allocating.
class GrowableBuffer
{
public:
    explicit GrowableBuffer(size_t capacity = 0);
    ~GrowableBuffer();
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // Room for bytes more at the end, rounded up to 8 so records stay aligned; the
    // capacity grows to the larger of twice the old one and twice the needed size.
    // Returns the offset of the new bytes.
    size_t Reserve(size_t bytes)
    {
        const size_t offset = m_Size;
        const size_t needed = m_Size + (bytes + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
        if (needed > m_Capacity)
            Grow(needed);
        m_Size = needed;
        return offset;
    }
    // Back to a length saved before: a stack of temporary records.
    void Truncate(size_t size) { m_Size = size; }
    void Clear() { m_Size = 0; }

    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    template<class T>
    T* At(size_t offset) { return reinterpret_cast<T*>(m_Data + offset); }
    template<class T>
    const T* At(size_t offset) const { return reinterpret_cast<const T*>(m_Data + offset); }

private:
    static constexpr size_t kRecordAlignment = 8;
    void Grow(size_t needed);

    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Capacity;
};
