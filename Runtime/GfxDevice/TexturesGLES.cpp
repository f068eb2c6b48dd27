/*
 * Moves pixels between memory and GL textures for the ES devices, each of which passes in its own
 * format table. An upload resolves the source format to one the device can take, then prepares
 * each level by passing it through, converting it or decoding it, and sends the result.
 * LevelUpload keeps that decision and its buffers for the whole upload. Readback goes the other
 * way, straight into the image where format and row layout allow it and through an RGBA copy
 * otherwise.
 */
#include "Runtime/GfxDevice/TexturesGLES.h"
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The range tests rely on the PVRTC and DXT values being consecutive in the format enum. Null
// means that the format is decoded without a message.
const char* DecompressWarning(int format)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return "WARNING: PVRTC texture format is not supported, decompressing texture\n";
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return "WARNING: DXT texture format is not supported, decompressing texture\n";
    if (format == kTexFormatETC_RGB4)
        return "WARNING: ETC texture format is not supported, decompressing texture\n";
    if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        return "WARNING: ATC texture format is not supported, decompressing texture\n";
    return nullptr;
}

// Partial blocks count as whole ones: 5 x 5 at 8 bytes a block is 2 * 2 * 8 = 32 bytes.
int BlockBytes(int width, int height, int bytesPerBlock)
{
    return ((width + 3) / 4) * ((height + 3) / 4) * bytesPerBlock;
}

// The error names the table's source file, so the log points to the device whose table was used.
void ReportUnsupportedFormat(const GLESTextureFormatTable& table, int format)
{
    CORVID_ERROR_AT(table.sourceFile, __LINE__, FormatString("Format not supported: %d!", format).c_str());
}

// What one level needs to reach GL: the source format, the format sent and how
// the source turns into it.
struct LevelUpload
{
    // Held by reference, so the table must outlive the upload.
    const GLESTextureFormatTable& table;
    int sourceFormat;
    int uploadFormat;
    // At most one of these two is set: compressed sends the blocks as they are, decompress sends
    // decoded pixels. With neither, the level is plain pixels.
    bool compressed;
    bool decompress;
    // One buffer for every level that needs converting or decoding.
    std::vector<uint8_t> scratch;
    // Holds whole decoded blocks. It is separate from scratch because cropping copies from here to
    // there.
    std::vector<uint8_t> decoded;
    // One message per upload for a PVRTC size the decoder cannot take.
    bool reportedSize = false;

    LevelUpload(const GLESTextureFormatTable& formats, int format) : table(formats), sourceFormat(format)
    {
        uploadFormat = ResolveUploadFormat(table, format, compressed, decompress);
    }

