// Grab passes copy the current camera's view on Mesa: a named one once per camera,
// an unnamed one every time it is applied.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "External/hueform/GrabPass.h"
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/CurrentCamera.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Tests/Support/ShaderClasses.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"

namespace
{
// Answers each query with success and a copy of info, so a test switches the current camera by
// writing to info alone.
class StandInCamera : public CurrentCameraSource
{
public:
    bool GetCurrentCamera(CurrentCameraInfo& out) const override
    {
        out = info;
        return true;
    }
    CurrentCameraInfo info;
};

class GrabPassDraw : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        // Both subsystems start after the global device is set and before any shader is parsed,
        // and TearDown closes them in the opposite order.
        InitShaderRuntime();
        InitRenderBufferManager();
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
        Device().SetWorldMatrix(Matrix4x4f::identity.m_Data);
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        camera.info.identity = 1;
        camera.info.pixelRect = Rectf(0, 0, kSize, kSize);
        camera.info.projection = Matrix4x4f::identity;
        SetCurrentCameraSource(&camera);
        // Grab passes count as passes, so GetPass(0) is the named grab, 1 the unnamed one, 2
        // samples _Named and 3 samples _GrabTexture. ZTest Always and Cull Off keep depth and
        // winding from hiding the quad.
        std::string text =
            "Shader \"Grabs\" { SubShader {"
            " GrabPass { \"_Named\" } GrabPass { }"
            " Pass { ZTest Always Cull Off SetTexture [_Named] { combine texture } }"
            " Pass { ZTest Always Cull Off SetTexture [_GrabTexture] { combine texture } } } }";
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        shader.reset(ParseShaderSource(text.c_str(), text.size(), parsed, errors, Device().GetRenderer()));
        ASSERT_NE(nullptr, shader);
        shader->PostParse();
        sheet = shader->MakeProperties();
    }
    void TearDown() override
    {
        // Grabs, sheet and shader go first, while the runtime, the buffer manager and the device
        // they were made with are still in place.
        ReleaseGrabTextures();
        sheet->Release();
        shader.reset();
        SetCurrentCameraSource(nullptr);
        GetRenderBufferManager().DestroyAll();
        CleanupRenderBufferManager();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    void Clear(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1};
        Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
    }
    void ApplyPass(int index) { shader->GetSubShader(0).GetPass(index)->Apply(*sheet); }
    // Draws the texture the pass samples over the whole target and reads the middle back.
    std::array<uint8_t, 4> DrawSampled(int passIndex)
    {
        ApplyPass(passIndex);
        // With identity matrices the corners are clip coordinates, so -1 to 1 covers the whole
        // target, and (8, 8) is the middle of 16 x 16.
        Device().ImmediateBegin(kPrimitiveQuads);
        Device().ImmediateVertex(-1, -1, 0);
        Device().ImmediateVertex(-1, 1, 0);
        Device().ImmediateVertex(1, 1, 0);
        Device().ImmediateVertex(1, -1, 0);
        Device().ImmediateEnd();
        return ReadPixel(8, 8);
    }

    StandInCamera camera;
    std::unique_ptr<IntShader> shader;
    Hueform::PropertySheet* sheet = nullptr;
};

const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};

TEST_F(GrabPassDraw, ANamedGrabHappensOncePerCameraAnUnnamedOneEveryTime)
{
    // Both grabs take red here. After the green clear, pass 0 still finds camera 1 served and
    // keeps red, while pass 1 copies green.
    Clear(1, 0, 0);
    ApplyPass(0);
    ApplyPass(1);
    Clear(0, 1, 0);
    ApplyPass(0);
    ApplyPass(1);
    // The named texture kept the first grab; the unnamed one took the second.
    EXPECT_EQ(kRed, DrawSampled(2));
    // The previous draw left red on the target. Blue matches neither grab, so a green pixel can
    // come only from the sampled texture.
    Clear(0, 0, 1);
    EXPECT_EQ(kGreen, DrawSampled(3));

    // Another camera grabs afresh.
    camera.info.identity = 2;
    // _Named still holds red for camera 1. Had the new identity been ignored, the last draw would
    // show red instead of green.
    Clear(0, 1, 0);
    ApplyPass(0);
    EXPECT_EQ(kGreen, DrawSampled(2));
}
} // namespace
