/*
 * Renders a single camera whose visible nodes have already been gathered in m_VisibleNodes.
 * RenderCamera drives the frame: depth textures come first because they borrow the device's target
 * and matrices, then SetupRender picks the real target, DoRender clears and draws, and flares,
 * filters and GUI follow before the temporaries go back. Camera members carry state between the
 * steps, chiefly m_CurrentTargetTexture, m_UsingHDR and the image filters in m_RenderLoop. The
 * camera's own replacement shader suppresses flares and the render-object callback; one passed in
 * by the caller also suppresses filters, GUI and the pre- and post-render messages.
 */
#include "Runtime/Camera/CameraRendering.h"
#include <cmath>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int kGUILayerClassID = 92;
const int kSkyboxClassID = 45;
const int kFlareLayerClassID = 124;
const float kPi = 3.14159265358979F;

CameraRenderHooks s_Hooks;
// While this is null, a camera's own skybox component is ignored and the scene's render settings
// supply the sky.
Camera::SkyboxMaterialReader* s_SkyboxMaterialReader = nullptr;

struct CameraShaderNames
{
    FastPropertyName depthTexture{"_CameraDepthTexture"};
    FastPropertyName depthNormalsTexture{"_CameraDepthNormalsTexture"};
    FastPropertyName reflection{"_Reflection"};
    int softParticles = GetShaderKeywordIndex("SOFTPARTICLES_ON");
};

// A function-local static, so the names and the keyword index are looked up on first use instead
// of during static initialisation.
const CameraShaderNames& Names()
{
    static const CameraShaderNames names;
    return names;
}

Corvid::Component* EnabledComponent(Camera& camera, int classID)
{
    Corvid::GameObject* gameObject = camera.GetGameObjectPtr();
    Corvid::Component* component = gameObject != nullptr ? gameObject->QueryComponentExactClass(classID) : nullptr;
    return component != nullptr && static_cast<Behaviour*>(component)->GetEnabled() ? component : nullptr;
}

RenderTexture* AsRenderTexture(Texture* texture)
{
    return dynamic_cast<RenderTexture*>(texture);
}

const QualitySetting* CurrentQuality()
{
    Object* settings = GetManagerPtrByIndex(kManagerQualitySettings);
    return settings != nullptr ? &static_cast<QualitySettings*>(settings)->GetCurrent() : nullptr;
}

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = 0;
    if (FindBuiltinVectorParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = 0;
    if (FindBuiltinMatrixParam(name, &index))
        device.GetBuiltinParamValues().SetMatrixParam(index, value);
}

void SendToGameObject(Camera& camera, const MessageIdentifier& message)
{
    MessageData none;
    if (camera.GetGameObjectPtr() != nullptr)
        camera.SendMessageToGameObject(message, none);
}

void SetLinearWriteForBoundTarget(GfxDevice& device)
{
    const RenderTexture* bound = GetBoundRenderTexture();
    device.SetSRGBWrite(bound != nullptr ? bound->GetSRGB() : GetActiveColorSpace() == kLinearColorSpace);
}
}

CameraRenderHooks& GetCameraRenderHooks()
{
    return s_Hooks;
}