    // The bytes to send for a w x h level starting at src.
    const uint8_t* Prepare(const uint8_t* src, int width, int height)
    {
        // The returned pointer is either src itself or one of the two buffers, so it holds only
        // until the next level is prepared.
        if (decompress)
            return Decode(src, width, height);
        if (uploadFormat == sourceFormat)
            return src;
        const int rowBytes = GetRowBytesFromWidthAndFormat(width, uploadFormat);
        // Formats the blit cannot read leave the level zero-filled.
        scratch.assign(size_t(rowBytes) * height, 0);
        BlitImage(ImageReference(width, height, rowBytes, uploadFormat, scratch.data()),
            ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(src)), 0);
        return scratch.data();
    }

    // The decoder works on whole 4 x 4 blocks; a smaller level is the top-left
    // corner of its block. Formats without a decoder go up zero-filled.
    const uint8_t* Decode(const uint8_t* src, int width, int height)
    {
        // A 2 x 1 level is decoded as 4 x 4; with four bytes a pixel, that is 64 bytes, of which
        // the crop below keeps the first 8.
        const int blockWidth = std::max(width, 4);
        const int blockHeight = std::max(height, 4);
        const int bytesPerPixel = GetBytesFromTextureFormat(uploadFormat);
        decoded.assign(size_t(blockWidth) * blockHeight * bytesPerPixel, 0);
        if (!DecompressNativeTextureFormat(sourceFormat, blockWidth, blockHeight, src, decoded.data()) && IsPVRTCFormat(sourceFormat))
            DecodeNonPowerOfTwoPVRTC(src, blockWidth, blockHeight);
        if (sourceFormat == kTexFormatDXT3 || sourceFormat == kTexFormatDXT5)
            SwapDXTChannels(width * height);
        if (blockWidth == width && blockHeight == height)
            return decoded.data();
        const size_t rowBytes = size_t(width) * bytesPerPixel;
        scratch.resize(rowBytes * height);
        // Decoded rows are blockWidth pixels apart while the level sent has rows of width pixels,
        // so each row is copied on its own.
        for (int row = 0; row < height; ++row)
            std::memcpy(scratch.data() + row * rowBytes, decoded.data() + size_t(row) * blockWidth * bytesPerPixel, rowBytes);
        return scratch.data();
    }

    // PVRTC data of a size other than powers of two has no defined layout. The
    // largest power-of-two image it holds in full is decoded and stretched over the
    // level, so the texture shows its colours instead of black.
    void DecodeNonPowerOfTwoPVRTC(const uint8_t* src, int width, int height)
    {
        // A 100 x 60 level is decoded at 64 x 32.
        const int fitWidth = FloorPowerOfTwo(width);
        const int fitHeight = FloorPowerOfTwo(height);
        if (!reportedSize)
        {
            CORVID_ERROR_AT(table.sourceFile, __LINE__,
                FormatString("PVRTC texture of %d x %d is not a power of two in size: decoded at %d x %d and stretched", width, height, fitWidth, fitHeight).c_str());
            reportedSize = true;
        }
        // The buffer and the copy below assume four bytes a pixel, so the upload format must have
        // that size too.
        std::vector<uint8_t> fit(size_t(fitWidth) * fitHeight * 4);
        if (!DecompressNativeTextureFormat(sourceFormat, fitWidth, fitHeight, src, fit.data()))
            return;
        // Nearest-pixel stretch: from 64 x 32 to 100 x 60, target x 50 reads 50 * 64 / 100 = 32
        // and y 30 reads 30 * 32 / 60 = 16. The last column, 99, reads 63, so the source is not
        // overrun.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(decoded.data() + (size_t(y) * width + x) * 4, fit.data() + (size_t(y * fitHeight / height) * fitWidth + x * fitWidth / width) * 4, 4);
    }

    // Gives 64 for both 64 and 100, and 1 for anything below 2.
    static int FloorPowerOfTwo(int value)
    {
        int power = 1;
        while (power * 2 <= value)
            power *= 2;
        return power;
    }

    static bool IsPVRTCFormat(int format) { return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4; }

    void SwapDXTChannels(int pixelCount)
    {
        ConsolePrintf("swapping DXT channels\n");
        for (int i = 0; i < pixelCount; ++i)
        {
            // The two swaps reverse the pixel's four bytes.
            uint8_t* pixel = decoded.data() + i * 4;
            std::swap(pixel[0], pixel[3]);
            std::swap(pixel[1], pixel[2]);
        }
    }

    // False when the format has no GL form; the upload stops there.
    bool Send(GLenum target, int level, int width, int height, const uint8_t* pixels) const
    {
        GLint internalFormat = 0;
        if (compressed)
        {
            int byteSize = 0;
            if (!GetGLCompressedTextureFormat(table, uploadFormat, width, height, internalFormat, byteSize))
            {
                ReportUnsupportedFormat(table, uploadFormat);
                return false;
            }
            // GL takes the byte count as well as the size here, and it has to match what the
            // format needs for that size.
            gGL.CompressedTexImage2D(target, level, GLenum(internalFormat), width, height, 0, byteSize, pixels);
            return true;
        }
        GLint glFormat = 0, type = 0;
        if (!GetGLTextureFormat(table, uploadFormat, internalFormat, glFormat, type))
        {
            ReportUnsupportedFormat(table, uploadFormat);
            return false;
        }
        gGL.TexImage2D(target, level, internalFormat, width, height, 0, GLenum(glFormat), GLenum(type), pixels);
        return true;
    }
};

