#include "Runtime/GfxDevice/opengles20/TextureFormatGLES20.h"
#include <GLES2/gl2ext.h>
#include <algorithm>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const GLint kNone = -1;

const GLES2TextureFormat kFormats[kTexFormatCount] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0},
    {kNone, kNone, kNone, kTexFormatRGBA32},
    {0, 0, 0, kTexFormatRGBA32},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0},
    {kNone, kNone, kNone, kTexFormatRGB24},
    {kNone, kNone, kNone, kTexFormatAlpha8},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kNone, kNone, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNone, kNone, 0},
    {GL_ETC1_RGB8_OES, kNone, kNone, 0},
    {kNone, kNone, kNone, 0},
    {kNone, kNone, kNone, 0},
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
};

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

int BlockBytes(int width, int height, int bytesPerBlock)
{
    return ((width + 3) / 4) * ((height + 3) / 4) * bytesPerBlock;
}
}

const GLES2TextureFormat& GetGLES2TextureFormat(int format)
{
    static const GLES2TextureFormat kUnknown = {0, 0, 0, 0};
    return format >= 0 && format < kTexFormatCount ? kFormats[format] : kUnknown;
}

int ResolveUploadFormat(int format, bool& compressed, bool& decompress)
{
    compressed = IsCompressedTextureFormat(format);
    decompress = false;
    const GLES2TextureFormat& row = GetGLES2TextureFormat(format);
    if (row.internalFormat > 0 && GetGraphicsCaps().supportsTextureFormat[format])
        return format;
    if (compressed)
    {
        compressed = false;
        decompress = true;
        if (const char* warning = DecompressWarning(format))
            ConsolePrintf("%s", warning);
    }
    return row.replacement != 0 ? row.replacement : kTexFormatRGBA32;
}

bool GetGLTextureFormat(int format, GLint& internalFormat, GLint& glFormat, GLint& type)
{
    const GLES2TextureFormat& row = GetGLES2TextureFormat(format);
    internalFormat = row.internalFormat;
    glFormat = row.format;
    type = row.type;
    return internalFormat > 0;
}

bool GetGLCompressedTextureFormat(int format, int width, int height, GLint& internalFormat, int& byteSize)
{
    internalFormat = GetGLES2TextureFormat(format).internalFormat;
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
