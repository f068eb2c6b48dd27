/*
 * Lets libjpeg read straight from the caller's memory, which is not copied and must stay valid
 * while decoding. When the bytes run out, FillInputBuffer points the library at an end marker kept
 * inside the source object.
 */
#include "Runtime/Utilities/JPEGMemorySource.h"
#include <jerror.h>

namespace
{
struct MemorySource
{
    // Must stay the first member: FillInputBuffer casts info->src to MemorySource.
    jpeg_source_mgr manager;
    JOCTET endMarker[2];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    MemorySource* source = reinterpret_cast<MemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->endMarker[0] = 0xFF;
    source->endMarker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endMarker;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // Skipping 15 bytes with 10 left takes three refills of 2 bytes and leaves 1 unread.
    while (size_t(count) > source->bytes_in_buffer)
    {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}
}

void SetJPEGMemorySource(j_decompress_ptr info, const void* buffer, size_t size)
{
    // A source made here is reused for the next image; the permanent pool frees it with the
    // decompressor.
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(MemorySource)));
    jpeg_source_mgr* source = info->src;
    source->init_source = &InitSource;
    source->fill_input_buffer = &FillInputBuffer;
    source->skip_input_data = &SkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &TermSource;
    source->next_input_byte = static_cast<const JOCTET*>(buffer);
    source->bytes_in_buffer = size;
}
