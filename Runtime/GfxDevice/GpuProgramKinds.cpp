/*
 * Sorts program texts by their opening characters and turns the ones the running device can use
 * into program objects. GetGpuProgramTextKind does the sorting, and both the support check and the
 * creator act on its result. For a GLES text both also ask the current device for its renderer, so
 * a device must exist by then. Of all the kinds, only the GLES one leads to an object.
 */
#include "Runtime/GfxDevice/GpuProgramKinds.h"
#include <cstring>
#include "External/hueform/ShaderErrors.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kGLESPrefix[] = "!!GLES";

// A second ES 2.0 renderer kind that no device of this system has.
enum
{
    kRendererOpenGLES20Alt = 10
};

// The comparison is clipped to the text's length, so a text shorter than the prefix, the empty one
// included, does not match and nothing is read past its end.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool DeviceRunsGLES20()
{
    const int renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kRendererOpenGLES20Alt;
}
} // namespace

GpuProgramTextKind GetGpuProgramTextKind(const std::string& text)
{
    if (StartsWith(text, "!!ARBvp1.0") || StartsWith(text, "3.0-!!ARBvp1.0"))
        return kProgramTextARBVertex;
    if (StartsWith(text, "!!ARBfp1.0") || StartsWith(text, "3.0-!!ARBfp1.0"))
        return kProgramTextARBFragment;
    if (StartsWith(text, "!!GLSL"))
        return kProgramTextDesktopGLSL;
    if (StartsWith(text, kGLESPrefix))
        return kProgramTextGLES;
    if (StartsWith(text, "!!ATIfs1.0"))
        return kProgramTextATIFragment;
    static const char* const kOtherBackEnds[] = {"vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_dx11", "ps_dx11",
                                                 "vs_360", "ps_360", "sce_vp_rsx", "sce_fp_rsx", "agal_vs", "agal_ps"};
    for (const char* prefix : kOtherBackEnds)
    {
        if (StartsWith(text, prefix))
            return kProgramTextOtherBackEnd;
    }
    return kProgramTextUnrecognized;
}

bool IsGpuProgramTextSupported(const std::string& text)
{
    switch (GetGpuProgramTextKind(text))
    {
        case kProgramTextGLES:
            return DeviceRunsGLES20();
        case kProgramTextUnrecognized:
            return true;
        default:
            return false;
    }
}

GpuProgram* CreateGpuProgram(CompiledPassProgram* owner, const std::string& text, ShaderErrors& errors)
{
    const GpuProgramTextKind kind = GetGpuProgramTextKind(text);
    if (kind == kProgramTextGLES)
    {
        if (!DeviceRunsGLES20())
            return nullptr;
        // The constructor gets the text without its tag: "!!GLESvoid" is passed on as "void". The
        // caller receives a raw pointer from new.
        return new GlslGpuProgramGLES20(owner, text.substr(strlen(kGLESPrefix)));
    }
    if (kind == kProgramTextATIFragment)
    {
        ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
        return nullptr;
    }
    if (kind != kProgramTextUnrecognized)
        return nullptr;
    // Only the exact text "!!error" takes this path, which logs and leaves errors untouched.
    // "!!error foo" is reported as unrecognised instead, cut to its first ten characters, "!!error
    // fo".
    if (text == "!!error")
        ConsolePrintf("Shader had programs with errors, disabling subshader\n");
    else if (text.empty())
        errors.AddError("Empty program string", -1, false, false);
    else
        errors.AddError(FormatString("Unrecognized program string: %s ...", text.substr(0, 10).c_str()), -1, false, false);
    return nullptr;
}
