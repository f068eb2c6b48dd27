#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/hueform/Pass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/LitShaderPasses.h"
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const size_t kLightBufferBytes = 8192;
const uint32_t kPassIndexMask = 0xFF;
const int kLightModeShift = 8;
const uint32_t kFirstPassBit = 1u << 24;
const uint32_t kMultiPassBit = 1u << 25;
const uint32_t kSoftVegetationOption = 1;
const float kSameFadeTolerance = 1e-6F;

int PassIndex(uint32_t data)
{
    return int(data & kPassIndexMask);
}

int LightModeOf(uint32_t data)
{
    return int((data >> kLightModeShift) & 0xFF);
}

bool PassAllowed(const Pass& pass, uint32_t enabledOptions, bool useVertexLit, bool lightmapped, bool rgbm, bool hasPixelLights)
{
    const uint32_t required = pass.lightModeAndOptions & kSoftVegetationOption;
    if ((required & enabledOptions) != required)
        return false;
    switch (pass.GetLightMode())
    {
    case kLightModeAlways:
        return true;
    case kLightModeVertex:
        return useVertexLit && !lightmapped;
    case kLightModeVertexLM:
        return useVertexLit && lightmapped && !rgbm;
    case kLightModeVertexLMRGBM:
        return useVertexLit && lightmapped && rgbm;
    case kLightModeForwardBase:
        return !useVertexLit;
    case kLightModeForwardAdd:
        return !useVertexLit && hasPixelLights;
    default:
        return false;
    }
}

// Identical blocks light the same; the fades need only be near.
bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount || a->vertexLightCount != b->vertexLightCount)
        return false;
    const int count = a->pixelLightCount + a->vertexLightCount;
    return std::equal(a->GetLights(), a->GetLights() + count, b->GetLights()) && std::memcmp(a->sh, b->sh, sizeof(a->sh)) == 0
        && std::fabs(a->pixelFade - b->pixelFade) <= kSameFadeTolerance && std::fabs(a->vertexFade - b->vertexFade) <= kSameFadeTolerance;
}

bool SameState(const LitDrawState& a, const LitDrawState& b)
{
    return &a == &b || (SameDrawStateApartFromLights(a, b) && SameLights(static_cast<const ForwardLightsBlock*>(a.lightBlock), static_cast<const ForwardLightsBlock*>(b.lightBlock)));
}

LightManager& LightsOfLevel()
{
    // A level without render settings has no lights.
    static LightManager s_NoLights;
    LightManager* manager = GetLightManagerPtr();
    return manager != nullptr ? *manager : s_NoLights;
}

const QualitySetting* CurrentQuality()
{
    Object* quality = GetManagerPtrByIndex(kManagerQualitySettings);
    return quality != nullptr ? &static_cast<QualitySettings*>(quality)->GetCurrent() : nullptr;
}

int Compare(float a, float b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
}

ForwardRenderLoop::ForwardRenderLoop()
    : m_Context(nullptr)
    , m_Queue(nullptr)
    , m_LightBuffer(kLightBufferBytes)
    , m_ScratchBuffer(kLightBufferBytes)
{
}

void ForwardRenderLoop::Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool batchingDisabled, bool linearColorSpace)
{
    m_Context = &context;
    m_Queue = &queue;
    bool linearWrite = false;
    Prepare(linearWrite, linearColorSpace);
    Sort(opaque);
    Draw(batchingDisabled, linearWrite);
}

