/*
 * Decodes JPEG and PNG bytes into a texture and encodes images as PNG. LoadImageIntoTexture tries
 * JPEG, then PNG, and falls back to a small placeholder picture. Both decoders read the header,
 * check the declared size against the device limit and the data length, and only then prepare the
 * target and read rows, flipping them because textures store the bottom row first. Library errors
 * leave by longjmp, so whatever must be released afterwards is held by the library or reached
 * through the caller's pointers. A temporary buffer handed out by a decoder belongs to the caller,
 * even after a failure.
 */
#include "Runtime/Graphics/ImageConversion.h"
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include "Kits/Imaging/Blit.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Platform/PlatformPNG.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/JPEGMemorySource.h"

namespace
{
const int kPNGCompressionLevel = 1;
// Width and height in pixels; kPlaceholderRows must have this many rows of this many characters.
const int kPlaceholderSize = 8;
const char* const kSourceFile = "Runtime/Graphics/ImageConversion";
// A baseline JPEG spends at least two bits on each 8 x 8 block of one component: 256
// pixels a byte at most; twice that leaves room. Deflate packs at most 1032 bytes into one.
const uint64_t kMaxJPEGPixelsPerByte = 512;
const uint64_t kMaxDeflateRatio = 1032;

// Declared sizes are checked before anything is allocated for them.
// With a reason to fill, the refusal goes there instead of to the log.
bool DeclaredSizeAccepted(uint64_t width, uint64_t height, uint64_t leastBytes, int length, const char* kind, std::string* refusal)
{
    // The max keeps a negative limit from wrapping to a huge unsigned value. With a limit of 0
    // every size is refused.
    const uint64_t largest = uint64_t(std::max(GetGraphicsCaps().maxTextureSize, 0));
    const char* reason = nullptr;
    if (width == 0 || height == 0 || width > largest || height > largest)
        reason = "is larger than the largest texture";
    else if (leastBytes > uint64_t(length))
        reason = "needs more data than the file holds";
    if (reason == nullptr)
        return true;
    // The casts match %llu, since uint64_t is plain unsigned long on some platforms.
    const std::string message = FormatString("The %s image of %llu x %llu pixels %s; it is not loaded", kind, (unsigned long long)width, (unsigned long long)height, reason);
    if (refusal != nullptr)
        *refusal = message;
    else
        ReportLogMessage(message.c_str(), 0, kSourceFile, __LINE__, kLogModeWarning, 0);
    return false;
}

// A red question mark on white, rows bottom first.
const char* const kPlaceholderRows[kPlaceholderSize] = {
    "...RR...",
    "...RR...",
    "........",
    "...RR...",
    "....RR..",
    ".RR..RR.",
    ".RR..RR.",
    "..RRRR..",
};

// Writes 8 x 8 x 3 = 192 bytes with no padding between rows, so the target must be a tightly
// packed RGB24 level.
void WritePlaceholder(uint8_t* rgb)
{
    for (int y = 0; y < kPlaceholderSize; ++y)
    {
        for (int x = 0; x < kPlaceholderSize; ++x, rgb += 3)
        {
            // Red stays at 0xFF for both colours; dropping green and blue turns white into red.
            const bool red = kPlaceholderRows[y][x] == 'R';
            rgb[0] = 0xFF;
            rgb[1] = red ? 0 : 0xFF;
            rgb[2] = red ? 0 : 0xFF;
        }
    }
}

// Makes the texture hold width x height pixels of `format` (keeping what it has
// when it already does) and hands out level 0 of image 0; false unless the
// reference has exactly that size and format.
bool PrepareTarget(Texture2D& texture, int width, int height, int format, ImageReference& image)
{
    // A texture that already matches keeps its storage, and its old pixels stay until the decoder
    // overwrites them. Otherwise it is rebuilt with its current mip setting and one image.
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != format)
    {
        if (!texture.InitTexture(width, height, format, texture.HasMipMap() ? Texture2D::kMipMapFlag : 0, 1))
            return false;
    }
    return texture.GetWriteImageReference(image, 0, 0) && image.GetWidth() == width && image.GetHeight() == height && image.GetFormat() == format;
}

