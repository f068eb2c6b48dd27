#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassReference.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/LinkedList.h"

class Texture;

// A point or spot light's strength at a squared distance, for choosing lights.
inline float LightAttenuation(float squaredDistance, float range)
{
    return 1.0F / (1.0F + squaredDistance * 25.0F / (range * range));
}

// The lens flare asset a light shows; known here by class and name only.
struct FlareClass
{
    static constexpr ClassID kClassID = kClassIDFlare;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
};
typedef ClassReference<FlareClass> FlareReference;

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2
};

enum LightmappingMode
{
    kLightmappingRealtimeOnly = 0,
    kLightmappingAuto = 1,
    kLightmappingBakedOnly = 2
};

// Which light matrix a light's attenuation texture is sampled through.
enum LightTextureMatrixKind
{
    kLightMatrixSpot = 0,
    kLightMatrixPoint = 1,
    kLightMatrixDirectionalCookie = 2,
    kLightMatrixDirectional = 3
};

// Stored with every light; nothing draws shadows here, but a shadowing directional
// light ranks as brighter.
struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0F;
    float m_Bias = 0.05F;
    float m_Softness = 4.0F;
    float m_SoftnessFade = 1.0F;

    void Clamp();

    DECLARE_SERIALIZED_RECORD(ShadowSettings)
};

// A light of the level: its stored description, the values the render loops need
// derived from it, and its membership in the level's light manager while it is
// enabled on an active game object.
class Light : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(Light, Behaviour, kClassIDLight)
    CORVID_DECLARE_TRANSFER()

    Light(MemoryLabel label, CreationMode mode);
    ~Light() override;

    // The "OnTransformChanged" handler and the "_LightTexture0" name.
    static void InitializeClass();

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    void OnTransformChanged();

    // Attenuation texture, matrix kind, keyword, final colour and spot values.
    void Precalc();
    const DeviceLightRecord& GetDeviceLight();
    void SetupDeviceLight(int slot);
    // Nothing is written for a directional light without cookie.
    void ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    void SetLightKeyword() const;
    // "_LightColor0" = final colour x scale; binds the attenuation texture when it resolves.
    void SetLightColorAndTexture(float scale) const;
    int GetLightmappingForRender() const;
    // A spot needs a range and an angle, a point light a range.
    bool IsValidToRender() const
    {
        return m_Type == kLightSpot ? m_Range >= 0.001F && m_SpotAngle >= 0.001F : (m_Type != kLightPoint || m_Range >= 1e-8F);
    }
    float AttenuationForSquaredDistance(float squaredDistance) const { return LightAttenuation(squaredDistance, m_Range); }
    void UpdateHalo();
    void UpdateFlare();

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity) { m_Intensity = intensity; }
    float GetRange() const { return m_Range; }
    void SetRange(float range) { m_Range = range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle) { m_SpotAngle = angle; }
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    bool HasCookie() const { return GetCookie() != nullptr; }
    Texture* GetAttenuationTexture() const;
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    int GetLightmapping() const { return m_Lightmapping; }
    void SetLightmapping(int mode) { m_Lightmapping = mode; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool value) { m_DrawHalo = value; }
    const ShadowSettings& GetShadows() const { return m_Shadows; }
    ShadowSettings& GetShadows() { return m_Shadows; }
    int GetTextureMatrixKind() const { return m_TextureMatrixKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // The direction of local (0, 0, 1), where the light shines, from the cached transform.
    Vector3f GetWorldDirection() const;
    // Transform's matrix without scale; identity without a transform.
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    ListNode<Light>& GetListNode() { return m_ListNode; }
    bool IsInLightManager() const { return m_ListNode.IsInList(); }

private:
    void CacheTransform();
    void UpdateSpotValues();
    int GetGameObjectLayerMask() const;
    bool IsEnabledAndActive() const;

    ListNode<Light> m_ListNode;
    Matrix4x4f m_WorldToLocal;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color;
    ColorRGBAf m_FinalColor;
    FlareReference m_Flare;
    PPtr<Texture> m_Cookie;
    uint32_t m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    int32_t m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    PPtr<Texture> m_AttenuationTexture;
    int32_t m_TextureMatrixKind;
    int32_t m_LightKeyword;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
    DeviceLightRecord m_DeviceLight;
    bool m_DeviceLightValid;
};