void ForwardRenderLoop::Prepare(bool& linearWrite, bool linearColorSpace)
{
    const QualitySetting* quality = CurrentQuality();
    const int pixelLightLimit = quality != nullptr ? quality->pixelLightCount : 0;
    const uint32_t enabledOptions = quality != nullptr && quality->softVegetation ? kSoftVegetationOption : 0;
    // Neither device decodes RGBM lightmaps.
    const bool rgbm = false;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const bool dualLightmaps = lightmaps != nullptr && lightmaps->GetLightmapsMode() == 1;
    RenderSettings* settings = GetRenderSettingsInstance();
    const ColorRGBAf ambient = ConvertColorToWorkingSpace(settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf(0, 0, 0, 0));
    const LightManager& lights = LightsOfLevel();

    m_Objects.resize_uninitialized(0);
    m_Passes.resize_uninitialized(0);
    m_LightBuffer.Clear();
    m_ScratchBuffer.Clear();
    const RenderObjectQueue& queue = *m_Queue;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const QueueDrawEntry& entry = queue[i];
        const VisibleNode& node = *entry.node;
        m_Objects.push_back({node.transformInfo.invScale, node.lodFade, int32_t(m_LightBuffer.GetSize()), -1});
        RenderObjectData& object = m_Objects.back();

        const Shader& shader = *entry.shader;
        const bool lightmapped = node.renderer->IsLightmapped();
        int subShader = FindSubShaderForPath(shader, kLitPathForward);
        bool useVertexLit = false;
        if (subShader == -1)
        {
            subShader = FindSubShaderForPath(shader, lightmapped ? kLitPathVertexLightmapped : kLitPathVertexLit);
            useVertexLit = true;
        }
        if (subShader == -1)
            continue;
        const bool noAddPass = !useVertexLit && !SubShaderHasForwardAdd(shader, subShader);
        object.subShaderIndex = subShader;
        lights.BuildForwardLights(node, lightmapped, dualLightmaps, useVertexLit, pixelLightLimit, noAddPass, ambient, m_LightBuffer, m_ScratchBuffer);
        const bool hasPixelLights = m_LightBuffer.At<ForwardLightsBlock>(size_t(object.lightsOffset))->pixelLightCount != 0;

        int drawable = 0;
        const int passCount = GetSubShaderPassCount(shader, subShader);
        for (int k = 0; k < passCount && drawable < 2; ++k)
            if (PassAllowed(GetSubShaderPass(shader, subShader, k), enabledOptions, useVertexLit, lightmapped, rgbm, hasPixelLights))
                ++drawable;
        const uint32_t multi = drawable == 2 ? kMultiPassBit : 0;
        uint32_t first = kFirstPassBit;
        for (int k = 0; k < passCount; ++k)
        {
            const Pass& pass = GetSubShaderPass(shader, subShader, k);
            if (!PassAllowed(pass, enabledOptions, useVertexLit, lightmapped, rgbm, hasPixelLights))
                continue;
            m_Passes.push_back({int32_t(i), uint32_t(k) | uint32_t(pass.GetLightMode()) << kLightModeShift | first | multi});
            first = 0;
        }
    }

    linearWrite = IsLinearWrite(*m_Context->m_Camera, linearColorSpace);
}

void ForwardRenderLoop::Sort(bool opaque)
{
    const RenderObjectQueue& queue = *m_Queue;
    m_SortKeys.resize_uninitialized(queue.size());
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const QueueDrawEntry& entry = queue[i];
        m_SortKeys[i] = {entry.staticBatchKey, entry.queue, entry.materialIndex, entry.shader->GetInstanceID(), entry.material->GetInstanceID(), entry.distance};
    }
    const SortKey* keys = m_SortKeys.data();
    // Same queue value and first-pass bit: static batches together, then shaders, then materials.
    auto compareStateKeys = [](const SortKey& ka, const SortKey& kb, const RenderPassEntry& a, const RenderPassEntry& b) {
        if (ka.staticBatchKey != kb.staticBatchKey)
            return ka.staticBatchKey > kb.staticBatchKey ? -1 : 1;
        if (ka.staticBatchKey == 0 && ka.materialIndex != kb.materialIndex)
            return ka.materialIndex < kb.materialIndex ? -1 : 1;
        if (ka.shaderID != kb.shaderID)
            return ka.shaderID < kb.shaderID ? -1 : 1;
        if (ka.materialID != kb.materialID)
            return ka.materialID < kb.materialID ? -1 : 1;
        const int passA = PassIndex(a.data), passB = PassIndex(b.data);
        if (passA != passB)
            return passA < passB ? -1 : 1;
        return 0;
    };
    auto firstPassOrder = [](const RenderPassEntry& a, const RenderPassEntry& b) {
        const uint32_t fa = a.data & kFirstPassBit, fb = b.data & kFirstPassBit;
        return fa == fb ? 0 : (fa != 0 ? -1 : 1);
    };
    if (opaque)
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const SortKey& ka = keys[a.objectIndex];
            const SortKey& kb = keys[b.objectIndex];
            if (ka.queue != kb.queue)
                return ka.queue < kb.queue;
            if (const int first = firstPassOrder(a, b))
                return first < 0;
            if (const int state = compareStateKeys(ka, kb, a, b))
                return state < 0;
            if (const int distance = Compare(ka.distance, kb.distance))
                return distance > 0;
            return a.objectIndex < b.objectIndex;
        });
    else
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const SortKey& ka = keys[a.objectIndex];
            const SortKey& kb = keys[b.objectIndex];
            if (ka.queue != kb.queue)
                return ka.queue < kb.queue;
            if (const int distance = Compare(ka.distance, kb.distance))
                return distance < 0;
            if (const int first = firstPassOrder(a, b))
                return first < 0;
            if (const int state = compareStateKeys(ka, kb, a, b))
                return state < 0;
            return a.objectIndex < b.objectIndex;
        });
}