// The compress path: the texture takes a DXT format and the pixels go into a
// temporary RGBA32 chain for the device's converter.
bool PrepareCompressTarget(Texture2D& texture, int width, int height, int format, uint8_t*& temporary, ImageReference& image)
{
    if (!texture.InitTexture(width, height, format, texture.HasMipMap() ? Texture2D::kMipMapFlag : 0, 1))
        return false;
    // Summed in 64 bits and checked at each level, so an oversized chain is refused before the
    // allocation. For 8 x 2 with mips the levels hold 16 + 4 + 2 + 1 = 23 pixels.
    int64_t total = 0;
    const int levels = texture.HasMipMap() ? CalculateMipMapCount(width, height, 1) : 1;
    for (int level = 0; level < levels; ++level)
    {
        total += CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), kTexFormatRGBA32);
        if (total > INT32_MAX)
            return false;
    }
    // Ownership passes to the caller through `temporary`; the image is only a view of level 0 in
    // it.
    temporary = new uint8_t[size_t(total)];
    image = ImageReference(width, height, width * 4, kTexFormatRGBA32, temporary);
    return true;
}

void FinishCompressTarget(Texture2D& texture, uint8_t* temporary, int width, int height)
{
    // Levels 1 and up are built from the decoded level 0, in the space PrepareCompressTarget
    // reserved for them.
    if (texture.HasMipMap())
        CreateMipMap(temporary, width, height, 1, 4, kTexFormatRGBA32);
}

// ---- JPEG

struct JPEGErrorManager
{
    // Must stay the first member: the handlers get a pointer to this field and cast it back to the
    // whole struct.
    jpeg_error_mgr manager;
    // Set by setjmp in DecodeJPEG; the handlers may jump here only while that call is still
    // running.
    jmp_buf jump;
    // Where the failure text goes; null sends the handlers' messages to the library's output or
    // the log.
    std::string* reason;
    // The library's own message handler, saved so that RefuseTruncatedJPEG can pass other messages
    // on.
    void (*emitMessage)(j_common_ptr info, int level);
};

// Without a string to fill, the text is dropped.
void SetReason(std::string* reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
}

// Replaces the library's error_exit, which must not return to its caller. The text is formatted
// before the jump, while the error state is still intact.
void ExitOnJPEGError(j_common_ptr info)
{
    JPEGErrorManager* errors = reinterpret_cast<JPEGErrorManager*>(info->err);
    if (errors->reason != nullptr)
    {
        char message[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, message);
        *errors->reason = message;
    }
    else
        (*info->err->output_message)(info);
    // Lands in DecodeJPEG, which destroys the decompressor and returns false.
    longjmp(errors->jump, 1);
}

// Data that ends early is refused rather than decoded with the rest padded.
void RefuseTruncatedJPEG(j_common_ptr info, int level)
{
    JPEGErrorManager* errors = reinterpret_cast<JPEGErrorManager*>(info->err);
    // Levels below 0 are warnings in libjpeg; trace messages and other warnings go on to the saved
    // handler, and decoding continues.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    {
        const char* const message = "The JPEG image ends before its last row; it is not loaded";
        if (errors->reason != nullptr)
            *errors->reason = message;
        else
            ReportLogMessage(message, 0, kSourceFile, __LINE__, kLogModeWarning, 0);
        longjmp(errors->jump, 1);
    }
    errors->emitMessage(info, level);
}

