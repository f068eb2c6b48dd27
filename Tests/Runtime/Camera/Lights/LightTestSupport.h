#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Quaternionf.h"

// A device that keeps what the light code hands it: the light slots, the number
// of lights in use, the ambient colour and the combiner-cache resets.
class LightsTestDevice : public QuietGfxDevice
{
public:
    void InvalidateTextureCombinerCache() override
    {
        ++combinerCacheResets;
        trace.push_back("ForgetCombiners");
    }
    void SetLight(int light, const DeviceLightRecord& data) override
    {
        if (light >= 0 && light < 8)
            lights[light] = data;
        trace.push_back("SetLight " + std::to_string(light));
    }
    void DisableLights(int startLight) override
    {
        lightsInUse = startLight;
        trace.push_back("LightsInUse " + std::to_string(startLight));
    }
    void SetAmbient(const float color[4]) override { ambient = ColorRGBAf(color[0], color[1], color[2], color[3]); }
    void SetWorldMatrix(const float matrix[16]) override { std::copy(matrix, matrix + 16, world.m_Data); }
    void SetViewMatrix(const float matrix[16]) override
    {
        std::copy(matrix, matrix + 16, view.m_Data);
        world = Matrix4x4f::identity;
        trace.push_back("SetView");
    }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }

    // Passes of the loop tests carry their number in the red tenths of their colour.
    void SetColor(const float color[4]) override { passTag = int(color[0] * 10.0F + 0.5F); }

    const Vector4f& Vector(int index) const { return GetBuiltinParamValues().GetVectorParam(index); }
    const Matrix4x4f& Matrix(int index) const { return GetBuiltinParamValues().GetMatrixParam(index); }

    DeviceLightRecord lights[8] = {};
    int lightsInUse = -1;
    int combinerCacheResets = 0;
    ColorRGBAf ambient = ColorRGBAf(0.0F, 0.0F, 0.0F, 0.0F);
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    std::vector<std::string> trace;
    int passTag = 0;
    // Run by the loop tests' renderers as they draw.
    std::function<void()> onDraw;
};

// A texture of the cube-map class, as the cookie check sees it.
class CubeCookieStandIn : public Texture
{
    CORVID_DECLARE_OBJECT_CLASS(CubeCookieStandIn, Texture, kClassIDCubemap)
    CubeCookieStandIn(MemoryLabel label, CreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return 4; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return 32; }
    int GetDataHeight() const override { return 32; }
    bool HasMipMap() const override { return false; }
    void ReloadToGfxDevice() override {}
};

// Render settings with their light manager in their slot, the test device as the
// current device, and game objects with a transform and a light, destroyed at the end.
class LightTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Corvid::GameObject* MakeGameObject(const char* name, bool active = true);
    // Active and enabled, so it is in the light manager.
    Light* MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf::identity, bool active = true);
    template<class T>
    T* MakeObject();
    LightManager& Manager() { return renderSettings->GetLightManager(); }

    LightsTestDevice device;
    RenderSettings* renderSettings = nullptr;
    std::vector<Corvid::GameObject*> made;
    std::vector<Object*> madeObjects;
};
