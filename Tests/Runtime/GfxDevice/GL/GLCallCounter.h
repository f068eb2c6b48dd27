#pragma once
#include <map>
#include <string>
#include "Runtime/GfxDevice/GLFunctions.h"

// Wraps every entry of the device's GL tables (the extension entries loaded at the
// time) while it lives: counts calls per entry
// point and answers glGetString and glGetIntegerv from given values before asking
// the driver. Puts the original table back when destroyed. One at a time.
class GLCallCounter
{
public:
    enum Entry
    {
#define CORVID_GL_COUNTER_ENTRY(name, glName) k##name,
        CORVID_GL_FUNCTIONS(CORVID_GL_COUNTER_ENTRY)
        CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_COUNTER_ENTRY)
#undef CORVID_GL_COUNTER_ENTRY
        kEntryCount
    };

    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    int Count(Entry entry) const;
    // Calls of every entry point but the driver queries (GetString, GetIntegerv, GetError).
    int StateCalls() const;
    // "Enable x2, BindTexture x1" for failure messages.
    std::string Describe() const;
    void Reset();

    // A null text makes glGetString answer null for that name.
    void OverrideString(GLenum name, const char* text);
    void OverrideInteger(GLenum name, GLint value);
};
