/*
 * Defines both GL tables; the loader looks up null extension entries by "gl" plus the field name,
 * leaving filled ones alone.
 */
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Platform/PlatformGLContext.h"

GLFunctionTable gGL;
GLExtensionFunctionTable gGLExt;

void LoadGLExtensionFunctions()
{
#define CORVID_GL_EXTENSION_LOAD(name, type) \
    if (gGLExt.name == nullptr) \
        gGLExt.name = reinterpret_cast<type>(PlatformGLContext::GetProcAddress("gl" #name));
    CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_EXTENSION_LOAD)
#undef CORVID_GL_EXTENSION_LOAD
}
