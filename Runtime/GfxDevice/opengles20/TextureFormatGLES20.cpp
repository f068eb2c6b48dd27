/*
 * Maps engine texture formats to the GL constants that describe them to ES 2.0, through one
 * constant table behind an accessor. A row holds either GL values or -1 or 0 in their place, in
 * some cases with another engine format in the last field.
 */
#include "Runtime/GfxDevice/opengles20/TextureFormatGLES20.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexturesGLES.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const GLint kNone = -1;

// Rows are positional: the engine format's number is the index, so inserting or dropping one
// shifts the formats after it. Compressed rows fill just the first field, since GL's compressed
// uploads take no separate pixel format and type.
const GLESTextureFormat kFormats[kTexFormatCount] = {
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
}

const GLESTextureFormatTable& GetGLES2TextureFormats()
{
    static const GLESTextureFormatTable kTable = {kFormats, "Runtime/GfxDevice/opengles20/GfxDeviceGLES20"};
    return kTable;
}
