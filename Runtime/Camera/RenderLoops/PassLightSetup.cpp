/*
 * Puts the lights for the pass about to be drawn into built-in shader values, device light slots
 * and global keywords. The forward base pass takes SH, a few vertex lights and the main light, the
 * add pass one light, and the vertex pass uses the device's slots instead. All of this is shared
 * device state: whatever a function does not write keeps its value from an earlier pass.
 */
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include <algorithm>
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
int VertexLightKeyword()
{
    static const int keyword = GetShaderKeywordIndex("VERTEXLIGHT_ON");
    return keyword;
}

Vector4f MainLightDirection(const Light& light)
{
    // Negated to point towards the light; a w of 0 marks a direction, where SetupForwardAddPass
    // gives positions a w of 1.
    const Vector3f toLight = -light.GetWorldDirection();
    return Vector4f(toLight.x, toLight.y, toLight.z, 0.0F);
}
}

void SetSHConstants(const float sh[kSHFloatCount])
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Red, green and blue lie side by side for each coefficient: coefficient 2, green, is sh[7].
    auto at = [sh](int coefficient, int channel) { return sh[coefficient * 3 + channel]; };
    for (int c = 0; c < 3; ++c)
    {
        // Coefficient 6 belongs to a 3z²-1 term. Its constant part is folded into w here:
        // 0.07884789 is a third of the 0.23654369 that scales the same coefficient below.
        values.SetVectorParam(kShaderVecSHAr + c,
            Vector4f(-0.32573497F * at(3, c), -0.32573497F * at(1, c), 0.32573497F * at(2, c), 0.28209478F * at(0, c) - 0.07884789F * at(6, c)));
        values.SetVectorParam(kShaderVecSHBr + c,
            Vector4f(0.27313709F * at(4, c), -0.27313709F * at(5, c), 0.23654369F * at(6, c), -0.27313709F * at(7, c)));
    }
    values.SetVectorParam(kShaderVecSHC, Vector4f(0.13656855F * at(8, 0), 0.13656855F * at(8, 1), 0.13656855F * at(8, 2), 1.0F));
}

void SetupAlwaysPass()
{
    GetGfxDevice().DisableLights(0);
    const float none[kSHFloatCount] = {};
    SetSHConstants(none);
}

void SetupVertexPassLights(int count, Light* const* lights)
{
    // With 10 lights and 8 slots the first 8 are set, so the order of the list decides which
    // lights drop out.
    const int used = std::min(count, GetGraphicsCaps().maxLights);
    for (int i = 0; i < used; ++i)
        lights[i]->SetupDeviceLight(i);
    GetGfxDevice().DisableLights(used);
}

void SetupForwardBasePass(const ForwardLightsBlock& block)
{
    SetSHConstants(block.sh);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    Light* const* lights = block.GetLights();
    const int vertexCount = std::min<int>(block.vertexLightCount, kMaxForwardVertexLights);
    // Slots without a light stay black, so the four-light vectors can be written whole whatever
    // the count.
    Vector4f colors[kMaxForwardVertexLights] = {};
    float x[kMaxForwardVertexLights] = {}, y[kMaxForwardVertexLights] = {}, z[kMaxForwardVertexLights] = {};
    float attenuation[kMaxForwardVertexLights] = {1.0F, 1.0F, 1.0F, 1.0F};
    for (int i = 0; i < vertexCount; ++i)
    {
        // The list holds the pixel lights first and the vertex lights after them.
        const Light& light = *lights[block.pixelLightCount + i];
        // With an intensity of 1 and a pixelFade of 0.75, the repeated light gets 2 * 0.25 = 0.5.
        // If it is also the only vertex light, vertexFade is not applied to it.
        float scale = 2.0F * light.GetIntensity();
        // Only the faded pixel light repeated in front takes the rest of its share;
        // otherwise the last vertex light fades.
        if (i == 0 && block.fadedLightInserted)
            scale *= 1.0F - block.pixelFade;
        else if (i == vertexCount - 1)
            scale *= block.vertexFade;
        const ColorRGBAf color = ConvertColorToWorkingSpace(light.GetColor());
        colors[i] = Vector4f(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
        const Vector3f& position = light.GetWorldPosition();
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
        // Makes squared distance times attenuation reach 25 at the edge of the range: a range of
        // 10 gives 0.25, and 100 * 0.25 = 25. The range must not be zero.
        attenuation[i] = 25.0F / (light.GetRange() * light.GetRange());
    }
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    if (vertexCount > 0)
    {
        // One vector per axis rather than per light, so a shader can work on four lights at once.
        values.SetVectorParam(kShaderVec4LightPosX0, Vector4f(x[0], x[1], x[2], x[3]));
        values.SetVectorParam(kShaderVec4LightPosY0, Vector4f(y[0], y[1], y[2], y[3]));
        values.SetVectorParam(kShaderVec4LightPosZ0, Vector4f(z[0], z[1], z[2], z[3]));
        values.SetVectorParam(kShaderVec4LightAtten0, Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        for (int i = 0; i < kMaxForwardVertexLights; ++i)
            values.SetVectorParam(kShaderVecLightColor0 + i, colors[i]);
        // The keyword is global, so it is set or cleared for each base pass; otherwise the
        // previous object's choice would carry over.
        keywords.Enable(VertexLightKeyword());
    }
    else
        keywords.Disable(VertexLightKeyword());

    Light* main = block.mainLight;
    if (main == nullptr)
    {
        // Without a main light only its colour is written, as black; position, matrix and light
        // keyword are left alone.
        values.SetVectorParam(kShaderVecPixelLightColor0, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
        return;
    }
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, MainLightDirection(*main));
    main->ComputeLightMatrix(main->GetWorldToLocalMatrix(), values.GetMatrixParam(kShaderMatLightMatrix0));
    main->SetLightKeyword();
    main->SetLightColorAndTexture(1.0F);
}

void SetupForwardAddPass(Light& light, float fade)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    if (light.GetType() == kLightDirectional)
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, MainLightDirection(light));
    else
    {
        const Vector3f& position = light.GetWorldPosition();
        values.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(position.x, position.y, position.z, 1.0F));
    }
    light.ComputeLightMatrix(light.GetWorldToLocalMatrix(), values.GetMatrixParam(kShaderMatLightMatrix0));
    light.SetLightKeyword();
    // The base pass gives its main light the full 1.0, while here the caller's fade is passed on.
    light.SetLightColorAndTexture(fade);
}
