#pragma once
#include <GLES2/gl2.h>
#include <cstdint>

class GfxDevice;
class ImageReference;

// How one engine texture format (by number) reaches GL: internal format, format
// and type (-1 where GL has none, 0 for formats the device never uploads), and
// the format to convert or decode into when the GPU cannot take it (0: RGBA32).
struct GLESTextureFormat
{
    GLint internalFormat;
    GLint format;
    GLint type;
    int replacement;
};

// A device's rows, one per format number below kTexFormatCount, and the source
// its upload errors are reported from.
struct GLESTextureFormatTable
{
    const GLESTextureFormat* rows;
    const char* sourceFile;

    // The empty row for numbers outside the table.
    const GLESTextureFormat& Row(int format) const;
};

// The format an upload sends: the format itself when the table has it and the GPU
// takes it, else its replacement. `decompress` tells that a compressed format must
// be decoded first; then a console warning names the format's family.
int ResolveUploadFormat(const GLESTextureFormatTable& table, int format, bool& compressed, bool& decompress);
// False when the row has no GL internal format.
bool GetGLTextureFormat(const GLESTextureFormatTable& table, int format, GLint& internalFormat, GLint& glFormat, GLint& type);
bool GetGLCompressedTextureFormat(const GLESTextureFormatTable& table, int format, int width, int height, GLint& internalFormat, int& byteSize);

// Texture uploads and pixel read-backs shared by the GL ES devices. Formats the
// GPU cannot take are converted or decoded on the way; a level that can be
// neither goes up zero-filled. The texture is bound on unit 0 through `device`.
void UploadTexture2DGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, int dimension, const uint8_t* data, int width,
    int height, int format, int mipCount, int skipMipLevels);
void UploadTextureSubData2DGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, const uint8_t* data, int mipLevel, int x,
    int y, int width, int height, int format);
void UploadTextureCubeGLES(GfxDevice& device, const GLESTextureFormatTable& table, int textureID, const uint8_t* data, int faceDataSize, int size,
    int format, int mipCount);
// A rectangle of the bound framebuffer into the image at (destX, destY); false
// for image formats other than Alpha8, RGB24, RGBA32 and ARGB32.
bool ReadbackImageGLES(const GLESTextureFormatTable& table, ImageReference& image, int x, int y, int width, int height, int destX, int destY);
