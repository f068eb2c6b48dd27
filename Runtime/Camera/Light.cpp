/*
 * Keeps a light's stored description and derives from it what rendering needs: attenuation
 * texture, matrix kind, shader keyword, final colour and device record. Precalc computes most of
 * these, while GetDeviceLight fills the device record on demand, guarded by m_DeviceLightValid.
 * The plain setters store a value and refresh nothing, so a change reaches the derived values once
 * Precalc has run. JoinUpdateManager and LeaveUpdateManager tie the light to the light manager,
 * its halo and its flare, which are placed by the position and direction that CacheTransform last
 * took from the transform.
 */
#include "Runtime/Camera/Light.h"
#include <algorithm>
#include <cmath>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/BitFieldRecord.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Light)
CORVID_IMPLEMENT_TRANSFER(Light)

namespace
{
const char* const kSourceFile = "Runtime/Camera/Light";
const int kTypeTreeVersion = 3;
const float kPi = 3.14159265358979F;
// The light keywords are the first five of the keyword table.
const int kLightKeywordCount = 5;
const int kKeywordSpot = 0;
const int kKeywordDirectional = 1;
const int kKeywordDirectionalCookie = 2;
const int kKeywordPoint = 3;
const int kKeywordPointCookie = 4;
// Flares are never drawn over layers 1 and 2.
const uint32_t kFlareIgnoreLayers = 6;

// Set up in InitializeClass, which has to run before SetLightColorAndTexture binds a texture under
// this name.
FastPropertyName s_LightTexture0;

// Registered under Light's class ID, which is what makes the downcast valid.
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

// Null when the light has no game object or that object has no transform; callers handle both
// alike.
Transform* FindTransform(const Light& light)
{
    Corvid::GameObject* gameObject = light.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
}

// Limits the three filter values and leaves type, resolution and strength as stored: a bias of 12
// becomes 10, a softness of 0 becomes 1.
void ShadowSettings::Clamp()
{
    m_Bias = std::clamp(m_Bias, 0.0F, 10.0F);
    m_Softness = std::clamp(m_Softness, 1.0F, 8.0F);
    m_SoftnessFade = std::clamp(m_SoftnessFade, 0.1F, 5.0F);
}

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

// The order of the calls is the order of the fields in the serialized data, so moving one changes
// the layout.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", 0x800);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    // Two bools come just before; aligning puts the following reference back on a boundary.
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    // The mask travels inside a record, so it is copied in before the transfer and back out
    // afterwards. When reading, this picks up the new bits; when writing, it stores the same value
    // again.
    BitFieldRecord mask = {m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}

// The two handles mark "none" differently: 0 for the halo, -1 for the flare. Tests on them must
// not be swapped.
Light::Light(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_ListNode(this)
    , m_WorldPosition(0.0F, 0.0F, 0.0F)
    , m_ActuallyLightmapped(false)
    , m_TextureMatrixKind(kLightMatrixPoint)
    , m_LightKeyword(kKeywordDirectional)
    , m_HaloHandle(0)
    , m_FlareHandle(-1)
    , m_DeviceLight()
    , m_DeviceLightValid(false)
{
    // With an identity matrix GetWorldDirection gives (0, 0, 1) until a transform has been cached.
    Matrix4x4SetIdentity(m_WorldToLocal);
    m_FinalColor = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    ResetToDefaults();
}

Light::~Light()
{
    // The node lives inside this object, so a list still holding it would point into freed memory.
    UnlinkListNode(m_ListNode);
}

void Light::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
    s_LightTexture0.Init("_LightTexture0");
}

void Light::ResetToDefaults()
{
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    m_Intensity = 1.0F;
    m_Range = 10.0F;
    m_CookieSize = 10.0F;
    m_SpotAngle = 30.0F;
    m_Lightmapping = kLightmappingAuto;
    // Must follow the assignment of m_SpotAngle. For 30 degrees the half angle is 15, giving a
    // cotangent of about 3.73 and an inverse cosine of about 1.035.
    UpdateSpotValues();
    m_RenderMode = kLightRenderModeAuto;
    m_DrawHalo = false;
    m_Type = kLightPoint;
    m_CullingMask = 0xFFFFFFFFu;
}

// Repairs stored values before they are used: an unsuitable cookie is dropped and numbers are
// brought into range.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookie())
    {
        // A point light looks its cookie up by direction and needs a cubemap; every other type
        // needs a texture that is not one. Any mismatch clears the reference without a message.
        const bool isCube = cookie->GetClassID() == kClassIDCubemap;
        if ((m_Type == kLightPoint) != isCube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ReportLogMessage("Spotlight cookies must be square (width and height must be equal)", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Range = std::max(m_Range, 0.0F);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // UpdateSpotValues divides by reaches zero.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0F), 1.0F);
    m_CookieSize = std::max(m_CookieSize, 0.0F);
    m_Shadows.Clamp();
}

void Light::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Without the loaded bit, an active light may have changed type, colour or mode, so its
    // transform, its main light ranking, its halo and its flare are renewed here.
    if ((mode & kWakeUpLoadedBit) == 0 && IsEnabledAndActive())
    {
        CacheTransform();
        if (LightManager* manager = GetLightManagerPtr())
            manager->EvaluateMainLight(this);
        UpdateHalo();
        UpdateFlare();
    }
    // Precalc leaves this flag alone, so whoever changes the light's data has to clear it as well.
    m_DeviceLightValid = false;
    // Runs for inactive lights too. It updates halo and flare once more, now with the new
    // m_FinalColor that the flare takes its colour from.
    Precalc();
}

void Light::JoinUpdateManager()
{
    // Comes first because the halo and flare below are placed from the cached position and
    // direction.
    CacheTransform();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(this);
    UpdateHalo();
    UpdateFlare();
}

void Light::LeaveUpdateManager()
{
    // Each part is released only if it is held and then marked as gone, so a second call finds
    // nothing to do.
    if (m_ListNode.IsInList())
    {
        // The manager can be missing when there are no render settings; the node is then taken out
        // of its list directly.
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(this);
        else
            UnlinkListNode(m_ListNode);
    }
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
        // Cleared even without a halo manager, since the handle has no further use.
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        FlareManager::Get().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged()
{
    // A light outside the manager can ignore the move, because JoinUpdateManager caches the
    // transform again.
    if (!IsAddedToManager())
        return;
    CacheTransform();
    Precalc();
    m_DeviceLightValid = false;
}

// Without a transform the previous matrix and position stay in place. The matrix excludes scale,
// so ranges and directions are not stretched by the object.
void Light::CacheTransform()
{
    if (Transform* transform = FindTransform(*this))
    {
        m_WorldToLocal = transform->GetWorldToLocalMatrixNoScale();
        m_WorldPosition = transform->GetPosition();
    }
}

// Must run after each change of m_SpotAngle. At 60 degrees the half angle is 30, the cotangent
// about 1.732 and the inverse cosine about 1.155.
void Light::UpdateSpotValues()
{
    const float halfAngle = m_SpotAngle * 0.5F * kPi / 180.0F;
    const float cosHalf = std::cos(halfAngle);
    m_CotanHalfSpotAngle = cosHalf / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0F / cosHalf;
}

Texture* Light::GetCookie() const
{
    return m_Cookie.Resolve();
}

// The attenuation texture and keyword still reflect the old cookie until the next Precalc.
void Light::SetCookie(Texture* cookie)
{
    m_Cookie = PPtr<Texture>(cookie);
}

Texture* Light::GetAttenuationTexture() const
{
    return m_AttenuationTexture.Resolve();
}

// Chooses texture, matrix kind and keyword together, since they must agree on how the shader
// samples the light. Halo and flare come last because they use the values computed before them.
void Light::Precalc()
{
    const bool hasCookie = HasCookie();
    switch (m_Type)
    {
    case kLightDirectional:
        // Without a cookie a directional light has no texture at all, as it does not fade with
        // distance.
        m_AttenuationTexture = hasCookie ? m_Cookie : PPtr<Texture>();
        m_TextureMatrixKind = hasCookie ? kLightMatrixDirectionalCookie : kLightMatrixDirectional;
        m_LightKeyword = hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional;
        break;
    case kLightPoint:
        // The cookie takes the place of the built-in falloff texture; the keyword tells the shader
        // which of the two is bound.
        m_AttenuationTexture = hasCookie ? m_Cookie : PPtr<Texture>(GetBuiltinFalloffTexture());
        m_TextureMatrixKind = kLightMatrixPoint;
        m_LightKeyword = hasCookie ? kKeywordPointCookie : kKeywordPoint;
        break;
    case kLightSpot:
    {
        // A spot light without its own cookie borrows the one from the render settings, which is
        // why it needs a single keyword. Without settings the reference stays null.
        Texture* spotCookie = nullptr;
        if (!hasCookie)
            if (RenderSettings* settings = GetRenderSettingsInstance())
                spotCookie = settings->GetSpotCookie();
        m_AttenuationTexture = hasCookie ? m_Cookie : PPtr<Texture>(spotCookie);
        m_TextureMatrixKind = kLightMatrixSpot;
        m_LightKeyword = kKeywordSpot;
        break;
    }
    // Other types, such as area lights, keep whatever texture, matrix kind and keyword they had.
    default:
        break;
    }
    // The colour is converted before intensity is applied, so intensity scales the working-space
    // value. Alpha is multiplied too.
    const ColorRGBAf working = ConvertColorToWorkingSpace(m_Color);
    m_FinalColor = ColorRGBAf(working.r * m_Intensity, working.g * m_Intensity, working.b * m_Intensity, working.a * m_Intensity);
    UpdateSpotValues();
    UpdateHalo();
    UpdateFlare();
}

Vector3f Light::GetWorldDirection() const
{
    // The cached matrix is the inverse rotation: its third row is the local z axis in the world.
    return Vector3f(m_WorldToLocal.Get(2, 0), m_WorldToLocal.Get(2, 1), m_WorldToLocal.Get(2, 2));
}

Matrix4x4f Light::GetLocalToWorldMatrixNoScale() const
{
    // Reads the live transform rather than the matrix kept by CacheTransform.
    if (Transform* transform = FindTransform(*this))
        return transform->GetLocalToWorldMatrixNoScale();
    return Matrix4x4f::identity;
}

// Rebuilds the record only after m_DeviceLightValid was cleared. The reference points at a member,
// so a later rebuild changes what it shows.
const DeviceLightRecord& Light::GetDeviceLight()
{
    if (m_DeviceLightValid)
        return m_DeviceLight;
    DeviceLightRecord& record = m_DeviceLight;
    record.color = m_FinalColor;
    record.range = m_Range;
    record.type = m_Type;
    switch (m_Type)
    {
    case kLightSpot:
    case kLightPoint:
    {
        // A w of 1 marks a position; the directional case stores a direction with w = 0 in the
        // same field.
        record.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0F);
        // Matches LightAttenuation: with range 10 this is 0.25, so at distance 10 the strength is
        // 1 / (1 + 0.25 * 100), about 0.038.
        record.quadAtten = 25.0F / (m_Range * m_Range);
        if (m_Type == kLightSpot)
        {
            const Vector3f direction = GetWorldDirection();
            record.spotDirection = Vector4f(direction.x, direction.y, direction.z, 0.0F);
            record.spotAngle = m_SpotAngle;
        }
        else
        {
            record.spotDirection = Vector4f(1.0F, 0.0F, 0.0F, 0.0F);
            // A spot angle of -1 marks a light that is not a spot; the direction above is then
            // just a filler.
            record.spotAngle = -1.0F;
        }
        break;
    }
    case kLightDirectional:
    {
        const Vector3f direction = GetWorldDirection();
        record.position = Vector4f(direction.x, direction.y, direction.z, 0.0F);
        record.spotDirection = Vector4f(1.0F, 0.0F, 0.0F, 0.0F);
        record.quadAtten = 0.0F;
        record.spotAngle = -1.0F;
        break;
    }
    // Only colour, range and type are refreshed for an area light; the remaining fields keep their
    // earlier contents.
    case kLightArea:
        break;
    default:
        ReportLogMessage("Unsupported light type", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        break;
    }
    // Also set after an unsupported type, so the message is not repeated on every call until the
    // record is invalidated.
    m_DeviceLightValid = true;
    return m_DeviceLight;
}

void Light::SetupDeviceLight(int slot)
{
    GetGfxDevice().SetLight(slot, GetDeviceLight());
}

// Builds world-to-texture space by applying a scale or projection after worldToLight. The kind
// comes from the last Precalc, the sizes from the current fields.
void Light::ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    switch (m_TextureMatrixKind)
    {
    case kLightMatrixPoint:
    {
        // Distances become fractions of the range: with range 10, a point 5 units away ends up at
        // length 0.5.
        const float inverseRange = 1.0F / m_Range;
        Matrix4x4f scale;
        Matrix4x4SetScale(scale, Vector3f(inverseRange, inverseRange, inverseRange));
        MultiplyMatrices4x4(scale.m_Data, worldToLight.m_Data, out.m_Data);
        break;
    }
    case kLightMatrixDirectionalCookie:
    {
        const float inverseSize = 1.0F / m_CookieSize;
        Matrix4x4f offsetScale;
        // Zero z scale removes depth, so the cookie is the same all along the light's direction.
        // With size 10, x from -5 to 5 maps to -0.5 to 0.5, and the offset moves that to 0 to 1.
        Matrix4x4SetScale(offsetScale, Vector3f(inverseSize, inverseSize, 0.0F));
        offsetScale.Get(0, 3) = 0.5F;
        offsetScale.Get(1, 3) = 0.5F;
        MultiplyMatrices4x4(offsetScale.m_Data, worldToLight.m_Data, out.m_Data);
        break;
    }
    case kLightMatrixSpot:
    {
        const float inverseRange = 1.0F / m_Range;
        // The w row (0, 0, 2 / cot, 0) puts the cone's edge at x/w, y/w = +-0.5.
        Matrix4x4f projectScale;
        Matrix4x4SetScale(projectScale, Vector3f(inverseRange, inverseRange, inverseRange));
        // With a 90 degree cone the cotangent is 1. For range 10 and the edge point x = 5, z = 5,
        // x becomes 0.5 and w becomes 2 * 5 / 10 = 1, so x/w is 0.5.
        projectScale.Get(3, 2) = 2.0F / m_CotanHalfSpotAngle * inverseRange;
        projectScale.Get(3, 3) = 0.0F;
        MultiplyMatrices4x4(projectScale.m_Data, worldToLight.m_Data, out.m_Data);
        break;
    }
    default:
        break;
    }
}

// The keywords are global, so all light keywords are switched off first; otherwise the previous
// light's variant would stay selected beside this one.
void Light::SetLightKeyword() const
{
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    for (int keyword = 0; keyword < kLightKeywordCount; ++keyword)
        keywords.Disable(keyword);
    keywords.Enable(m_LightKeyword);
}

void Light::SetLightColorAndTexture(float scale) const
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecPixelLightColor0,
        Vector4f(m_FinalColor.r * scale, m_FinalColor.g * scale, m_FinalColor.b * scale, m_FinalColor.a * scale));
    // When nothing resolves, the texture bound earlier stays bound, which suits the directional
    // keyword without cookie.
    Texture* texture = GetAttenuationTexture();
    Hueform::PropertySheet* global = Hueform::GetGlobalProperties();
    if (texture != nullptr && global != nullptr)
        global->SetTexture(s_LightTexture0, texture);
}

