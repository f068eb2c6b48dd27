/*
 * Creates, hands out and frees the state shared by shaders and materials. InitShaderRuntime must
 * run before the getters can return a sheet or an environment, and CleanupShaderRuntime sets the
 * pointers back to null, so the getters then return null again. Built-in texture environments are
 * not kept here; they come from the device.
 */
#include "External/hueform/ShaderRuntime.h"
#include <climits>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderTags.h"
#include "External/hueform/TexEnv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
bool s_Initialized = false;
Hueform::PropertySheet* s_GlobalProperties = nullptr;
TexEnv* s_DefaultTexEnvs[kTexDimCount] = {};
int s_GlobalMaximumLOD = INT_MAX;
}

void InitShaderRuntime()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_GlobalMaximumLOD = INT_MAX;
    s_GlobalProperties = new Hueform::PropertySheet;
    for (int dimension = 0; dimension < kTexDimCount; ++dimension)
    {
        TexEnv* env = new TexEnv;
        env->SetDimension(dimension);
        env->SetDeclaredDimension(dimension);
        s_DefaultTexEnvs[dimension] = env;
    }
}

void CleanupShaderRuntime()
{
    if (s_GlobalProperties != nullptr)
    {
        s_GlobalProperties->Release();
        s_GlobalProperties = nullptr;
    }
    for (TexEnv*& env : s_DefaultTexEnvs)
    {
        delete env;
        env = nullptr;
    }
    CleanupFastPropertyNames();
    // Ids restart at 0 afterwards, so tag ids obtained earlier no longer identify their texts.
    CleanupShaderTags();
    CleanupShaderKeywords();
    // Lets a later InitShaderRuntime build everything anew.
    s_Initialized = false;
}

namespace Hueform
{
PropertySheet* GetGlobalProperties()
{
    return s_GlobalProperties;
}

TexEnv* GetDefaultTexEnv(int dimension)
{
    return dimension >= 0 && dimension < kTexDimCount ? s_DefaultTexEnvs[dimension] : nullptr;
}

int GetGlobalMaximumShaderLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}
}

TexEnv* GetBuiltinTexEnv(FastPropertyName name)
{
    GfxDevice* device = GetGfxDevicePtr();
    // The device test comes first because the return below dereferences it, and the index test
    // keeps GetTexEnvParam below kBuiltinTextureParamCount.
    if (device == nullptr || !name.IsBuiltinTexture() || name.BuiltinIndex() >= kBuiltinTextureParamCount)
        return nullptr;
    return &device->GetBuiltinParamValues().GetTexEnvParam(name.BuiltinIndex());
}
