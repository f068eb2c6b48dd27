/*
 * Runs program texts through the support check and through creation while a device of the ES 1.1
 * kind is installed as the global one. No row yields a program; the rows differ in whether the
 * text counts as supported and in where the complaint goes: to stdout, to ShaderErrors or nowhere.
 */
#include <gtest/gtest.h>
#include "External/hueform/ShaderErrors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramKinds.h"
#include "Support/RecordingGfxDevice.h"

namespace
{
// A device of the ES 1.1 renderer kind.
class GLES11KindDevice : public RecordingGfxDevice
{
public:
    explicit GLES11KindDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) { m_Renderer = kGfxRendererOpenGLES; }
};

class GpuProgramKinds : public testing::Test
{
protected:
    GpuProgramKinds() : device(trace) {}
    void SetUp() override { SetGfxDevice(&device); }
    // Clears the global pointer while the device, a member of the fixture, still exists.
    void TearDown() override { SetGfxDevice(nullptr); }

    std::vector<std::string> trace;
    GLES11KindDevice device;
};

TEST_F(GpuProgramKinds, TextsByPrefix)
{
    struct Case
    {
        const char* text;
        // True does not promise a program: empty and unrecognized texts pass this check and fail
        // only in CreateGpuProgram.
        bool supported;
        const char* console;
        // Null when no ShaderErrors entry is expected. A quoted text is cut to ten characters, so
        // 0123456789abcdef shows up as 0123456789.
        const char* error;
    } cases[] = {
        {"!!GLES\nvoid main() {}", false, "", nullptr},
        {"!!ARBvp1.0\nEND", false, "", nullptr},
        {"3.0-!!ARBfp1.0\nEND", false, "", nullptr},
        {"!!GLSL", false, "", nullptr},
        {"ps_2_0 mov", false, "", nullptr},
        {"agal_vs", false, "", nullptr},
        {"!!ATIfs1.0", false, "@TODO: found ATIfs1.0 shader; those are not supported anymore\n", nullptr},
        {"!!error", true, "Shader had programs with errors, disabling subshader\n", nullptr},
        {"", true, "", "Empty program string"},
        {"abcd", true, "", "Unrecognized program string: abcd ..."},
        {"0123456789abcdef", true, "", "Unrecognized program string: 0123456789 ..."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.supported, IsGpuProgramTextSupported(c.text)) << c.text;
        ShaderErrors errors;
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, CreateGpuProgram(nullptr, c.text, errors)) << c.text;
        EXPECT_EQ(c.console, testing::internal::GetCapturedStdout()) << c.text;
        if (!c.error)
        {
            EXPECT_TRUE(errors.GetErrors().empty()) << c.text;
            continue;
        }
        // ASSERT rather than EXPECT, since begin() is dereferenced next and an empty collection
        // has nothing there.
        ASSERT_EQ(1u, errors.GetErrors().size()) << c.text;
        const ShaderError& error = *errors.GetErrors().begin();
        EXPECT_EQ(c.error, error.message);
        EXPECT_EQ(-1, error.line);
        EXPECT_FALSE(error.warning);
    }
}
} // namespace
