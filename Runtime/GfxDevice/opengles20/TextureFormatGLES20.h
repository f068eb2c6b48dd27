#pragma once

struct GLESTextureFormatTable;

// How each engine texture format reaches ES 2.0.
const GLESTextureFormatTable& GetGLES2TextureFormats();
