/*
 * Checks RenderSettings from both ends: the bytes it is stored as, and the values it pushes out to
 * shaders and the device. The fixture installs a recording device before starting the shader
 * runtime, then makes a new settings object for each test. Setters fill that object, an Apply call
 * sends its fields on, and the tests read them back from the builtin parameters, the global fog
 * mode or the recorded ambient color.
 */
#include <cmath>
#include <gtest/gtest.h>
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/ShaderState.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/ColorSpace.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Keeps a copy of the last ambient color passed in, so it can be compared after ApplyAmbient has
// returned.
class AmbientDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void SetAmbient(const float value[4]) override { std::copy(value, value + 4, ambient); }
    float ambient[4] = {};
};

class RenderSettingsTest : public testing::Test
{
protected:
    RenderSettingsTest() : device(trace) {}
    void SetUp() override
    {
        SetGfxDevice(&device);
        InitShaderRuntime();
        settings = NewObject<RenderSettings>();
    }
    void TearDown() override
    {
        DestroyObjectNow(settings);
        // The fog mode is global, so a test that left it at 2 would hand it on to the next one.
        SetGlobalFogMode(0);
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
    }
    Vector4f Builtin(const char* name)
    {
        int index = 0;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index));
        return device.GetBuiltinParamValues().GetVectorParam(index);
    }

    // Declared ahead of the device because the device is constructed with it.
    std::vector<std::string> trace;
    AmbientDevice device;
    RenderSettings* settings = nullptr;
};

Bytes Floats(std::initializer_list<float> values)
{
    Bytes bytes;
    for (float value : values)
        bytes = Concat({bytes, LittleEndian(value)});
    return bytes;
}

Bytes Reference(int32_t instanceID)
{
    return Concat({LittleEndian(instanceID), LittleEndian(int32_t(0))});
}

// Fog on, mode 2, the given density and halo strength.
Bytes StoredSettings(float density, float haloStrength)
{
    // The fog flag fills four bytes, one for the value and three zeros. With eight bytes for each
    // reference the whole record comes to 84 bytes, in exactly the order the fields are read and
    // written.
    return Concat({Bytes{1, 0, 0, 0}, Floats({0.1F, 0.2F, 0.3F, 0.4F}), LittleEndian(int32_t(2)), Floats({density, 5.0F, 50.0F}),
        Floats({0.6F, 0.7F, 0.8F, 0.9F}), Reference(11), Floats({haloStrength, 0.75F}), Reference(12), Reference(13)});
}
}

TEST_F(RenderSettingsTest, StoredFieldsRoundTripAndOutOfRangeStrengthsAreClamped)
{
    const Bytes stored = StoredSettings(0.5F, 0.25F);
    EXPECT_EQ(stored.size(), ReadObjectFields(stored, *settings));
    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(2, settings->GetFogMode());
    EXPECT_FLOAT_EQ(0.5F, settings->GetFogDensity());
    EXPECT_FLOAT_EQ(50.0F, settings->GetLinearFogEnd());
    EXPECT_FLOAT_EQ(0.9F, settings->GetAmbientLight().a);
    EXPECT_FLOAT_EQ(0.75F, settings->GetFlareStrength());
    // Also covers what no getter above looks at, such as the three references.
    EXPECT_EQ(stored, WriteObjectFields(*settings));

    ReadObjectFields(StoredSettings(2.0F, -1.0F), *settings);
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(1.0F, settings->GetFogDensity());
    EXPECT_FLOAT_EQ(0.0F, settings->GetHaloStrength());
}

TEST_F(RenderSettingsTest, FogReachesTheBuiltinsAndTheGlobalModeOnlyWhenOn)
{
    settings->SetFogMode(2);
    settings->SetLinearFogStart(4.0F);
    settings->SetLinearFogEnd(40.0F);
    settings->SetFogDensity(0.25F);
    settings->SetUseFog(false);
    settings->ApplyFog();
    // The settings still hold mode 2 here; only the global mode drops to 0, while the other fog
    // values are sent regardless.
    EXPECT_EQ(0, GetGlobalFogMode()) << "fog off";
    EXPECT_FLOAT_EQ(4.0F, Builtin("corvid_FogStart").w);
    EXPECT_FLOAT_EQ(40.0F, Builtin("corvid_FogEnd").x);
    EXPECT_FLOAT_EQ(0.25F, Builtin("corvid_FogDensity").z);
    EXPECT_FLOAT_EQ(0.5F, Builtin("corvid_FogColor").x);

    settings->SetUseFog(true);
    settings->ApplyFog();
    EXPECT_EQ(2, GetGlobalFogMode());
}

TEST_F(RenderSettingsTest, AmbientIsHalvedOnItsWayToTheDevice)
{
    settings->SetAmbientLight(ColorRGBAf(1, 1, 1, 1));
    settings->ApplyAmbient();
    EXPECT_EQ((std::vector<float>{0.5F, 0.5F, 0.5F, 0.5F}), std::vector<float>(device.ambient, device.ambient + 4));

    SetActiveColorSpace(kLinearColorSpace);
    settings->SetAmbientLight(ColorRGBAf(0.5F, 0.5F, 0.5F, 1));
    settings->ApplyAmbient();
    // Put back before the checks, since the color space is global.
    SetActiveColorSpace(kGammaColorSpace);
    EXPECT_NEAR(0.5F * GammaToLinear(0.5F), device.ambient[0], 1e-6F) << "decoded in linear space";
    EXPECT_FLOAT_EQ(0.5F, device.ambient[3]);
}

TEST_F(RenderSettingsTest, FogFactorFollowsTheSquaredExponentOnlyWithFog)
{
    // Density 0.01 times distance 100 is 1, and its square is 1, so the factor with fog is 1 -
    // exp(-1), about 0.632.
    settings->SetFogDensity(0.01F);
    EXPECT_EQ(0.0F, settings->CalcFogFactor(100.0F));
    settings->SetUseFog(true);
    EXPECT_NEAR(1.0F - std::exp(-1.0F), settings->CalcFogFactor(100.0F), 1e-6F);
    EXPECT_NEAR(0.632F, settings->CalcFogFactor(100.0F), 1e-3F);
}
