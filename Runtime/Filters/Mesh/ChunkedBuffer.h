#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Append-only store of 32-bit values in chunks that double in size (the first
// holds 4096 bytes), so that growth never copies; flattened once at the end.
class ChunkedBuffer
{
public:
    ChunkedBuffer() = default;
    ~ChunkedBuffer();
    ChunkedBuffer(const ChunkedBuffer&) = delete;
    ChunkedBuffer& operator=(const ChunkedBuffer&) = delete;

    void Append(uint32_t value);
    void Append(const uint32_t* values, size_t count);
    size_t GetCount() const { return m_Count; }
    // All values in one array, kept until the next flattening or destruction.
    const uint32_t* Flatten();

private:
    struct Chunk
    {
        uint32_t* values;
        size_t capacity;
        size_t used;
    };
    std::vector<Chunk> m_Chunks;
    size_t m_Count = 0;
    uint32_t* m_Flat = nullptr;
};
