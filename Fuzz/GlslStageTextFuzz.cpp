#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/GLSLFogPatch.h"

// A program text from a data file: split into its stages, then each fog variant patched.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string common = text;
    const std::string vertex = ExtractGlslSection("VERTEX", text, common);
    const std::string fragment = ExtractGlslSection("FRAGMENT", common, common);
    for (int mode = 1; mode <= 3; ++mode)
    {
        std::string vertexText = common + vertex;
        std::string fragmentText = common + fragment;
        PatchGLSLFog(vertexText, fragmentText, mode);
    }
    return 0;
}