// Halves down to 1 and stays there, so an 8 x 2 level is followed by 4 x 1, 2 x 1 and 1 x 1.
int NextMipSize(int size)
{
    return std::max(size / 2, 1);
}
}

// Out-of-range formats get a row of zeros, which callers read as having no GL form and no
// replacement.
const GLESTextureFormat& GLESTextureFormatTable::Row(int format) const
{
    static const GLESTextureFormat kUnknown = {0, 0, 0, 0};
    return format >= 0 && format < kTexFormatCount ? rows[format] : kUnknown;
}

// Returns the format itself when the table and the caps both allow it, otherwise the row's
// replacement, or RGBA32 if it names none. Both flags are written on each path.
int ResolveUploadFormat(const GLESTextureFormatTable& table, int format, bool& compressed, bool& decompress)
{
    compressed = IsCompressedTextureFormat(format);
    decompress = false;
    const GLESTextureFormat& row = table.Row(format);
    // The table test must come first: only formats inside the table have a positive internal
    // format, so it also keeps the caps array from being read out of range.
    if (row.internalFormat > 0 && GetGraphicsCaps().supportsTextureFormat[format])
        return format;
    if (compressed)
    {
        // From here on the data counts as plain pixels, because it will be decoded before it is
        // sent.
        compressed = false;
        decompress = true;
        if (const char* warning = DecompressWarning(format))
            ConsolePrintf("%s", warning);
    }
    return row.replacement != 0 ? row.replacement : kTexFormatRGBA32;
}

bool GetGLTextureFormat(const GLESTextureFormatTable& table, int format, GLint& internalFormat, GLint& glFormat, GLint& type)
{
    const GLESTextureFormat& row = table.Row(format);
    internalFormat = row.internalFormat;
    glFormat = row.format;
    type = row.type;
    return internalFormat > 0;
}

bool GetGLCompressedTextureFormat(const GLESTextureFormatTable& table, int format, int width, int height, GLint& internalFormat, int& byteSize)
{
    internalFormat = table.Row(format).internalFormat;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
    case kTexFormatETC_RGB4:
        byteSize = BlockBytes(width, height, 8);
        break;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
        byteSize = BlockBytes(width, height, 16);
        break;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // PVRTC has a least size: at two bits a pixel, 8 x 8 is counted as 16 x 8, which is 256
        // bits or 32 bytes. The four-bit case below raises 4 x 4 to 8 x 8, also 32 bytes.
        byteSize = (std::max(width, 16) * std::max(height, 8) * 2 + 7) / 8;
        break;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        byteSize = (std::max(width, 8) * std::max(height, 8) * 4 + 7) / 8;
        break;
    default:
        byteSize = 0;
        break;
    }
    return internalFormat > 0;
}

void UploadTexture2DGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, int dimension, const uint8_t* data, int width, int height, int format, int mipCount, int skipMipLevels)
{
    if (dimension != kTexDim2D)
    {
        CORVID_ERROR_AT(table.sourceFile, __LINE__, FormatString("Incorrect texture dimension! (dimension = %d)", dimension).c_str());
        return;
    }
    LevelUpload upload(table, format);
    // Binding comes before the parameter and image calls, which act on the bound texture.
    device.SetTexture(0, textureID, kTexDim2D);
    // Rows are tightly packed. With GL's default alignment of 4, a row of three RGB24 pixels would
    // be read as 12 bytes instead of 9.
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Clamped so that the last level is kept: with 4 levels and 10 to skip, skip is 3 and level 3
    // goes up as GL level 0.
    const int skip = std::max(0, std::min(mipCount - 1, skipMipLevels));
    if (caps.hasMipMaxLevel)
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);
    // Levels skipped for their size keep their numbers, so a number can pass the
    // deepest level GL has for the largest texture.
    int highestLevel = 0;
    // Ends at the base-two logarithm of the limit: 2048 gives 11. The 64-bit shift keeps the
    // doubling from overflowing.
    while ((int64_t(2) << highestLevel) <= caps.maxTextureSize)
        ++highestLevel;
    const uint8_t* src = data;
    for (int level = 0; level < mipCount; ++level)
    {
        if (level >= skip && level - skip <= highestLevel && width <= caps.maxTextureSize && height <= caps.maxTextureSize)
        {
            if (!upload.Send(GL_TEXTURE_2D, level - skip, width, height, upload.Prepare(src, width, height)))
                return;
        }
        // Runs for skipped levels too, and measures in the source format, since src walks the
        // source data rather than what was sent.
        src += CalculateImageSize(width, height, format);
        width = NextMipSize(width);
        height = NextMipSize(height);
    }
}

