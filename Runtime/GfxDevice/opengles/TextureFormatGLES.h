#pragma once

struct GLESTextureFormatTable;

// How each engine texture format reaches ES 1.1.
const GLESTextureFormatTable& GetGLES11TextureFormats();
