#include "Runtime/GfxDevice/GLESOnscreen.h"
#include <GLES2/gl2.h>
#include <cstring>
#include <string>

namespace
{
uint32_t s_OnscreenFramebuffer = 0;
}

void SetOnscreenFramebuffer(uint32_t framebuffer)
{
    s_OnscreenFramebuffer = framebuffer;
}

uint32_t GetOnscreenFramebuffer()
{
    return s_OnscreenFramebuffer;
}

bool QueryGLExtension(const char* name)
{
    static const std::string extensions = [] {
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        return " " + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "") + " ";
    }();
    return name != nullptr && *name != '\0' && extensions.find(" " + std::string(name) + " ") != std::string::npos;
}
