/*
 * Stores a level's fog, ambient, sky, halo and cookie values and turns them into shader and device
 * state. Transfer moves the fields to or from stored data, CheckConsistency clamps two of them,
 * and WakeUp sends on the fog and halo texture. The header's setters only store, so a later change
 * to fog, ambient or halo texture needs the matching Apply call. Colours are kept as authored and
 * converted to the working space when applied.
 */
#include "Runtime/Camera/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/ShaderState.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(RenderSettings)
CORVID_IMPLEMENT_TRANSFER(RenderSettings)

namespace
{
const int kSerializedFlags = 0x800;
const char* const kSpotCookieName = "Soft.psd";

FastPropertyName LightTextureB0Name()
{
    static const FastPropertyName name("_LightTextureB0");
    return name;
}

FastPropertyName HaloFalloffName()
{
    static const FastPropertyName name("_HaloFalloff");
    return name;
}

void SetGlobalTexture(FastPropertyName name, Texture* texture)
{
    if (Hueform::PropertySheet* sheet = Hueform::GetGlobalProperties())
        sheet->SetTexture(name, texture);
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int index = 0;
    GfxDevice* device = GetGfxDevicePtr();
    // The index is used only when the lookup succeeds; an unknown name or a missing device drops
    // the value silently.
    if (device != nullptr && FindBuiltinVectorParam(name, &index))
        device->GetBuiltinParamValues().SetVectorParam(index, value);
}

Vector4f Splat(float value)
{
    return Vector4f(value, value, value, value);
}
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Fog, "m_Fog", kSerializedFlags);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSerializedFlags);
    transfer.Transfer(m_FogMode, "m_FogMode", kSerializedFlags);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSerializedFlags);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSerializedFlags);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSerializedFlags);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", kSerializedFlags);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSerializedFlags);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    Super::Transfer(transfer);
}

RenderSettings::RenderSettings(MemoryLabel label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_Fog(false)
    , m_FogMode(3)
    , m_LinearFogStart(0.0F)
    , m_LinearFogEnd(300.0F)
    , m_FogDensity(0.01F)
{
    // Sets the colours and both strengths, which the initialiser list leaves out.
    ResetToDefaults();
}

void RenderSettings::InitializeClass()
{
    // Data that names the field m_Ambient still loads into m_AmbientLight.
    RegisterAllowNameConversion(GetClassNameStatic(), "m_Ambient", "m_AmbientLight");
    // Looks the settings up on each call and keeps no pointer, so the check follows a change of
    // settings and answers false when there are none.
    Camera::SetSkyboxMaterialCheck([] {
        const RenderSettings* settings = GetRenderSettingsInstance();
        return settings != nullptr && settings->GetSkyboxMaterial() != nullptr;
    });
}

void RenderSettings::ResetToDefaults()
{
    m_AmbientLight = ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F);
    m_HaloStrength = 0.5F;
    m_FlareStrength = 1.0F;
    m_Fog = false;
    m_FogMode = 3;
    m_FogColor = ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F);
    m_LinearFogStart = 0.0F;
    m_LinearFogEnd = 300.0F;
    m_FogDensity = 0.01F;
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0F, 1.0F);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0F, 1.0F);
}

void RenderSettings::WakeUp(int mode)
{
    Super::WakeUp(mode);
    SetGlobalTexture(LightTextureB0Name(), GetBuiltinFalloffTexture());
    ApplyFog();
    ApplyHaloTexture();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DisableLights(0);
    // Halos and flares follow the strengths just read.
    if ((mode & kWakeUpLoadedBit) == 0)
    {
        // Skipped when the loaded bit is set. The casts below rely on the search returning only
        // lights or types derived from them.
        std::vector<Object*> lights;
        FindAllDerivedObjectPointers(kClassIDLight, &lights, false);
        for (Object* light : lights)
        {
            static_cast<Light*>(light)->UpdateHalo();
            static_cast<Light*>(light)->UpdateFlare();
        }
    }
}

void RenderSettings::ApplyFog()
{
    SetBuiltinVector("corvid_FogStart", Splat(m_LinearFogStart));
    SetBuiltinVector("corvid_FogEnd", Splat(m_LinearFogEnd));
    SetBuiltinVector("corvid_FogDensity", Splat(m_FogDensity));
    const ColorRGBAf color = ConvertColorToWorkingSpace(m_FogColor);
    SetBuiltinVector("corvid_FogColor", Vector4f(color.r, color.g, color.b, color.a));
    // Mode 0 stands for no fog, so m_FogMode keeps the chosen mode while fog is off. The other
    // values are sent either way.
    SetGlobalFogMode(m_Fog ? m_FogMode : 0);
}

void RenderSettings::ApplyAmbient()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // Halved after the conversion, not before, because the conversion need not be linear. Where it
    // changes nothing, the default 0.2 grey reaches the device as 0.1.
    const ColorRGBAf color = ConvertColorToWorkingSpace(m_AmbientLight) * 0.5F;
    const float ambient[4] = {color.r, color.g, color.b, color.a};
    device->SetAmbient(ambient);
}

void RenderSettings::ApplyHaloTexture()
{
    Texture2D* texture = m_HaloTexture.Resolve();
    SetGlobalTexture(HaloFalloffName(), texture != nullptr ? texture : GetBuiltinSoftCircleTexture());
}

Texture2D* RenderSettings::GetSpotCookie()
{
    if (Texture2D* cookie = m_SpotCookie.Resolve())
        return cookie;
    // One default cookie serves all settings objects. s_LookedUp is set even when the resource is
    // missing, so the search is not repeated; the reference is resolved on each call instead of
    // keeping a raw pointer to the texture.
    static PPtr<Texture2D> s_DefaultCookie;
    static bool s_LookedUp = false;
    if (!s_LookedUp)
    {
        s_DefaultCookie = GetBuiltinResource<Texture2D>(kSpotCookieName);
        s_LookedUp = true;
    }
    return s_DefaultCookie.Resolve();
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0F;
    // Squared exponential falloff, from 0 at no distance towards 1: density 0.01 at distance 50
    // gives d = 0.5 and 1 - exp(-0.25), about 0.22. The fog mode and the linear range play no
    // part.
    const float d = m_FogDensity * distance;
    return 1.0F - std::exp(-(d * d));
}

RenderSettings* GetRenderSettingsInstance()
{
    return GetManagerOfClass<RenderSettings>(kManagerRenderSettings);
}
