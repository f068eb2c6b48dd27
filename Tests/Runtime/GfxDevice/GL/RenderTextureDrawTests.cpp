// A render texture asset on Mesa: drawn into as the target, then sampled by a pass
// drawing on the screen.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// Registers the class once for the whole process, before the first test runs, because the tests
// create RenderTexture objects through the class system.
class RenderTextureClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<RenderTexture>();
        InitializeClassRegistry();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new RenderTextureClassEnvironment);

class RenderTextureDraw : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        // Binding a null render texture returns to this framebuffer, the one that ReadPixel looks
        // at.
        SetOnscreenFramebuffer(s_Framebuffer);
        SetGfxDevice(&Device());
        InitShaderRuntime();
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
        Device().SetWorldMatrix(Matrix4x4f::identity.m_Data);
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        // The property defaults to white, so a texture that never reached the pass would give a
        // white quad and not a green one. The combiner passes the texel through unchanged.
        const std::string text = "Shader \"Sampled\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} }"
                                 " SubShader { Pass { ZTest Always Cull Off SetTexture [_MainTex] { combine texture } } } }";
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        shader.reset(ParseShaderSource(text.c_str(), text.size(), parsed, errors, Device().GetRenderer()));
        ASSERT_NE(nullptr, shader);
        shader->PostParse();
        sheet = shader->MakeProperties();
    }
    void TearDown() override
    {
        // The sheet can still refer to a render texture, so it is released before the textures are
        // destroyed.
        sheet->Release();
        shader.reset();
        // The textures are collected first and destroyed afterwards, so the search is over before
        // any object goes away. This happens while the device is still set, since their surfaces
        // belong to it.
        std::vector<Object*> textures;
        FindAllDerivedObjectPointers(kClassIDRenderTexture, &textures, false);
        for (Object* texture : textures)
            DestroyAndFreeObject(texture);
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        // Brings the fixture's framebuffer back, whatever the destruction of the textures left
        // bound.
        glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    void Clear(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1};
        Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
    }

    std::unique_ptr<IntShader> shader;
    Hueform::PropertySheet* sheet = nullptr;
};

const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};
const std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};
}

TEST_F(RenderTextureDraw, WhatIsDrawnIntoTheTextureIsWhatAPassSamples)
{
    RenderTexture* texture = NewObject<RenderTexture>("target");
    // The target is smaller than the 16 x 16 screen, so a mix-up of the two sizes shows in the
    // pixels read below.
    texture->SetWidth(8);
    texture->SetHeight(8);
    ASSERT_TRUE(texture->Create());

    ASSERT_TRUE(RenderTexture::BindAsRenderTarget(texture, -1, 0));
    Clear(0, 1, 0);
    RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
    // No render manager here to give the window's viewport back.
    Device().SetViewport(0, 0, kSize, kSize);
    // The screen turns red after the texture turned green, so green on the screen later can only
    // have been sampled.
    Clear(1, 0, 0);
    EXPECT_EQ(kRed, ReadPixel(8, 8)) << "the screen is drawn on again";

    // The texture goes into the sheet before Apply, which reads the sheet's values when it sets up
    // the pass.
    sheet->SetTexture(FastPropertyName("_MainTex"), texture);
    shader->GetSubShader(0).GetPass(0)->Apply(*sheet);
    Device().ImmediateBegin(kPrimitiveQuads);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(-1, 1, 0);
    Device().ImmediateVertex(1, 1, 0);
    Device().ImmediateVertex(1, -1, 0);
    Device().ImmediateEnd();
    EXPECT_EQ(kGreen, ReadPixel(8, 8));
    // A point near the top left corner. With the viewport left at 8 x 8 the quad would end at
    // pixel 7, and both this pixel and (8, 8) would stay red.
    EXPECT_EQ(kGreen, ReadPixel(1, 14));
}

TEST_F(RenderTextureDraw, TheTestRendererDrawsTheFrontOfItsBoundsThroughABuffer)
{
    const std::string text = "Shader \"Flat\" { SubShader { Pass { ZTest Always Cull Off Color (0, 0, 1, 1) } } }";
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    std::unique_ptr<IntShader> flat(ParseShaderSource(text.c_str(), text.size(), parsed, errors, Device().GetRenderer()));
    ASSERT_NE(nullptr, flat);
    flat->PostParse();
    Clear(1, 0, 0);
    {
        // The right half of clip space.
        TestRenderer renderer(AABB(Vector3f(0.5F, 0, 0), Vector3f(0.5F, 1, 0.5F)));
        // The sheet was made for the fixture's other shader, which does no harm because this pass
        // names no property. The returned channels tell the renderer which vertex data the pass
        // wants.
        const ChannelAssigns* channels = flat->GetSubShader(0).GetPass(0)->Apply(*sheet);
        ASSERT_NE(nullptr, channels);
        renderer.Render(0, *channels);
        // A second draw of the same subset has to work as well, and adds its own entry to
        // renderedSubsets.
        renderer.Render(0, *channels);
        EXPECT_EQ(renderer.renderedSubsets, (std::vector<int>{0, 0}));
    }
    // Centre 0.5 and extent 0.5 give x from 0 to 1, which is pixels 8 to 15. Pixel 12 is inside
    // and turns blue, while pixel 3 keeps the red of the clear.
    EXPECT_EQ(kBlue, ReadPixel(12, 8));
    EXPECT_EQ(kRed, ReadPixel(3, 8));
}
