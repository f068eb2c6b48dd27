#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Physics
{
// The byte stream cooking writes into and mesh creation reads from: an owned
// buffer that grows as it is written.
class MemoryStream
{
public:
    void Write(const void* bytes, size_t size);
    // False, with nothing read, when fewer than size bytes are left.
    bool Read(void* bytes, size_t size);
    void Rewind() { m_ReadPosition = 0; }

    const uint8_t* GetData() const { return m_Bytes.data(); }
    size_t GetSize() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_ReadPosition = 0;
};
}
