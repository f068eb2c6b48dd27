/*
 * Maps render-texture formats to GL storage and back again, either from a renderbuffer's internal
 * format or from the bit counts of the framebuffer bound at the time of the call.
 */
#include "Runtime/GfxDevice/RenderFormatGLES.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/Graphics/RenderTexture.h"

void GetColorTextureStorage(int renderFormat, GLenum& glFormat, GLenum& type)
{
    // Formats not named below keep this pair of eight bits a channel; the 4444 and 1555 formats
    // change only the type and stay GL_RGBA.
    glFormat = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    if (renderFormat == kRTFormatRGB565)
    {
        glFormat = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
    }
    else if (renderFormat == kRTFormatARGB4444)
        type = GL_UNSIGNED_SHORT_4_4_4_4;
    else if (renderFormat == kRTFormatARGB1555)
        type = GL_UNSIGNED_SHORT_5_5_5_1;
}

int RenderFormatOfRenderbuffer(GLint internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGBA4:
        return kRTFormatARGB4444;
    case GL_RGB5_A1:
        return kRTFormatARGB1555;
    case GL_RGB565:
        return kRTFormatRGB565;
    default:
        return -1;
    }
}

int RenderFormatOfColorBits()
{
    GLint red = 0, green = 0, blue = 0, alpha = 0;
    gGL.GetIntegerv(GL_RED_BITS, &red);
    gGL.GetIntegerv(GL_GREEN_BITS, &green);
    gGL.GetIntegerv(GL_BLUE_BITS, &blue);
    gGL.GetIntegerv(GL_ALPHA_BITS, &alpha);
    // All four counts must match: 5, 6, 5 and 0 give RGB565, while 8, 8, 8 and 8 match no test and
    // fall through to ARGB32.
    if (red == 4 && green == 4 && blue == 4 && alpha == 4)
        return kRTFormatARGB4444;
    if (red == 5 && green == 5 && blue == 5 && alpha == 1)
        return kRTFormatARGB1555;
    if (red == 5 && green == 6 && blue == 5 && alpha == 0)
        return kRTFormatRGB565;
    return kRTFormatARGB32;
}
