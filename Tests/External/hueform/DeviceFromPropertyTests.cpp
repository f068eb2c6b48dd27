/*
 * Checks that shader values bound to property names are resolved against a property sheet when
 * they are handed to the device, so that the device stores plain numbers. The fixture fills one
 * sheet after the base runtime is up, and the first test passes literal, named and mixed values
 * with that sheet through the colour, blend, material and fog calls. The second test pins the
 * built-in values that a fresh device starts with.
 */
#include <gtest/gtest.h>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderValues.h"
#include "Tests/Support/ShaderRuntimeTest.h"

namespace
{
class DeviceFromPropertyTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        sheet.SetVector(FastPropertyName("_Color"), Vector4f(0.5F, 0.25F, 1, 1));
        sheet.SetFloat(FastPropertyName("_Cutoff"), 0.75F);
        sheet.SetFloat(FastPropertyName("_Shininess"), 0.125F);
    }

    Hueform::PropertySheet sheet;
};

TEST_F(DeviceFromPropertyTest, ValuesAreResolvedBeforeTheDeviceSeesThem)
{
    ShaderVectorValue color;
    color.SetProperty(FastPropertyName("_Color"));
    device.SetColorFromProperty(color, sheet);
    EXPECT_EQ(Vector4f(0.5F, 0.25F, 1, 1), device.color);

    ShaderFloatValue alphaRef(0.1F);
    alphaRef.SetProperty(FastPropertyName("_Cutoff"));
    device.SetBlendStateFromProperty(nullptr, alphaRef, sheet);
    EXPECT_EQ(0.75F, device.alphaReference);
    // SetValue drops the binding to _Cutoff, so the next call yields 0.2 and not the sheet's 0.75.
    alphaRef.SetValue(0.2F);
    device.SetBlendStateFromProperty(nullptr, alphaRef, sheet);
    EXPECT_EQ(0.2F, device.alphaReference);

    // A vector whose components mix literals and float properties.
    ShaderVectorValue mixed(1, 2, 3, 4);
    // Component 2 alone reads the sheet, so (1, 2, 3, 4) arrives as (1, 2, 0.75, 4).
    mixed.components[2].SetProperty(FastPropertyName("_Cutoff"));
    ShaderFloatValue shininess;
    shininess.SetProperty(FastPropertyName("_Shininess"));
    device.SetMaterialFromProperties(color, mixed, ShaderVectorValue(0, 0, 0, 1), ShaderVectorValue(9, 9, 9, 9), shininess, sheet);
    EXPECT_EQ(Vector4f(0.5F, 0.25F, 1, 1), device.material[0]);
    EXPECT_EQ(Vector4f(1, 2, 0.75F, 4), device.material[1]);
    EXPECT_EQ(Vector4f(9, 9, 9, 9), device.material[3]);
    EXPECT_EQ(0.125F, device.shininess);

    ShaderFloatValue start(10), end, density(0.5F);
    end.SetProperty(FastPropertyName("_Cutoff"));
    device.EnableFogFromProperties(kFogLinear, start, end, density, color, sheet);
    EXPECT_EQ(kFogLinear, device.fog.mode);
    EXPECT_EQ(10.0F, device.fog.start);
    EXPECT_EQ(0.75F, device.fog.end);
    EXPECT_EQ(0.5F, device.fog.density);
    EXPECT_EQ(0.25F, device.fog.color.g);
}

TEST_F(DeviceFromPropertyTest, BuiltinValuesOfAFreshDevice)
{
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        // Vector parameters 4 to 7 start as (1, 0, 0, 0), the others as zeros.
        const float x = i >= 4 && i < 8 ? 1.0F : 0.0F;
        EXPECT_EQ(Vector4f(x, 0, 0, 0), values.GetVectorParam(i)) << i;
    }
    EXPECT_EQ(0.0F, values.GetMatrixParam(11).m_Data[15]);
    // The sheet was not given this name, so the read has to fall back past it to find the device's
    // scale in w.
    device.SetInverseScale(0.5F);
    EXPECT_EQ(Vector4f(0, 0, 0, 0.5F), sheet.GetVector(FastPropertyName("corvid_Scale")));
}
}