// Area lights count as baked whatever their setting, which makes LightManager::CullLights skip
// them. Other lights count as realtime until m_ActuallyLightmapped is set.
int Light::GetLightmappingForRender() const
{
    if (m_Type == kLightArea)
        return kLightmappingBakedOnly;
    return m_ActuallyLightmapped ? m_Lightmapping : kLightmappingRealtimeOnly;
}

bool Light::IsEnabledAndActive() const
{
    return GetEnabled() && IsGameObjectActive();
}

int Light::GetGameObjectLayerMask() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    // Layer 5 gives 32. Without a game object the result is 1, the bit of layer 0.
    return gameObject != nullptr ? int(1u << gameObject->GetLayer()) : 1;
}

// Creates, updates or deletes the halo to match the current state, so it can be called after any
// change.
void Light::UpdateHalo()
{
    if (!m_DrawHalo || !IsEnabledAndActive())
    {
        if (m_HaloHandle != 0)
        {
            if (HaloManager* halos = GetHaloManagerPtr())
                halos->DeleteHalo(m_HaloHandle);
            m_HaloHandle = 0;
        }
        return;
    }
    RenderSettings* settings = GetRenderSettingsInstance();
    // Without render settings the strength is 0, which gives a black halo of size 0.
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0F;
    HaloManager* halos = GetHaloManagerPtr();
    if (halos == nullptr)
        return;
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    const float k = strength * m_Intensity * m_Color.a;
    const ColorRGBA32 color(ColorRGBAf(m_Color.r * k, m_Color.g * k, m_Color.b * k, m_Color.a * k));
    // The halo's size follows the light's range: strength 0.5 and range 10 give 5.
    halos->UpdateHalo(m_HaloHandle, m_WorldPosition, color, strength * m_Range, uint32_t(GetGameObjectLayerMask()));
}

// Works like UpdateHalo, but the flare must also resolve; losing the asset deletes the flare.
void Light::UpdateFlare()
{
    Object* flare = m_Flare.Resolve();
    if (flare == nullptr || !IsEnabledAndActive())
    {
        if (m_FlareHandle != -1)
        {
            FlareManager::Get().DeleteFlare(m_FlareHandle);
            m_FlareHandle = -1;
        }
        return;
    }
    const bool directional = m_Type == kLightDirectional;
    // For a directional light this argument carries a direction instead of a place, and the flag
    // passed with it tells the two apart.
    const Vector3f position = directional ? GetWorldDirection() : m_WorldPosition;
    if (m_FlareHandle == -1)
        m_FlareHandle = FlareManager::Get().AddFlare();
    RenderSettings* settings = GetRenderSettingsInstance();
    // Unlike the halo's strength, this falls back to 1, so flares stay lit without render
    // settings.
    const float brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0F;
    FlareManager::Get().UpdateFlare(m_FlareHandle, flare, position, directional, brightness, m_FinalColor, uint32_t(GetGameObjectLayerMask()), kFlareIgnoreLayers);
}