void UploadTextureSubData2DGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, const uint8_t* data, int mipLevel, int x, int y, int width, int height, int format)
{
    // The same table and caps lead to the same upload format as a full upload of this source
    // format, so the rectangle matches the stored texture.
    LevelUpload upload(table, format);
    GLint internalFormat = 0, glFormat = 0, type = 0;
    // A compressed rectangle can neither be sent nor converted here.
    if (upload.compressed || upload.decompress || !GetGLTextureFormat(table, upload.uploadFormat, internalFormat, glFormat, type) || glFormat <= 0)
    {
        ReportUnsupportedFormat(table, upload.uploadFormat);
        return;
    }
    device.SetTexture(0, textureID, kTexDim2D);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, GLenum(glFormat), GLenum(type), upload.Prepare(data, width, height));
}

void UploadTextureCubeGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, const uint8_t* data, int faceDataSize, int size, int format, int mipCount)
{
    LevelUpload upload(table, format);
    device.SetTexture(0, textureID, kTexDimCUBE);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at its own multiple of faceDataSize, whatever its mip levels add up to.
        // The product is 64-bit so that large faces do not overflow.
        const uint8_t* src = data + int64_t(face) * faceDataSize;
        int side = size;
        for (int level = 0; level < mipCount; ++level)
        {
            // The six face targets are consecutive GL values starting at positive X. A format
            // without a GL form ends the whole upload, not just this face.
            if (!upload.Send(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, side, side, upload.Prepare(src, side, side)))
                return;
            src += CalculateImageSize(side, side, format);
            side = NextMipSize(side);
        }
    }
}

bool ReadbackImageGLES(const GLESTextureFormatTable& table, ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32)
        return false;
    if (destX < 0 || destY < 0 || destX >= image.GetWidth() || destY >= image.GetHeight() || width <= 0 || height <= 0)
        return false;
    // Pixels that would land outside the image are not read.
    const ImageReference dest = image.ClipImage(destX, destY, width, height);
    // The read shrinks with the clipped rectangle; x and y stay, because destX and destY have been
    // checked to lie inside the image.
    width = dest.GetWidth();
    height = dest.GetHeight();
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL writes rows back to back: straight reads only fill images whose rows are
    // exactly the rectangle's width.
    const bool packedRows = height == 1 || dest.GetRowBytes() == width * GetBytesFromTextureFormat(format);
    // ES guarantees reading RGBA bytes. Any other pair is read directly only if it is the one the
    // implementation reports for the current framebuffer.
    bool straight = format == kTexFormatRGBA32;
    GLint glFormat = GL_RGBA, type = GL_UNSIGNED_BYTE;
    if (!straight)
    {
        GLint internalFormat = 0;
        GetGLTextureFormat(table, format, internalFormat, glFormat, type);
        GLint readFormat = 0, readType = 0;
        gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
        straight = readFormat == glFormat && readType == type;
    }
    if (straight && packedRows)
    {
        gGL.ReadPixels(x, y, width, height, GLenum(glFormat), GLenum(type), dest.GetImageData());
        return true;
    }
    // The fallback reads tightly packed RGBA and lets the blit convert the format and step over
    // any row padding in the image.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    BlitImage(dest, ImageReference(width, height, width * 4, kTexFormatRGBA32, rgba.data()), 0);
    return true;
}
