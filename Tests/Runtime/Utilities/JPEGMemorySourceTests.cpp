/*
 * Checks a libjpeg source manager that reads from a byte array, with real decodes and with direct
 * calls to its skip function. Each test builds a Decompressor, installs the bytes with
 * SetJPEGMemorySource and then reads through libjpeg or through info.src. Warnings go to
 * CountMessage, which adds them to counters stored beside the error manager, and the tests read
 * those counters.
 */
#include <gtest/gtest.h>
#include <csetjmp>
#include <jerror.h>
#include "Runtime/Utilities/JPEGMemorySource.h"
#include "Tests/Support/JPEGFixtures.h"

namespace
{
// manager has to stay the first member: info->err points to it, and CountMessage casts that
// pointer back to the whole struct.
struct CountingErrors
{
    jpeg_error_mgr manager;
    int endOfFileWarnings = 0;
    int otherWarnings = 0;
};

void CountMessage(j_common_ptr info, int level)
{
    CountingErrors* errors = reinterpret_cast<CountingErrors*>(info->err);
    // libjpeg passes -1 for a warning and zero or more for trace output, so trace messages are not
    // counted.
    if (level < 0)
        ++(info->err->msg_code == JWRN_JPEG_EOF ? errors->endOfFileWarnings : errors->otherWarnings);
}

struct Decompressor
{
    Decompressor()
    {
        // jpeg_std_error fills in every handler, so emit_message is replaced after it, and err
        // must be set before jpeg_create_decompress, which can already report errors.
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.emit_message = &CountMessage;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }

    jpeg_decompress_struct info;
    CountingErrors errors;
};

std::vector<uint8_t> Gradient(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    return pixels;
}
}

TEST(JPEGMemorySource, TruncatedImageDecodesToItsEndWithOneWarning)
{
    const std::vector<uint8_t> jpeg = EncodeTestJPEG(32, 32, 3, Gradient(32, 32));
    Decompressor d;
    SetJPEGMemorySource(&d.info, jpeg.data(), jpeg.size() * 2 / 3);
    ASSERT_EQ(jpeg_read_header(&d.info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&d.info);
    std::vector<uint8_t> row(32 * 3);
    JSAMPROW rowPointer = row.data();
    while (d.info.output_scanline < d.info.output_height)
        ASSERT_EQ(jpeg_read_scanlines(&d.info, &rowPointer, 1), 1u);
    jpeg_finish_decompress(&d.info);
    EXPECT_EQ(d.errors.endOfFileWarnings, 1);
}

TEST(JPEGMemorySource, WholeImageReadsWithoutWarnings)
{
    const std::vector<uint8_t> jpeg = EncodeTestJPEG(8, 8, 3, Gradient(8, 8));
    Decompressor d;
    SetJPEGMemorySource(&d.info, jpeg.data(), jpeg.size());
    ASSERT_EQ(jpeg_read_header(&d.info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(d.info.image_width, 8u);
    jpeg_start_decompress(&d.info);
    std::vector<uint8_t> row(8 * 3);
    JSAMPROW rowPointer = row.data();
    while (d.info.output_scanline < d.info.output_height)
        jpeg_read_scanlines(&d.info, &rowPointer, 1);
    jpeg_finish_decompress(&d.info);
    EXPECT_EQ(d.errors.endOfFileWarnings + d.errors.otherWarnings, 0);
}

TEST(JPEGMemorySource, SkippingPastTheEndSkipsWithinTheEndMarker)
{
    const uint8_t bytes[4] = { 1, 2, 3, 4 };
    Decompressor d;
    SetJPEGMemorySource(&d.info, bytes, sizeof(bytes));
    jpeg_source_mgr* source = d.info.src;
    source->skip_input_data(&d.info, 0);
    source->skip_input_data(&d.info, -3);
    EXPECT_EQ(source->bytes_in_buffer, 4u);
    // Four of the five bytes are real. The fifth comes out of the two-byte end marker, so one byte
    // is left and it is JPEG_EOI.
    source->skip_input_data(&d.info, 5);
    EXPECT_EQ(d.errors.endOfFileWarnings, 1);
    ASSERT_EQ(source->bytes_in_buffer, 1u);
    EXPECT_EQ(source->next_input_byte[0], JPEG_EOI);
    // A second installation reuses the source record.
    SetJPEGMemorySource(&d.info, bytes, 2);
    EXPECT_EQ(d.info.src, source);
    EXPECT_EQ(source->next_input_byte, bytes);
}
