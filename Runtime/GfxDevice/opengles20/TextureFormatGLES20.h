#pragma once
#include <GLES2/gl2.h>
#include <cstdint>

// How each engine texture format (by number) reaches ES 2.0: GL internal format,
// format and type (-1 where GL has none, 0 for formats this device never uploads),
// and the format to convert or decode into when the GPU cannot take it (0: RGBA32).
struct GLES2TextureFormat
{
    GLint internalFormat;
    GLint format;
    GLint type;
    int replacement;
};
const GLES2TextureFormat& GetGLES2TextureFormat(int format);

// The format an upload sends: the format itself when the GPU takes it, else its
// replacement. `decompress` tells that a compressed format must be decoded first;
// then a console warning names the format's family.
int ResolveUploadFormat(int format, bool& compressed, bool& decompress);

// False when the row has no GL internal format.
bool GetGLTextureFormat(int format, GLint& internalFormat, GLint& glFormat, GLint& type);
bool GetGLCompressedTextureFormat(int format, int width, int height, GLint& internalFormat, int& byteSize);
