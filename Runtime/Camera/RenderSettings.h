#pragma once
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Shaders/Material.h"

// The level's scene-wide look: fog, ambient light, the sky material, halo and
// flare strengths, the halo texture and the spot-light cookie. Fog and the halo
// texture reach the device when the settings wake; the render loops apply the
// ambient colour for every pass.
class RenderSettings : public LevelGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, kClassIDRenderSettings)
    CORVID_DECLARE_TRANSFER()

    RenderSettings(MemoryLabel label, CreationMode mode);

    static void InitializeClass();

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;

    void ApplyFog();
    void ApplyAmbient();
    void ApplyHaloTexture();
    LightManager& GetLightManager() { return m_LightManager; }
    // The level's cookie, else the built-in soft one (none when the resources lack it).
    Texture2D* GetSpotCookie();
    // How much of a light at that distance the fog swallows.
    float CalcFogFactor(float distance) const;

    Corvid::Material* GetSkyboxMaterial() const { return m_SkyboxMaterial.Resolve(); }
    void SetSkyboxMaterial(Corvid::Material* material) { m_SkyboxMaterial = material; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end; }
    void SetHaloTexture(Texture2D* texture) { m_HaloTexture = texture; }
    void SetSpotCookie(Texture2D* texture) { m_SpotCookie = texture; }

private:
    LightManager m_LightManager;
    ColorRGBAf m_AmbientLight;
    float m_HaloStrength;
    float m_FlareStrength;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Corvid::Material> m_SkyboxMaterial;
};

// Manager slot 19; null when the level has none.
RenderSettings* GetRenderSettingsInstance();
