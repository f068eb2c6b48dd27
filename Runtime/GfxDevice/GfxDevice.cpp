/*
 * Holds the device behaviour that needs no particular GL API, together with the process-wide
 * device, its factory and the resource reloaders. The property variants resolve shader values
 * against a property sheet and pass plain numbers to the ordinary setters. Draw statistics gather
 * in one set of counters that can be saved and restored around extra rendering.
 * InitializeGfxDevice has to install a device before GetGfxDevice is used.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "External/hueform/ShaderValues.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
GfxDevice* s_Device = nullptr;
GfxDeviceFactory* s_DeviceFactory = nullptr;
GraphicsResourceReloaders s_Reloaders;
volatile int32_t s_TextureIDCounter = 0;
}

void AddDrawCallStats(FrameDrawStats& stats, int triangles, int vertices, int64_t drawTime, int statisticTriangles)
{
    stats.drawCalls += 1;
    stats.triangles += triangles;
    stats.vertices += vertices;
    stats.drawTime += drawTime;
    // Zero or less means no separate figure: 12 triangles with a statistic count of 0 add 12 to
    // both totals.
    stats.statisticTriangles += statisticTriangles > 0 ? statisticTriangles : triangles;
}

GfxDevice::GfxDevice()
{
    for (BuiltinMatrixParamBinding& entry : m_DefaultMatrixBindings.entries)
        entry = BuiltinMatrixParamBinding{-1, 0, 0};
    // Points at the device's own bindings until another set is put in; ResetBaseState returns to
    // it.
    m_BuiltinMatrixBindings = &m_DefaultMatrixBindings;
    m_VBOList = new LinkedListElement();
    m_VBOList->MakeEmptyHead();
}

GfxDevice::~GfxDevice()
{
    // The buffers belong to their owners; they only leave the list.
    ClearList(*m_VBOList);
    delete m_VBOList;
}

void GfxDevice::ResetBaseState()
{
    m_Stats = FrameDrawStats();
    m_SavedStats = FrameDrawStats();
    m_BuiltinMatrixBindings = &m_DefaultMatrixBindings;
    m_ActiveRenderTexture = nullptr;
    // The list only forgets the buffers here; none is deleted.
    ClearList(*m_VBOList);
}

void GfxDevice::SetBlendStateFromProperty(const DeviceBlendState* state, const ShaderFloatValue& alphaRef, const Hueform::PropertySheet& props)
{
    SetBlendState(state, alphaRef.Resolve(props));
}

void GfxDevice::SetInverseScale(float scale)
{
    // The scale travels in w, with x, y and z left at zero.
    m_BuiltinParamValues.SetVectorParam(kShaderVecScale, Vector4f(0.0F, 0.0F, 0.0F, scale));
}

void GfxDevice::SetMaterialFromProperties(const ShaderVectorValue& ambient, const ShaderVectorValue& diffuse,
    const ShaderVectorValue& specular, const ShaderVectorValue& emissive, const ShaderFloatValue& shininess,
    const Hueform::PropertySheet& props)
{
    // The setter takes float pointers, so the resolved colours are kept in locals that live until
    // the call returns.
    const Vector4f values[4] = {ambient.Resolve(props), diffuse.Resolve(props), specular.Resolve(props), emissive.Resolve(props)};
    SetMaterial(&values[0].x, &values[1].x, &values[2].x, &values[3].x, shininess.Resolve(props));
}

void GfxDevice::SetColorFromProperty(const ShaderVectorValue& color, const Hueform::PropertySheet& props)
{
    const Vector4f value = color.Resolve(props);
    SetColor(&value.x);
}

void GfxDevice::EnableFogFromProperties(int mode, const ShaderFloatValue& start, const ShaderFloatValue& end,
    const ShaderFloatValue& density, const ShaderVectorValue& color, const Hueform::PropertySheet& props)
{
    FogParams fog;
    fog.mode = mode;
    const Vector4f rgba = color.Resolve(props);
    fog.color = ColorRGBAf(rgba.x, rgba.y, rgba.z, rgba.w);
    fog.start = start.Resolve(props);
    fog.end = end.Resolve(props);
    fog.density = density.Resolve(props);
    EnableFog(fog);
}

void GfxDevice::SetWorldMatrixAndType(const float matrix[16], int transformType)
{
    SetWorldMatrix(matrix);
    // Bits 2 and 4 select the normalisation and bit 8 the flipped backface. A type of 10 passes 2
    // and true.
    SetNormalizationBackface(transformType & 6, (transformType & 8) != 0);
}

void GfxDevice::SetRenderTargets(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int cubeFace, uint32_t flags)
{
    SetRenderTarget(colorCount, colorSurfaces, depthSurface, cubeFace);
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height, int format, int depthFormat) const
{
    // Compared as unsigned, a negative size becomes huge and is refused; a size equal to the limit
    // passes.
    const uint32_t maxSize = uint32_t(GetGraphicsCaps().maxRenderTextureSize);
    return uint32_t(width) <= maxSize && uint32_t(height) <= maxSize;
}

void GfxDevice::DestroySubProgram(CompiledPassProgram* program)
{
    DestroyCompiledPassProgram(program);
}

int GfxDevice::CreateTextureID()
{
    return AtomicIncrement(&s_TextureIDCounter);
}

namespace
{
// The counters that save, restore and reset move: render targets, uploads, draws,
// batches and their times, the clear time.
void CopyFrameCounters(const FrameDrawStats& from, FrameDrawStats& to)
{
    // Left out are frameTime, frameStartTime and timingActive, so a reset in mid-frame does not
    // disturb the running timer. Save and restore carry frameTime themselves. A new counter must
    // be added here to take part in all three.
    to.renderTargetChanges = from.renderTargetChanges;
    to.vertexBufferUploads = from.vertexBufferUploads;
    to.vertexBufferUploadBytes = from.vertexBufferUploadBytes;
    to.indexBufferUploads = from.indexBufferUploads;
    to.indexBufferUploadBytes = from.indexBufferUploadBytes;
    to.drawCalls = from.drawCalls;
    to.triangles = from.triangles;
    to.statisticTriangles = from.statisticTriangles;
    to.vertices = from.vertices;
    to.batches = from.batches;
    to.batchedDrawCalls = from.batchedDrawCalls;
    to.batchedTriangles = from.batchedTriangles;
    to.batchedVertices = from.batchedVertices;
    to.drawTime = from.drawTime;
    to.batchTime = from.batchTime;
    to.clearTime = from.clearTime;
}
}

void GfxDevice::ResetFrameStats()
{
    CopyFrameCounters(FrameDrawStats(), m_Stats);
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.timingActive = true;
    m_Stats.frameStartTime = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.timingActive = false;
    // Adds to the frame time instead of replacing it, so several begin and end pairs sum up.
    m_Stats.frameTime += float(GetTimeSinceStartup() - m_Stats.frameStartTime);
}

void GfxDevice::SaveFrameStats()
{
    CopyFrameCounters(m_Stats, m_SavedStats);
    m_SavedStats.frameTime = m_Stats.frameTime;
}

void GfxDevice::RestoreFrameStats()
{
    CopyFrameCounters(m_SavedStats, m_Stats);
    m_Stats.frameTime = m_SavedStats.frameTime;
}

void SetGfxDeviceFactory(GfxDeviceFactory* factory)
{
    s_DeviceFactory = factory;
}

GfxDevice* CreateGLESDevice(int glesAPI)
{
    // Null when no factory has been installed.
    return s_DeviceFactory != nullptr ? s_DeviceFactory(glesAPI) : nullptr;
}

TextureCombinersHandle* GfxDevice::CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet*, bool, bool)
{
    TextureCombinersHandle* combiners = new TextureCombinersHandle;
    combiners->count = count;
    // Only the pointer is kept, so the stage array must outlive the handle.
    combiners->stages = stages;
    return combiners;
}

void GfxDevice::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    delete combiners;
    // The caller's own pointer is cleared through the reference, so a repeated call deletes null,
    // which does nothing.
    combiners = nullptr;
}

GfxDevice& GetGfxDevice()
{
    // Needs an installed device; use GetGfxDevicePtr where there may be none.
    return *s_Device;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_Device;
}

void SetGfxDevice(GfxDevice* device)
{
    // The previous device is not deleted; that is left to the caller.
    s_Device = device;
}

bool InitializeGfxDevice()
{
    GfxDevice* device = CreatePlatformGfxDevice();
    // Installed before the null check, so a failed creation leaves no device set rather than an
    // earlier one.
    SetGfxDevice(device);
    if (device == nullptr)
        return false;
    // The colour space depends on the caps as well as the player settings, and is left untouched
    // when creation fails.
    SetActiveColorSpace(GetPlayerSettings().GetDesiredColorSpace(GetGraphicsCaps().hasLinearColorSpace));
    return true;
}

GraphicsResourceReloaders& GetGraphicsResourceReloaders()
{
    return s_Reloaders;
}

void ReloadGraphicsResources(uint32_t flags)
{
    // Each flag is tested on its own, so they combine freely, and a reloader that was not
    // registered is skipped. Textures come first, then shaders; render textures are released, not
    // reloaded.
    if ((flags & kReloadTextures) != 0 && s_Reloaders.reloadAllTextures != nullptr)
        s_Reloaders.reloadAllTextures();
    if ((flags & kReloadShaders) != 0 && s_Reloaders.reloadAllShaders != nullptr)
        s_Reloaders.reloadAllShaders();
    if ((flags & kReloadRenderTextures) != 0 && s_Reloaders.releaseAllRenderTextures != nullptr)
        s_Reloaders.releaseAllRenderTextures();
}