void RenderCamera(Camera& camera, int renderFlags, Shader* shader, const std::string& tag)
{
    if (!camera.IsValidToRender())
        return;
    // Recorded before shader is overwritten below, because a caller's shader and the camera's own
    // lead to different post-render steps.
    const bool explicitReplacement = shader != nullptr;
    const std::string& replacementTag = explicitReplacement ? tag : camera.GetReplacementTag();
    if (!explicitReplacement)
        shader = camera.GetReplacementShader();

    // Paired with LowerRenderDepth below; nothing may return between the two.
    RaiseRenderDepth();
    camera.UpdateVelocity();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(&camera);
    // Must precede SetupRender: each depth pass binds its own texture and runs SetupRender(0),
    // which replaces m_CurrentTargetTexture, and the call below then sets the final state.
    camera.UpdateDepthTextures();
    camera.SetupRender(renderFlags | (explicitReplacement ? 0 : kRenderFlagPrepareImageFilters));
    camera.DoRender(explicitReplacement, shader, replacementTag);

    Texture* target = camera.ResolveTargetTexture();
    if ((renderFlags & kRenderFlagStandalone) != 0 || camera.GetEnabled())
    {
        // By now shader also holds the camera's own replacement, so either kind of replacement
        // turns these two steps off.
        if (shader == nullptr)
        {
            if (s_Hooks.renderFlares != nullptr && EnabledComponent(camera, kFlareLayerClassID) != nullptr)
                s_Hooks.renderFlares(camera);
            if (manager != nullptr)
                manager->InvokeOnRenderObject();
        }
        if (!explicitReplacement)
            camera.GetRenderLoop().m_ImageFilters.RenderImageFilters(camera.GetRenderLoop(), AsRenderTexture(target), false);
        // Rendering may have gone to an intermediate. From here on the camera points at its real
        // target, and the GUI layer is drawn on top without passing through the filters.
        camera.SetCurrentTargetTexture(target);
        if (!explicitReplacement || shader == nullptr)
        {
            Corvid::Component* guiLayer = EnabledComponent(camera, kGUILayerClassID);
            if (guiLayer != nullptr && s_Hooks.renderGUILayer != nullptr)
                s_Hooks.renderGUILayer(camera, *guiLayer);
        }
    }
    else
    {
        camera.SetCurrentTargetTexture(target);
    }

    // Cleanup runs after both branches. Depth textures go last, as they stay published as global
    // shader properties while the steps above draw.
    LowerRenderDepth();
    camera.GetRenderLoop().m_ImageFilters.ReleaseIntermediates();
    ClearIntermediateRenderers(camera.GetIntermediateRenderers(), 0);
    camera.GetRenderLoop().ReleaseTemporaries();
    camera.ReleaseDepthTextures();
}

