// A web archive as it arrives from a download: the header, then the body decoded
// into memory in the decoder's block sizes, the directory read over it and every
// listed file touched through the block array.
#include <cstddef>
#include <cstdint>
#include <memory>
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"

// Takes the header from the first block alone, lets its compressed flag choose the stream, then
// feeds the rest in steps that end on multiples of kWebStreamBlockSize counted from the start of
// the input. The directory is tried after each step, so a partly decoded body is read as well as a
// whole one. Finish is called only when the stream has no error and has processed its full size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* end = data + size;
    WebArchiveHeader header;
    const uint8_t* firstBlockEnd = size > kWebStreamBlockSize ? data + kWebStreamBlockSize : end;
    if (ParseWebStreamHeader(header, data, firstBlockEnd) != kWebStreamHeaderComplete)
        return 0;

    std::unique_ptr<FileStream> stream;
    if (header.compressed)
        stream = std::make_unique<CompressedFileStreamMemory>();
    else
    {
        uint32_t total = 0;
        if (!GetPlainBodySize(header, total))
            return 0;
        auto plain = std::make_unique<UncompressedFileStream>();
        plain->SetTotalSize(total);
        stream = std::move(plain);
    }

    // The first step is a block less the header, since blockEnd is counted from data and not from
    // the body.
    const uint8_t* position = data + header.headerSize;
    const uint8_t* blockEnd = firstBlockEnd;
    while (position < end && !stream->HasError())
    {
        stream->ProcessData(position, uint32_t(blockEnd - position));
        position = blockEnd;
        blockEnd = end - position > ptrdiff_t(kWebStreamBlockSize) ? position + kWebStreamBlockSize : end;
        if (ParseMemoryDirectory(*stream) == kDirectoryRead)
        {
            // volatile keeps the compiler from dropping reads whose result is unused.
            volatile uint8_t sink = 0;
            for (const WebArchiveFile& file : stream->GetFiles())
                for (uint32_t p = file.start; p < file.end; p += 4099)
                    sink = sink ^ file.blocks[p / kDecodedBlockSize][p % kDecodedBlockSize];
        }
    }
    if (!stream->HasError() && stream->GetProcessedSize() == stream->GetTotalSize())
        stream->Finish();
    return 0;
}
