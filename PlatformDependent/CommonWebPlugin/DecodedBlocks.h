#pragma once
#include <cstdint>

// Decoded body bytes in blocks of 102400, so no single large allocation is needed:
// byte p lies in block p / 102400 at offset p % 102400.
const uint32_t kDecodedBlockSize = 102400;

class DecodedBlocks
{
public:
    // The file and line name the owner in allocation reports.
    DecodedBlocks(const char* file, int line) : m_File(file), m_Line(line) {}
    ~DecodedBlocks();
    DecodedBlocks(const DecodedBlocks&) = delete;
    DecodedBlocks& operator=(const DecodedBlocks&) = delete;

    // The array of total / 102400 + 1 blocks; each block is made when its first byte
    // arrives, so memory follows the bytes decoded rather than the size a header claims.
    // False, with a console report, when memory runs out.
    bool Allocate(uint32_t total);
    // Copies bytes to body position, splitting at block boundaries; the range lies within the total.
    bool Write(uint32_t position, const uint8_t* bytes, uint32_t count);
    uint8_t** GetBlocks() const { return m_Blocks; }

private:
    void Free();

    const char* m_File;
    int m_Line;
    uint8_t** m_Blocks = nullptr;
    uint32_t m_Count = 0;
};

extern const char* const kDecodeOutOfMemoryError;
