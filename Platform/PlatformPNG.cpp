#include "Platform/PlatformPNG.h"
#include <cstdio>
#include <png.h>
#include <vector>

bool PlatformWritePNG(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst)
{
    if (width <= 0 || height <= 0 || rgbaBottomFirst == nullptr)
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_bytep> rows(static_cast<size_t>(height));
        const size_t rowBytes = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            rows[size_t(y)] = const_cast<png_bytep>(rgbaBottomFirst + size_t(height - 1 - y) * rowBytes);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 && written;
}
