/*
 * Encodes pixel rows with libpng into a byte vector in memory, and writes such a vector to a file.
 * The file writer passes the encoder a table of row pointers that turns bottom-first pixels top
 * first, and opens the file only once encoding has succeeded. libpng reports errors by longjmp, so
 * the writing calls sit in one small function while its caller owns the write struct and frees it
 * on either outcome.
 */
#include "Platform/PlatformPNG.h"
#include <cstdio>
#include <png.h>

namespace
{
void AppendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// libpng replaces a null flush callback with its own, which treats the io pointer as a FILE*; here
// that pointer is a vector.
void FlushNothing(png_structp) {}

// Kept apart from PlatformEncodePNG: nothing with a destructor may live in the
// frame that setjmp returns to.
bool EncodeRows(png_structp png, png_infop info, int width, int height, int channels, const uint8_t* const* rows, int compressionLevel, std::vector<uint8_t>* out)
{
    // An error in a libpng call below jumps back here with a nonzero value.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, &AppendToBuffer, &FlushNothing);
    if (compressionLevel >= 0)
        png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows[y]);
    png_write_end(png, info);
    return true;
}
}

bool PlatformEncodePNG(int width, int height, int channels, const uint8_t* const* topFirstRows, int compressionLevel, std::vector<uint8_t>& out)
{
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || topFirstRows == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool encoded = info != nullptr && EncodeRows(png, info, width, height, channels, topFirstRows, compressionLevel, &out);
    // Runs after a failed creation too: libpng skips a null struct.
    png_destroy_write_struct(&png, &info);
    return encoded;
}

bool PlatformWritePNG(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst)
{
    if (width <= 0 || height <= 0 || rgbaBottomFirst == nullptr)
        return false;
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    const size_t rowBytes = size_t(width) * 4;
    // With height 3, row 0 points 2 * rowBytes into the pixels; nothing is copied.
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = rgbaBottomFirst + size_t(height - 1 - y) * rowBytes;
    std::vector<uint8_t> bytes;
    if (!PlatformEncodePNG(width, height, 4, rows.data(), -1, bytes))
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that a short write still closes the file; it also flushes, so its
    // failure counts.
    return fclose(file) == 0 && written;
}
