/*
 * Swaps the entries of the global tables gGL and gGLExt for wrappers that add to a count per entry
 * and forward to saved copies of the tables. The wrappers are plain functions with no object to
 * carry state, so the counts, the saved tables and the override maps are file-level variables that
 * belong to the one living counter. GetString and GetIntegerv get hand-written replacements that
 * look in the override maps before they ask the driver. Construction saves, installs and then
 * zeroes the counts; destruction restores the tables and empties the maps.
 */
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include <cassert>

namespace
{
GLFunctionTable s_Original;
GLExtensionFunctionTable s_OriginalExt;
int s_Counts[GLCallCounter::kEntryCount];
GLCallCounter* s_Active = nullptr;
std::map<GLenum, std::string> s_Strings;
std::map<GLenum, bool> s_NullStrings;
std::map<GLenum, GLint> s_Integers;

const char* const kEntryNames[] = {
#define CORVID_GL_COUNTER_NAME(name, glName) #name,
    CORVID_GL_FUNCTIONS(CORVID_GL_COUNTER_NAME)
    CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_COUNTER_NAME)
#undef CORVID_GL_COUNTER_NAME
};

// The partial specialization takes the return and argument types out of a function pointer type,
// so one macro body fits each signature, void returns included.
#define CORVID_GL_COUNTER_WRAPPER(name, glName) \
    template<class F> \
    struct name##Wrapper; \
    template<class R, class... A> \
    struct name##Wrapper<R (*)(A...)> \
    { \
        static R Call(A... arguments) \
        { \
            ++s_Counts[GLCallCounter::k##name]; \
            return s_Original.name(arguments...); \
        } \
    };
CORVID_GL_FUNCTIONS(CORVID_GL_COUNTER_WRAPPER)
#undef CORVID_GL_COUNTER_WRAPPER

#define CORVID_GL_COUNTER_EXT_WRAPPER(name, type) \
    template<class F> \
    struct name##Wrapper; \
    template<class R, class... A> \
    struct name##Wrapper<R(GL_APIENTRY*)(A...)> \
    { \
        static R GL_APIENTRY Call(A... arguments) \
        { \
            ++s_Counts[GLCallCounter::k##name]; \
            return s_OriginalExt.name(arguments...); \
        } \
    };
CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_COUNTER_EXT_WRAPPER)
#undef CORVID_GL_COUNTER_EXT_WRAPPER

const GLubyte* GetStringOverride(GLenum name)
{
    ++s_Counts[GLCallCounter::kGetString];
    // Asked before the texts, so a null answer wins when a name has both.
    if (s_NullStrings.count(name) != 0)
        return nullptr;
    auto found = s_Strings.find(name);
    // The pointer leads into the string held by the map and is good only until that override
    // changes or the counter is destroyed.
    if (found != s_Strings.end())
        return reinterpret_cast<const GLubyte*>(found->second.c_str());
    return s_Original.GetString(name);
}

void GetIntegervOverride(GLenum name, GLint* value)
{
    ++s_Counts[GLCallCounter::kGetIntegerv];
    auto found = s_Integers.find(name);
    if (found != s_Integers.end())
        *value = found->second;
    else
        s_Original.GetIntegerv(name, value);
}
}

GLCallCounter::GLCallCounter()
{
    // A second counter would save the first one's wrappers as the originals, and each wrapper
    // would then call itself without end.
    assert(s_Active == nullptr);
    s_Active = this;
    s_Original = gGL;
    s_OriginalExt = gGLExt;
#define CORVID_GL_COUNTER_INSTALL(name, glName) gGL.name = &name##Wrapper<decltype(&::glName)>::Call;
    CORVID_GL_FUNCTIONS(CORVID_GL_COUNTER_INSTALL)
#undef CORVID_GL_COUNTER_INSTALL
#define CORVID_GL_COUNTER_INSTALL_EXT(name, type) \
    if (gGLExt.name != nullptr) \
        gGLExt.name = &name##Wrapper<type>::Call;
    CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_COUNTER_INSTALL_EXT)
#undef CORVID_GL_COUNTER_INSTALL_EXT
    gGL.GetString = &GetStringOverride;
    // Like the GetString line above, this overwrites the wrapper the macro has just installed, so
    // it must come after it.
    gGL.GetIntegerv = &GetIntegervOverride;
    Reset();
}

GLCallCounter::~GLCallCounter()
{
    gGL = s_Original;
    gGLExt = s_OriginalExt;
    // The maps outlive the object; entries left here would answer for the next counter.
    s_Strings.clear();
    s_NullStrings.clear();
    s_Integers.clear();
    s_Active = nullptr;
}

int GLCallCounter::Count(Entry entry) const
{
    return s_Counts[entry];
}

int GLCallCounter::StateCalls() const
{
    int total = 0;
    for (int entry = 0; entry < kEntryCount; ++entry)
        if (entry != kGetString && entry != kGetIntegerv && entry != kGetError)
            total += s_Counts[entry];
    return total;
}

std::string GLCallCounter::Describe() const
{
    std::string text;
    for (int entry = 0; entry < kEntryCount; ++entry)
        if (s_Counts[entry] != 0)
            text += std::string(text.empty() ? "" : ", ") + kEntryNames[entry] + " x" + std::to_string(s_Counts[entry]);
    return text;
}

void GLCallCounter::Reset()
{
    // Only the counts go back to zero; overrides stay in force.
    for (int& count : s_Counts)
        count = 0;
}

void GLCallCounter::OverrideString(GLenum name, const char* text)
{
    if (text == nullptr)
        s_NullStrings[name] = true;
    else
        s_Strings[name] = text;
}

void GLCallCounter::OverrideInteger(GLenum name, GLint value)
{
    s_Integers[name] = value;
}