// Only plain data lives in this frame: a library error jumps back into it.
bool DecodeJPEG(jpeg_decompress_struct* info, JPEGErrorManager* errors, Texture2D* texture, const uint8_t* bytes, int length, bool compress, uint8_t** temporary)
{
    // Zero on the direct call, 1 when a handler jumps back. By then the texture may already be
    // resized or partly filled, and `*temporary` may be allocated, which the caller sees because
    // it is written through a pointer.
    if (setjmp(errors->jump) != 0)
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    // The order is fixed: the source can be attached only to a created decompressor, and the
    // header is read from that source.
    jpeg_create_decompress(info);
    SetJPEGMemorySource(info, bytes, size_t(length));
    jpeg_read_header(info, TRUE);
    // A progressive stream may cover many pixels with few bytes: only its size is bounded.
    const uint64_t pixels = uint64_t(info->image_width) * info->image_height;
    // A baseline 1024 x 1024 image needs at least 1048576 / 512 = 2048 bytes. The scan test is
    // valid only once the header has been read.
    const uint64_t leastBytes = jpeg_has_multiple_scans(info) ? 0 : pixels / kMaxJPEGPixelsPerByte;
    if (!DeclaredSizeAccepted(info->image_width, info->image_height, leastBytes, length, "JPEG", errors->reason))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    // The output fields are final only after jpeg_start_decompress.
    const int width = int(info->output_width);
    const int height = int(info->output_height);
    const int components = info->output_components;
    // Widened before multiplying, so the INT32_MAX test below sees the true row size.
    const int64_t rowBytes = int64_t(info->output_width) * components;
    if (rowBytes > INT32_MAX || (components != 3 && components != 1))
    {
        SetReason(errors->reason, rowBytes > INT32_MAX ? "the image's rows are too long" : "the image is neither colour nor grey");
        jpeg_destroy_decompress(info);
        return false;
    }
    // One row from the library's image pool. jpeg_destroy_decompress releases it, so a jump out of
    // the loop leaks nothing.
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JDIMENSION(rowBytes), 1);
    ImageReference image;
    // JPEG carries no alpha, hence DXT1 or RGB24.
    const bool prepared = compress ? PrepareCompressTarget(*texture, width, height, kTexFormatDXT1, *temporary, image)
                                   : PrepareTarget(*texture, width, height, kTexFormatRGB24, image);
    if (!prepared)
    {
        SetReason(errors->reason, "the texture cannot take an image of this size");
        jpeg_destroy_decompress(info);
        return false;
    }
    const int bytesPerPixel = compress ? 4 : 3;
    for (int k = 0; k < height; ++k)
    {
        jpeg_read_scanlines(info, row, 1);
        // The decoder delivers the top row first: in an image of height 4, scanline 0 goes to row
        // 3 and scanline 3 to row 0.
        uint8_t* out = image.GetRowPtr(height - 1 - k);
        const uint8_t* in = row[0];
        for (int x = 0; x < width; ++x, out += bytesPerPixel)
        {
            const uint8_t* pixel = in + x * components;
            out[0] = pixel[0];
            // A grey image has one component, so index 0 feeds red, green and blue alike.
            out[1] = pixel[components == 3 ? 1 : 0];
            out[2] = pixel[components == 3 ? 2 : 0];
            if (compress)
                out[3] = 0xFF;
        }
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    if (compress)
        FinishCompressTarget(*texture, *temporary, width, height);
    return true;
}

// ---- PNG

struct PNGMemoryReader
{
    // Next unread byte; it moves forward as `left` shrinks, and the bytes stay the caller's.
    const uint8_t* data;
    size_t left;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    PNGMemoryReader& reader = *static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    // Copies no more than is left, then raises an error if that was short, so reads never pass the
    // end of the input.
    const size_t copied = std::min(size_t(count), reader.left);
    memcpy(out, reader.data, copied);
    reader.data += copied;
    reader.left -= copied;
    // The library would go on with whatever the buffer held.
    if (copied < count)
        png_error(png, "Read past the end of the PNG data");
}

// Keeps libpng from printing its warnings to stderr, as its default handler would.
void IgnorePNGWarning(png_structp, png_const_charp) {}

