/*
 * Decodes an LZMA body as its bytes arrive, with the decoder's memory charged to WebMemoryBudget.
 * The first ProcessData call runs Initialise, which reads the header and allocates; later calls go
 * straight to the decode loop. Each decoded piece sits in the one decode buffer while
 * WriteDecompressed takes it, and then the processed count is raised. An error makes later calls
 * return at once, and FreeDecoder gives the memory back.
 */
#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include <algorithm>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
    const char* const kSourceFile = "PlatformDependent/CommonWebPlugin/CompressedFileStream";
    const uint32_t kLzmaHeaderSize = LZMA_PROPS_SIZE + 8;

    // The decoder frees without a size, so each block keeps its own size in front
    // of it for the memory budget.
    const size_t kSizePrefix = 16;

    // Returning null makes LzmaDec_Allocate report SZ_ERROR_MEM, so a budget refusal and a failed
    // allocation end the same way. The 16-byte prefix keeps the address given out aligned to 16.
    void* AllocateForDecoder(void*, size_t size)
    {
        if (!WebMemoryBudget::TryReserve(size))
            return nullptr;
        uint8_t* block = static_cast<uint8_t*>(LabeledAlloc(size + kSizePrefix, 16, kMemFile, 1, kSourceFile, 9));
        if (block == nullptr)
        {
            WebMemoryBudget::Release(size);
            return nullptr;
        }
        memcpy(block, &size, sizeof(size));
        return block + kSizePrefix;
    }

    void FreeForDecoder(void*, void* address)
    {
        // LzmaDec_Free also passes null for parts that were never allocated.
        if (address == nullptr)
            return;
        uint8_t* block = static_cast<uint8_t*>(address) - kSizePrefix;
        size_t size = 0;
        memcpy(&size, block, sizeof(size));
        LabeledFree(block, kMemFile);
        WebMemoryBudget::Release(size);
    }

    ISzAlloc s_DecoderAllocator = {&AllocateForDecoder, &FreeForDecoder};
}

CompressedFileStream::CompressedFileStream()
{
    LzmaDec_Construct(&m_Decoder);
}

CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
}

// Can run twice, from Finish and again from the destructor: the buffer pointer is cleared here and
// LzmaDec_Free clears the decoder's own, so nothing is released twice.
void CompressedFileStream::FreeDecoder()
{
    if (m_DecodeBuffer != nullptr)
    {
        LabeledFree(m_DecodeBuffer, kMemFile);
        WebMemoryBudget::Release(kDecodeBufferSize);
    }
    m_DecodeBuffer = nullptr;
    LzmaDec_Free(&m_Decoder, &s_DecoderAllocator);
}

void CompressedFileStream::Finish()
{
    FreeDecoder();
}

// Needs the whole 13-byte header in the first call's bytes, and on success moves bytes and count
// past it to the compressed data. After a failure, a buffer already allocated waits for
// FreeDecoder.
bool CompressedFileStream::Initialise(const uint8_t*& bytes, uint32_t& count)
{
    if (count < kLzmaHeaderSize)
    {
        SetError(FormatString("Invalid Corvid Web File (LZMA header to short, got %d, needed %d).", int(count), int(kLzmaHeaderSize)));
        return false;
    }
    const uint8_t* size = bytes + LZMA_PROPS_SIZE;
    m_DecodedTotal = uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
    // Checked before anything is allocated for it.
    if (m_DecodedTotal > kMaxWebArchiveBodySize)
    {
        SetError("Bad file length.");
        return false;
    }
    if (m_DecodedTotal > WebMemoryBudget::GetLimit())
    {
        SetError(kDecodeOutOfMemoryError);
        return false;
    }
    // The buffer is budgeted first, so a dictionary that fills the budget is refused before it is allocated.
    if (!WebMemoryBudget::TryReserve(kDecodeBufferSize))
    {
        SetError(kDecodeOutOfMemoryError);
        return false;
    }
    m_DecodeBuffer = static_cast<uint8_t*>(LabeledAlloc(kDecodeBufferSize, 16, kMemFile, 1, kSourceFile, 74));
    if (m_DecodeBuffer == nullptr)
    {
        WebMemoryBudget::Release(kDecodeBufferSize);
        SetError(kDecodeOutOfMemoryError);
        return false;
    }
    // The decoder never looks back further than the body is long: a larger dictionary
    // would only be memory the archive claims without using.
    uint8_t props[LZMA_PROPS_SIZE];
    // Changed in a copy, so the error message below still shows the archive's own bytes.
    memcpy(props, bytes, LZMA_PROPS_SIZE);
    const uint32_t dictionary = uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 | uint32_t(props[4]) << 24;
    // A body of 10000 bytes with an 8 MiB dictionary is decoded with a dictionary of 10000, stored
    // as 10 27 00 00 in hex. 4096 is LZMA's smallest dictionary.
    const uint32_t needed = std::max<uint32_t>(m_DecodedTotal, 4096);
    if (dictionary > needed)
        for (int i = 0; i < 4; ++i)
            props[1 + i] = uint8_t(needed >> (8 * i));
    const SRes result = LzmaDec_Allocate(&m_Decoder, props, LZMA_PROPS_SIZE, &s_DecoderAllocator);
    if (result == SZ_ERROR_MEM)
    {
        SetError(kDecodeOutOfMemoryError);
        return false;
    }
    if (result != SZ_OK)
    {
        SetError(FormatString("Invalid Corvid Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)",
            int(result), bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]));
        return false;
    }
    LzmaDec_Init(&m_Decoder);
    m_Initialised = true;
    bytes += kLzmaHeaderSize;
    count -= kLzmaHeaderSize;
    return true;
}

void CompressedFileStream::ProcessData(const uint8_t* bytes, uint32_t count)
{
    if (HasError())
        return;
    if (!m_Initialised && !Initialise(bytes, count))
        return;
    // Goes on after the input is used up: the decoder can still hold output for it.
    for (;;)
    {
        const uint32_t decoded = m_DecodedCount.load(std::memory_order_relaxed);
        const uint32_t remaining = m_DecodedTotal - decoded;
        if (count == 0 && remaining == 0)
            return;
        // The last piece asks for exactly what remains and requires the stream to end there. With
        // enough input, a body of 600000 bytes comes as 262144, 262144 and 75712.
        const bool last = remaining <= kDecodeBufferSize;
        SizeT produced = last ? remaining : kDecodeBufferSize;
        SizeT consumed = count;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&m_Decoder, m_DecodeBuffer, &produced, bytes, &consumed, last ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status) != SZ_OK)
        {
            SetError("Invalid Corvid Web File (Decompression Failure).");
            return;
        }
        bytes += consumed;
        count -= uint32_t(consumed);
        if (produced > 0)
        {
            // WriteDecompressed reads the processed count as the start of this piece, so the count
            // goes up only afterwards. The release store also lets a reader that sees the new
            // count see the bytes written before it.
            WriteDecompressed(uint32_t(produced));
            if (HasError())
                return;
            m_DecodedCount.store(decoded + uint32_t(produced), std::memory_order_release);
        }
        // Bytes after the end of the stream: the final length check judges the body.
        if (consumed == 0 && produced == 0)
            return;
    }
}