void ForwardRenderLoop::Draw(bool batchingDisabled, bool linearWrite)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = *m_Context;
    RenderSettings* settings = GetRenderSettingsInstance();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const RenderObjectQueue& queue = *m_Queue;

    SetNoShadowKeywords();
    int lastQueue = context.m_QueueRangeStart;
    device.SetViewMatrix(context.m_WorldToCamera.m_Data);
    device.SetSRGBWrite(linearWrite);
    LitDrawState previous = {};
    bool hasPrevious = false;
    int batched = 0;
    const ChannelAssigns* channels = nullptr;
    QueueCallbackCursor callbacks;

    for (const RenderPassEntry& pass : m_Passes)
    {
        const QueueDrawEntry& entry = queue[size_t(pass.objectIndex)];
        const RenderObjectData& object = m_Objects[size_t(pass.objectIndex)];
        const ForwardLightsBlock& lights = *m_LightBuffer.At<ForwardLightsBlock>(size_t(object.lightsOffset));
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;

        if (entry.queue > lastQueue)
        {
            m_Batcher.Flush();
            if (!context.m_SkipQueueCallbacks)
                callbacks.RunUpTo(entry.queue, context.m_QueueRangeStart);
            batched = 0;
            lastQueue = entry.queue;
        }

        const int lightMode = LightModeOf(pass.data);
        const bool staticallyBatched = entry.staticBatchKey != 0;
        const LitDrawState state = {uint8_t(renderer.GetRendererType()), uint8_t(node.transformInfo.transformType), object.invScale, object.lodFade,
            entry.material, entry.shader, object.subShaderIndex, lightMode, PassIndex(pass.data), &lights, renderer.GetLightmapIndexInt(),
            staticallyBatched ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset()};
        if ((!staticallyBatched && ((pass.data & kMultiPassBit) != 0 || batchingDisabled)) || lightMode == kLightModeForwardAdd || !hasPrevious
            || !SameState(state, previous))
        {
            m_Batcher.Flush();
            previous = state;
            hasPrevious = true;
            batched = 0;
        }
        else
            ++batched;

        if (settings != nullptr)
            settings->ApplyAmbient();
        SetObjectScaleAndLODFade(device, object.lodFade, object.invScale);
        if (ApplyCustomProperties(renderer, *entry.material, *entry.shader->GetRuntimeShader(), object.subShaderIndex))
        {
            m_Batcher.Flush();
            previous.material = nullptr;
            batched = 0;
        }

        const int passIndex = PassIndex(pass.data);
        if (lightMode == kLightModeForwardAdd)
        {
            Light* const* pixelLights = lights.GetLights();
            for (int j = 0; j < lights.pixelLightCount; ++j)
            {
                SetupForwardAddPass(*pixelLights[j], j == lights.pixelLightCount - 1 ? lights.pixelFade : 1.0F);
                channels = entry.material->ApplyPassStateWithShader(passIndex, entry.shader, object.subShaderIndex);
                if (channels != nullptr)
                {
                    SetObjectMatrixWithScaleKind(device, node.transformInfo.worldMatrix, int(node.transformInfo.transformType));
                    renderer.Render(entry.subsetIndex, *channels);
                }
            }
            continue;
        }

        if (batched == 0)
        {
            const int lightmapIndex = renderer.GetLightmapIndexInt();
            switch (lightMode)
            {
            case kLightModeAlways:
                SetupAlwaysPass();
                if (lightmaps != nullptr)
                    SetupLightmaps(*lightmaps, lightmapIndex, state.lightmapST, false);
                break;
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM:
                device.SetWorldMatrix(Matrix4x4f::identity.m_Data);
                if (lightmaps != nullptr)
                    SetupLightmaps(*lightmaps, lightmapIndex, state.lightmapST, true);
                SetupVertexPassLights(lights.vertexLightCount, lights.GetLights());
                break;
            default:
                device.SetWorldMatrix(Matrix4x4f::identity.m_Data);
                SetupForwardBasePass(lights);
                if (lightmaps != nullptr)
                    SetupLightmaps(*lightmaps, lightmapIndex, state.lightmapST, false);
                break;
            }
            channels = entry.material->ApplyPassStateWithShader(passIndex, entry.shader, object.subShaderIndex);
        }
        if (channels != nullptr)
            m_Batcher.Add(&renderer, entry.subsetIndex, *channels, node.transformInfo.worldMatrix, int(node.transformInfo.transformType));
    }

    m_Batcher.Flush();
    SetNoShadowKeywords();
    if (!context.m_SkipQueueCallbacks)
        callbacks.RunRemaining(context.m_QueueRangeStart, context.m_QueueRangeEnd);
    device.SetSRGBWrite(false);
    device.SetViewMatrix(context.m_WorldToCamera.m_Data);
}
