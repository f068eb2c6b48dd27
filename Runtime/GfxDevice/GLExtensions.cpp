/*
 * Answers extension queries from a copy of the driver's string, matched by whole words. The copy
 * lasts until ResetGLExtensionCache.
 */
#include "Runtime/GfxDevice/GLExtensions.h"
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GLFunctions.h"

namespace
{
bool s_ExtensionsFetched = false;
bool s_HasExtensions = false;
std::string s_Extensions;
}

bool FindGLExtension(const char* extensions, const char* name)
{
    if (extensions == nullptr || name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    const char* start = extensions;
    while (const char* hit = std::strstr(start, name))
    {
        const char* end = hit + length;
        // The first test guards hit[-1], which would otherwise read before the list.
        const bool startsWord = hit == extensions || hit[-1] == ' ';
        const bool endsWord = *end == ' ' || *end == '\0';
        if (startsWord && endsWord)
            return true;
        // A partial hit is no answer yet: GL_OES_tex is first found inside GL_OES_texture, where a
        // 't' follows, so the search resumes one character on.
        start = hit + 1;
    }
    return false;
}

bool QueryGLExtension(const char* name)
{
    if (!s_ExtensionsFetched)
    {
        const GLubyte* text = gGL.GetString(GL_EXTENSIONS);
        s_HasExtensions = text != nullptr;
        s_Extensions = s_HasExtensions ? reinterpret_cast<const char*>(text) : "";
        // Set even when the driver returned null, so that a failed fetch also sticks until the
        // reset.
        s_ExtensionsFetched = true;
    }
    return s_HasExtensions && FindGLExtension(s_Extensions.c_str(), name);
}

bool QueryAnyGLExtension(const char* name, const char* otherName)
{
    return QueryGLExtension(name) || QueryGLExtension(otherName);
}

void ResetGLExtensionCache()
{
    s_ExtensionsFetched = false;
    s_HasExtensions = false;
    s_Extensions.clear();
}