// Installed only when the caller wants a reason; the error pointer is then that string. libpng
// does not allow an error handler to return, so it jumps back to DecodePNG.
void KeepPNGError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// The converter takes R, G, B, A; the PNG rows came as A, R, G, B.
void FinishPNGCompressTarget(Texture2D& texture, uint8_t* temporary, int width, int height)
{
    // The blit needs separate source and target, so the result is built in a second image and
    // copied back into the buffer the caller owns.
    Image reordered(width, height, kTexFormatRGBA32);
    BlitImage(reordered, ImageReference(width, height, width * 4, kTexFormatARGB32, temporary), Imaging::kBlitCopy);
    memcpy(temporary, reordered.GetImageData(), size_t(width) * size_t(height) * 4);
    FinishCompressTarget(texture, temporary, width, height);
}

// Only plain data lives in this frame: a library error jumps back into it.
bool DecodePNG(png_structp png, png_infop info, int length, Texture2D* texture, bool compress, uint8_t** temporary, png_bytep** rows, std::string* reason)
{
    // After a jump nothing is freed here: DecodePNGIntoTexture deletes the row table and destroys
    // the PNG structures.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    // Taken before any transform is set, so this is the row size as stored in the file. A 1000 x
    // 1000 RGB image of 8 bits has 3000000 bytes and needs at least 3000000 / 1032 = 2906.
    const uint64_t storedBytes = uint64_t(png_get_rowbytes(png, info)) * png_get_image_height(png, info);
    if (!DeclaredSizeAccepted(png_get_image_width(png, info), png_get_image_height(png, info), storedBytes / kMaxDeflateRatio, length, "PNG", reason))
        return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // From here to png_read_update_info, each kind of PNG is brought to 8-bit A, R, G, B: 16-bit
    // samples are cut to 8, packed ones are spread to a byte each, and palette and grey become
    // RGB.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Transparency kept in a separate chunk becomes a real alpha channel, so the filler below does
    // not replace it.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Moves alpha in front of the colours; the filler then puts an opaque 0xFF in the same place
    // for images that have no alpha. Together they give the ARGB32 byte order.
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // A file without a gamma chunk keeps its sample values unchanged.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Gives 7 for an interlaced file and 1 otherwise; it has to be called before
    // png_read_update_info.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The row size now reflects the transforms, so this also confirms four bytes a pixel, which
    // the row pointers and both targets rely on.
    if (height >= (1u << 30) || width > uint32_t(INT32_MAX) || png_get_rowbytes(png, info) != size_t(width) * 4)
    {
        SetReason(reason, "the image is too large");
        return false;
    }
    ImageReference image;
    // DXT5 rather than the JPEG path's DXT1, because a PNG may carry alpha.
    const bool prepared = compress ? PrepareCompressTarget(*texture, int(width), int(height), kTexFormatDXT5, *temporary, image)
                                   : PrepareTarget(*texture, int(width), int(height), kTexFormatARGB32, image);
    if (!prepared)
    {
        SetReason(reason, "the texture cannot take an image of this size");
        return false;
    }
    *rows = new png_bytep[height];
    // Row pointers run backwards, so the file's top row lands in the texture's last row without a
    // second pass.
    for (png_uint_32 i = 0; i < height; ++i)
        (*rows)[i] = image.GetRowPtr(int(height - 1 - i));
    // Interlaced passes fill in more pixels of the same rows, so every pass gets the full table
    // and the rows must stay in place until the last one.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, *rows, nullptr, height);
    // Reads through to the end of the file, so damage after the pixel data can still make the
    // decode fail.
    png_read_end(png, nullptr);
    if (compress)
        FinishPNGCompressTarget(*texture, *temporary, int(width), int(height));
    return true;
}
}

bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, uint8_t*& temporary, std::string* reason)
{
    if (bytes == nullptr || length <= 0)
    {
        SetReason(reason, "no bytes");
        return false;
    }
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    errors.reason = reason;
    // jpeg_std_error fills in the whole manager, so the overrides below must follow it, and the
    // original emit_message must be saved before it is replaced.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &ExitOnJPEGError;
    errors.emitMessage = errors.manager.emit_message;
    errors.manager.emit_message = &RefuseTruncatedJPEG;
    return DecodeJPEG(&info, &errors, &texture, bytes, length, compress, &temporary);
}

bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, uint8_t*& temporary, std::string* reason)
{
    const int kSignatureBytes = 8;
    // The signature is checked first, so other data is turned away before any libpng structure is
    // created.
    if (bytes == nullptr || length < kSignatureBytes || png_sig_cmp(bytes, 0, kSignatureBytes) != 0)
    {
        SetReason(reason, "not PNG data");
        return false;
    }
    // With null handlers libpng uses its default error function, which prints the message and then
    // jumps to the same place.
    png_structp png = reason != nullptr ? png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, &KeepPNGError, &IgnorePNGWarning)
                                        : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnorePNGWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool decoded = false;
    png_bytep* rows = nullptr;
    if (info != nullptr)
    {
        // libpng keeps only the address, so the reader must outlive the DecodePNG call.
        PNGMemoryReader reader = { bytes, size_t(length) };
        png_set_read_fn(png, &reader, &ReadFromMemory);
        decoded = DecodePNG(png, info, length, &texture, compress, &temporary, &rows, reason);
    }
    // Reached on success, refusal and library error alike; the table stays null if decoding
    // stopped before it was made.
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, bool markNonReadable)
{
    // Compression is only a request and is dropped when the device cannot convert on load.
    compress = compress && GetGraphicsCaps().hasImageConversionOnLoad;
    uint8_t* temporary = nullptr;
    bool decoded = DecodeJPEGIntoTexture(texture, bytes, length, compress, temporary);
    if (!decoded)
    {
        // A JPEG attempt that failed midway may have left a buffer, which must go before the PNG
        // decoder overwrites the pointer.
        delete[] temporary;
        temporary = nullptr;
        decoded = DecodePNGIntoTexture(texture, bytes, length, compress, temporary);
    }
    if (!decoded)
    {
        delete[] temporary;
        temporary = nullptr;
        // The placeholder replaces whatever a failed decode left in the texture. It is uploaded
        // below like a real image, yet the function still returns false.
        if (texture.InitTexture(kPlaceholderSize, kPlaceholderSize, kTexFormatRGB24, 0, 1))
            WritePlaceholder(texture.GetRawImageData());
    }
    const int format = texture.GetTextureFormat();
    delete[] temporary;
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        return false;
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetNeverReload();
    }
    texture.UpdateImageData();
    return decoded;
}

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& bytes)
{
    if (image.GetImageData() == nullptr)
        return false;
    // Formats without alpha are written with three channels; the rest, Alpha8 included, go through
    // RGBA32 with four.
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    Image copy(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    BlitImage(copy, image, Imaging::kBlitCopy);
    // PNG wants the top row first, so the table lists the copy's rows from last to first and no
    // pixels move.
    std::vector<const uint8_t*> rows(size_t(copy.GetHeight()));
    for (int y = 0; y < copy.GetHeight(); ++y)
        rows[size_t(y)] = copy.GetRowPtr(copy.GetHeight() - 1 - y);
    // Earlier contents of `bytes` are discarded, and an encoder that reports success but writes
    // nothing counts as a failure.
    bytes.clear();
    bytes.reserve(4096);
    return PlatformEncodePNG(copy.GetWidth(), copy.GetHeight(), rgb ? 3 : 4, rows.data(), kPNGCompressionLevel, bytes) && !bytes.empty();
}

// The file is written only after encoding has succeeded, so an image that cannot be encoded leaves
// the path untouched.
bool WriteImageToPNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), int(bytes.size()), path);
}
