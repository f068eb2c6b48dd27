#pragma once
#include <GLES2/gl2.h>

// Render-texture formats as the GL ES devices store and read them back.

// The format and type that define a colour surface's texture.
void GetColorTextureStorage(int renderFormat, GLenum& glFormat, GLenum& type);
// The render-texture format of a colour renderbuffer's internal format; -1 for
// formats without one of their own (eight bits a channel among them).
int RenderFormatOfRenderbuffer(GLint internalFormat);
// The render-texture format of the bound framebuffer's colour bit counts.
int RenderFormatOfColorBits();