// Chooses the target, then sets viewport, matrices and shader values. Without
// kRenderFlagSetRenderTarget the target already bound stays bound, which RenderDepthTexture relies
// on to draw into its own texture.
void Camera::SetupRender(int renderFlags)
{
    const bool opaqueEffects = NeedsOpaqueImageEffects();
    ImageFilters& filters = m_RenderLoop->m_ImageFilters;
    if ((renderFlags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(opaqueEffects, m_HDR && m_UsingHDR);

    // Null means the screen. Otherwise a filter intermediate is preferred, and the camera's target
    // texture serves when the filters supply none.
    if (RendersDirectToTarget(opaqueEffects))
    {
        m_CurrentTargetTexture = nullptr;
    }
    else
    {
        RenderTexture* intermediate = (renderFlags & kRenderFlagSecondIntermediate) != 0 ? filters.GetSecondIntermediate() : filters.GetFirstIntermediate();
        m_CurrentTargetTexture = intermediate != nullptr ? intermediate : ResolveTargetTexture();
    }

    // Set before the bind below, because the screen branch reads its rectangle back from the
    // manager.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentViewport(RoundRect(GetPixelViewportRect()));
    GfxDevice& device = GetGfxDevice();
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0)
    {
        RenderTexture* target = AsRenderTexture(m_CurrentTargetTexture);
        RectInt rect;
        if (target != nullptr)
        {
            RenderTexture::BindAsRenderTarget(target, target->IsCubemap() ? m_TargetFace : -1, 0);
            rect = RoundRect(GetRenderTargetRect());
        }
        else
        {
            RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
            rect = manager != nullptr ? manager->GetCurrentViewport() : RoundRect(GetPixelViewportRect());
        }
        // Has to follow the bind, since flipping applies only while no render texture is active.
        FlipRectForScreen(device, rect);
        device.SetViewport(rect.x, rect.y, rect.width, rect.height);
    }

    device.SetProjectionMatrix(CurrentProjection());
    device.SetViewMatrix(GetWorldToCameraMatrix().m_Data);
    SetCameraShaderProps();

    const GraphicsCaps& caps = GetGraphicsCaps();
    const int hdrFormat = device.GetDefaultHDRRTFormat();
    // HDR needs a default format that is a valid index into the caps table, support for that
    // format and no antialiasing. Deferred rendering counts as not antialiased whatever the
    // quality level says. The range test must come first, as it guards the array access.
    const QualitySetting* quality = CurrentQuality();
    const bool antiAliased = quality != nullptr && quality->antiAliasing != 0 && GetRenderingPath() != kRenderingPathDeferred;
    m_UsingHDR = hdrFormat >= 0 && hdrFormat < kRTFormatCount && caps.supportsRenderTextureFormat[hdrFormat] && !antiAliased;
}

void Camera::SetCameraShaderProps()
{
    GfxDevice& device = GetGfxDevice();
    const Vector3f position = GetPosition();
    SetBuiltinVector(device, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0F));

    // Identity stays in place for a camera without a transform. Scale is left out so that a scaled
    // camera object does not stretch view-space distances.
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    if (Corvid::GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->QueryComponent<Transform>())
        {
            worldToCamera = transform->GetWorldToLocalMatrixNoScale();
            cameraToWorld = transform->GetLocalToWorldMatrixNoScale();
        }
    SetBuiltinMatrix(device, "_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(device, "_CameraToWorld", cameraToWorld);
    if (Hueform::PropertySheet* sheet = Hueform::GetGlobalProperties())
    {
        Matrix4x4f flipZ;
        Matrix4x4SetScale(flipZ, Vector3f(1.0F, 1.0F, -1.0F));
        Matrix4x4f reflection;
        MultiplyMatrices4x4(cameraToWorld.m_Data, flipZ.m_Data, reflection.m_Data);
        sheet->SetMatrix(Names().reflection, reflection);
    }

    const TimeManager* time = GetManagerOfClass<TimeManager>(kManagerTimeManager);
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0F;
    SetBuiltinVector(device, "_Time", Vector4f(t / 20.0F, t, 2.0F * t, 3.0F * t));
    SetBuiltinVector(device, "_SinTime", Vector4f(std::sin(t / 8.0F), std::sin(t / 4.0F), std::sin(t / 2.0F), std::sin(t)));
    SetBuiltinVector(device, "_CosTime", Vector4f(std::cos(t / 8.0F), std::cos(t / 4.0F), std::cos(t / 2.0F), std::cos(t)));
    // Each multiple is wrapped after scaling, so the values stay below pi however long the level
    // runs. At t = 2 this gives about (2, 0.858, 2.858, 1.717).
    SetBuiltinVector(device, "_PiTime", Vector4f(std::fmod(t, kPi), std::fmod(2.0F * t, kPi), std::fmod(3.0F * t, kPi), std::fmod(4.0F * t, kPi)));

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    SetBuiltinVector(device, "_ProjectionParams", Vector4f(device.GetInvertProjectionMatrix() ? -1.0F : 1.0F, nearPlane, farPlane, 1.0F / farPlane));
    const Rectf pixels = GetPixelViewportRect();
    SetBuiltinVector(device, "_ScreenParams", Vector4f(pixels.width, pixels.height, 1.0F + 1.0F / pixels.width, 1.0F + 1.0F / pixels.height));
    const float r = farPlane / nearPlane;
    // Coefficients for turning a 0 to 1 depth value d into linear depth: 1 / (x * d + y) is the
    // fraction of the far distance, and 1 / (z * d + w) is the distance itself. With near 0.5 and
    // far 1000, r is 2000, so d = 0 gives a distance of 0.5 and d = 1 gives 1000. Neither plane
    // may be zero.
    SetBuiltinVector(device, "_ZBufferParams", Vector4f(1.0F - r, r, (1.0F - r) / farPlane, r / farPlane));
    const float grey = GetActiveColorSpace() == kLinearColorSpace ? GammaToLinear(0.5F) : 0.5F;
    SetBuiltinVector(device, "corvid_ColorSpaceGrey", Vector4f(grey, grey, grey, 0.5F));
}

void Camera::DoRender(bool explicitReplacement, Shader* shader, const std::string& tag)
{
    if (!IsValidToRender())
        return;
    if (!explicitReplacement)
        SendToGameObject(*this, kOnPreRender);
    GfxDevice& device = GetGfxDevice();
    // sRGB conversion is set for the clear alone, and after the pre-render message, so it follows
    // the target bound at that moment.
    SetLinearWriteForBoundTarget(device);
    // A replacement pass counts as drawing no sky, so a skybox camera then clears colour too.
    const bool skyboxWillDraw = shader == nullptr && GetSkyboxMaterial() != nullptr;
    ClearTarget(m_ClearFlags, GetRenderTargetRect(), ConvertColorToWorkingSpace(m_BackGroundColor), skyboxWillDraw, 1.0F, 0);
    device.SetSRGBWrite(false);
    if (shader != nullptr)
        RenderWithReplacement(m_VisibleNodes, shader, tag);
    else
        RunRenderLoop(*m_RenderLoop, GetRenderingPath(), m_VisibleNodes, false);
    device.SetNormalizationBackface(0, false);
    if (!explicitReplacement)
        SendToGameObject(*this, kOnPostRender);
}

// The clear is held to rect with the scissor, which leaves the rest of a shared target untouched.
void Camera::ClearTarget(uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxWillDraw, float depth, int stencil)
{
    const uint32_t everything = kGfxClearColor | kGfxClearDepth | kGfxClearStencil;
    uint32_t bits;
    if (clearFlags == kClearNothing)
        return;
    // A sky that will be drawn makes the colour clear redundant, so that case gets the same bits
    // as depth-only. A skybox camera without a material clears colour as well, or old pixels would
    // show through.
    if (clearFlags == kClearDepthOnly)
        bits = kGfxClearDepth | kGfxClearStencil;
    else if (clearFlags == kClearSkybox && skyboxWillDraw)
        bits = kGfxClearDepth | kGfxClearStencil;
    else
        bits = everything;

    GfxDevice& device = GetGfxDevice();
    RectInt pixels = RoundRect(rect);
    FlipRectForScreen(device, pixels);
    const uint64_t start = PlatformGetTickCount();
    device.SetScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
    const float values[4] = {color.r, color.g, color.b, color.a};
    device.Clear(bits, values, depth, stencil);
    device.GetFrameStats().clearTime += int64_t(PlatformGetTickCount() - start);
    device.DisableScissor();
}

void Camera::UpdateDepthTextures()
{
    // The keyword is global, so it is turned off ahead of every early return; otherwise the
    // previous camera's soft particles would carry over.
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    keywords.Disable(Names().softParticles);
    const QualitySetting* quality = CurrentQuality();
    const bool soft = quality != nullptr && quality->softParticles;
    const int mode = m_DepthTextureMode;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (mode == 0 || !RenderTexture::IsUsable() || caps.shaderCapsLevel < 20 || !caps.supportsRenderTextureFormat[kRTFormatDepth])
        return;
    if (soft && (mode & kDepthTexDepthBit) != 0)
        keywords.Enable(Names().softParticles);
    if (!IsValidToRender())
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    // A missing or unsupported shader comes back as null, and RenderDepthTexture then leaves that
    // texture out.
    auto lookup = [mapper](const char* name) -> Shader* {
        Object* found = mapper != nullptr ? mapper->LookupShaderByName(name) : nullptr;
        Shader* shader = dynamic_cast<Shader*>(found);
        return shader != nullptr && shader->IsSupported() ? shader : nullptr;
    };
    if ((mode & kDepthTexDepthBit) != 0)
        RenderDepthTexture(m_DepthTexture, kRTFormatDepth, lookup("Hidden/Camera-DepthTexture"), ColorRGBAf(1, 1, 1, 1), "_CameraDepthTexture");
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        RenderDepthTexture(m_DepthNormalsTexture, kRTFormatARGB32, lookup("Hidden/Camera-DepthNormalTexture"), ColorRGBAf(0.5F, 0.5F, 1, 1), "_CameraDepthNormalsTexture");
    if ((mode & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) != 0)
        RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
}

// slot refers to the camera member, so the texture outlives this call and ReleaseDepthTextures can
// hand it back. A texture already held is released first, or its pointer would be overwritten and
// lost.
void Camera::RenderDepthTexture(RenderTexture*& slot, int colorFormat, Shader* shader, const ColorRGBAf& clearColor, const char* property)
{
    if (shader == nullptr)
        return;
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    if (buffers == nullptr)
        return;
    if (slot != nullptr)
        buffers->ReleaseTempBuffer(slot);
    slot = buffers->GetTempBuffer(-1, -1, kDepthFormat16, colorFormat, false, false, 1);
    if (slot == nullptr)
        return;
    RenderTexture::BindAsRenderTarget(slot, -1, 0);
    GfxDevice& device = GetGfxDevice();
    const float color[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    device.Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, color, 1.0F, 0);
    // No flags: the texture just bound must stay bound, and the filters must not be prepared for
    // this pass. The call is needed for the matrices and shader values.
    SetupRender(0);
    RaiseRenderDepth();
    RenderWithReplacement(m_VisibleNodes, shader, "RenderType");
    LowerRenderDepth();
    device.SetNormalizationBackface(0, false);
    slot->SetGlobalTextureProperty(property);
}

// Clears both slots even without a buffer manager, so a stale pointer cannot reach the next frame,
// and a repeated call finds nothing to release.
void Camera::ReleaseDepthTextures()
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    for (RenderTexture** slot : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*slot != nullptr && buffers != nullptr)
            buffers->ReleaseTempBuffer(*slot);
        *slot = nullptr;
    }
}

