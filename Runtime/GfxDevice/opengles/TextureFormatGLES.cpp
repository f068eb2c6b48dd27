/*
 * Describes in one constant table how texture formats are handed to GL. The format number is the
 * index, so a row added or removed in the middle shifts the meaning of all rows after it.
 * Uncompressed rows fill the three GL values, compressed ones only the first, and rows without a
 * GL form may name another engine format to convert to.
 */
#include "Runtime/GfxDevice/opengles/TextureFormatGLES.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexturesGLES.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const GLint kNone = -1;
// Written out for every gap, because rows left off the end of the array would be filled with 0
// instead of -1.
const GLESTextureFormat kNoRow = {kNone, kNone, kNone, 0};

// ARGBFloat, RGB24Alt and Alpha16 have no GL form here and convert silently;
// numbers without a format have no row at all.
const GLESTextureFormat kFormats[kTexFormatCount] = {
    kNoRow,
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0},
    {kNone, kNone, kNone, kTexFormatRGBA32},
    {kNone, kNone, kNone, kTexFormatRGBA32},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0},
    {kNone, kNone, kNone, kTexFormatRGB24},
    {kNone, kNone, kNone, kTexFormatAlpha8},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kNone, kNone, 0},
    kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNone, kNone, 0},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNone, kNone, 0},
    {GL_ETC1_RGB8_OES, kNone, kNone, 0},
    kNoRow,
    kNoRow,
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0},
    kNoRow, kNoRow, kNoRow,
};
}

const GLESTextureFormatTable& GetGLES11TextureFormats()
{
    // Being static, the table outlives the call and the returned reference stays valid.
    static const GLESTextureFormatTable kTable = {kFormats, "Runtime/GfxDevice/opengles/GfxDeviceGLES"};
    return kTable;
}
