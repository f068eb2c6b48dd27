/*
 * Reads the driver's strings and integers through gGL and stores what it learns in the graphics
 * caps. The video memory figure is an estimate from physical memory, not a driver answer.
 */
#include "Runtime/GfxDevice/GLDriverInfo.h"
#include <algorithm>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* GetDriverString(GLenum name)
{
    const GLubyte* text = gGL.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "<unknown>";
}
}

int GetGLIntegerOr(GLenum name, int fallback)
{
    // A driver that does not answer leaves the value as it was.
    GLint value = fallback;
    gGL.GetIntegerv(name, &value);
    return value;
}

void LogGLDriverInfo(GraphicsCaps& caps)
{
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.rendererString = GetDriverString(GL_RENDERER);
    caps.vendorString = GetDriverString(GL_VENDOR);
    caps.versionString = GetDriverString(GL_VERSION);
    caps.driverVersionString = caps.versionString;
    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
    if (const GLubyte* extensions = gGL.GetString(GL_EXTENSIONS))
        ConsolePrintf("%s\n", reinterpret_cast<const char*>(extensions));
    else
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure");
    caps.videoMemoryMB = float(EstimateVideoMemoryMB(QueryPhysicalMemoryMB()));
}

int EstimateVideoMemoryMB(int physicalMB)
{
    int powerOfTwo = 1;
    while (powerOfTwo < physicalMB)
        powerOfTwo *= 2;
    // Memory just below a power of two is taken as partly reserved for graphics. 768 MB gives 1024
    // - 768 = 256, within the cap of 1024 / 4, so 256. 1000 MB leaves only 24, so the floor 1000 /
    // 16 = 62 wins. An exact 512 leaves 0 and gives 32.
    return std::max(std::min(powerOfTwo - physicalMB, powerOfTwo / 4), physicalMB / 16);
}