void Camera::SetReplacementShader(Shader* shader, const std::string& tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = shader != nullptr ? tag : std::string();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader.Resolve();
}

void Camera::SetSkyboxMaterialReader(SkyboxMaterialReader* reader)
{
    s_SkyboxMaterialReader = reader;
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->m_ImageFilters.AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->m_ImageFilters.RemoveImageFilter(filter);
}

namespace
{
bool MultisamplingInUse()
{
    const QualitySetting* quality = CurrentQuality();
    return GetGraphicsCaps().hasMultiSample && quality != nullptr && quality->antiAliasing > 1;
}
}

// The order matters: deferred rendering answers yes before multisampling is considered, and
// multisampling answers no even when opaque filters exist.
bool Camera::NeedsOpaqueImageEffects() const
{
    if (GetRenderingPath() == kRenderingPathDeferred)
        return true;
    if (MultisamplingInUse())
        return false;
    return !m_RenderLoop->m_ImageFilters.GetOpaqueFilters().empty();
}

// The screen is used directly when multisampling, or when the clear mode is neither skybox nor
// solid colour, because pixels already there then have to survive and an intermediate would not
// hold them. False does not rule out the camera's target texture, which SetupRender still uses
// when no intermediate exists.
bool Camera::RendersDirectToTarget(bool opaqueEffects) const
{
    if (opaqueEffects || ResolveTargetTexture() != nullptr)
        return false;
    return MultisamplingInUse() || (m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor);
}

// The camera's own enabled skybox component wins; a null material from it falls through to the
// scene-wide settings. DoRender and DrawSkyboxIfNeeded both ask here, which keeps the choice to
// skip the colour clear in step with the sky that is drawn.
Corvid::Material* Camera::GetSkyboxMaterial() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    Corvid::Component* sky = gameObject != nullptr ? gameObject->QueryComponentExactClass(kSkyboxClassID) : nullptr;
    if (sky != nullptr && static_cast<Behaviour*>(sky)->GetEnabled() && s_SkyboxMaterialReader != nullptr)
        if (Corvid::Material* material = s_SkyboxMaterialReader(*sky))
            return material;
    const RenderSettings* settings = GetRenderSettingsInstance();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::DrawSkyboxIfNeeded()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Corvid::Material* material = GetSkyboxMaterial())
        RenderSkybox(material, *this);
}
