#pragma once
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

// One ES 2.0 context and device for the whole benchmark program; null when no
// context can be made.
inline GfxDeviceGLES20* GetGLES20BenchDevice()
{
    static GfxDeviceGLES20* device = [] {
        std::string error;
        PlatformGLContext* context = PlatformGLContext::Create(2, error);
        if (context == nullptr || !context->MakeCurrent())
        {
            std::fprintf(stderr, "no ES 2.0 context: %s\n", error.c_str());
            return static_cast<GfxDeviceGLES20*>(nullptr);
        }
        // The driver's banner stays out of the benchmark's output.
        std::fflush(stdout);
        const int savedStdout = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        GfxDeviceGLES20* made = static_cast<GfxDeviceGLES20*>(CreateGLES20Device());
        std::fflush(stdout);
        dup2(savedStdout, STDOUT_FILENO);
        close(null);
        close(savedStdout);
        return made;
    }();
    return device;
}
