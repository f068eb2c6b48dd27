/*
 * Draws one queue of a camera with vertex-lit subshaders, lit through the device's light slots.
 * Prepare picks subshader, lights and passes for each queue entry, Sort orders the passes, and
 * Draw feeds them to the batcher, so that neighbours of equal state share one set-up. Passes refer
 * to queue entries and objects by index, and objects to their light blocks by offset, so neither
 * the queue nor the light buffer may change between these steps.
 */
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include <algorithm>
#include "External/hueform/Pass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/LitShaderPasses.h"
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const size_t kLightBufferBytes = 8192;
const size_t kObjectReserve = 256;
// A pass index has to fit into these eight bits, 0 to 255, or it would run into the bits above.
const uint32_t kPassIndexMask = 0xFF;
// Marks an entry's first drawable pass, which Sort uses to put first passes ahead of later ones.
const uint32_t kFirstPassBit = 1u << 16;
// Set on every pass of an entry that has at least two drawable ones; Draw then keeps the entry out
// of shared batches unless it is statically batched.
const uint32_t kMultiPassBit = 1u << 17;
const uint32_t kSoftVegetationOption = 1;

int PassIndex(uint32_t data)
{
    return int(data & kPassIndexMask);
}

// Only an entry with a lightmap texture counts: an index past the list draws unlit.
bool HasLightmap(const LightmapSettings* settings, int index)
{
    if (settings == nullptr || index < 0 || index >= settings->GetLightmapCount())
        return false;
    return settings->GetLightmaps()[size_t(index)].m_Lightmap.Resolve() != nullptr;
}

// Prepare calls this once to count and once to collect, so both calls must get the same arguments
// for the multi-pass bit to be right.
bool PassAllowed(const Pass& pass, uint32_t enabledOptions, bool hasLightmap, bool rgbm)
{
    const uint32_t required = pass.lightModeAndOptions & kSoftVegetationOption;
    // A pass that asks for soft vegetation is dropped unless the quality level enables it; a pass
    // that does not ask passes either way.
    if ((required & enabledOptions) != required)
        return false;
    switch (pass.GetLightMode())
    {
    case kLightModeAlways:
        return true;
    case kLightModeVertex:
        return !hasLightmap;
    case kLightModeVertexLM:
        return hasLightmap && !rgbm;
    case kLightModeVertexLMRGBM:
        return hasLightmap && rgbm;
    // Passes of other light modes, such as those of the forward path, are not drawn by this loop.
    default:
        return false;
    }
}

bool SameLights(const VertexLightsBlock* a, const VertexLightsBlock* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    // Each object writes a block of its own, so the lists are compared too; otherwise two objects
    // under the same lights could not share a batch. The same lights in another order count as
    // different.
    return a == b || (a->count == b->count && std::equal(a->GetLights(), a->GetLights() + a->count, b->GetLights()));
}

bool SameState(const LitDrawState& a, const LitDrawState& b)
{
    // The casts hold because Draw stores only VertexLightsBlock pointers in lightBlock.
    return &a == &b || (SameDrawStateApartFromLights(a, b) && SameLights(static_cast<const VertexLightsBlock*>(a.lightBlock), static_cast<const VertexLightsBlock*>(b.lightBlock)));
}

LightManager& LightsOfLevel()
{
    // Stands in when there is no light manager, so Prepare can build light blocks without a null
    // check.
    static LightManager s_NoLights;
    LightManager* manager = GetLightManagerPtr();
    return manager != nullptr ? *manager : s_NoLights;
}
}

VertexLitRenderLoop::VertexLitRenderLoop()
    : m_Context(nullptr)
    , m_Queue(nullptr)
    , m_LightBuffer(kLightBufferBytes)
    , m_ScratchBuffer(kLightBufferBytes)
{
    m_Objects.reserve(kObjectReserve);
}

void VertexLitRenderLoop::Run(RenderLoopContext& context, RenderObjectQueue& queue, bool opaque, bool linearColorSpace)
{
    m_Context = &context;
    m_Queue = &queue;
    // The order is fixed: Sort works on the passes that Prepare collects, and Draw relies on
    // ascending queue values for its callbacks.
    Prepare();
    Sort(opaque);
    Draw(IsLinearWrite(*context.m_Camera, linearColorSpace));
}

void VertexLitRenderLoop::Prepare()
{
    const uint32_t enabledOptions = GetQualitySoftVegetation() ? kSoftVegetationOption : 0;
    // Neither device decodes RGBM lightmaps.
    const bool rgbm = false;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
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
        // Added even if the entry turns out not to be drawable, so that object and queue indices
        // stay equal. The buffer's size before the lights are built is the offset at which this
        // object's block will start.
        m_Objects.push_back({node.transformInfo.invScale, node.lodFade, int32_t(m_LightBuffer.GetSize()), -1});
        RenderObjectData& object = m_Objects.back();

        const Shader& shader = *entry.shader;
        const bool hasLightmap = HasLightmap(lightmaps, node.renderer->GetLightmapIndexInt());
        const int subShader = FindSubShaderForPath(shader, hasLightmap ? kLitPathVertexLightmapped : kLitPathVertexLit);
        // The subshader index stays -1 and no pass is added, so Draw never reaches this object or
        // its light offset.
        if (subShader == -1)
            continue;
        object.subShaderIndex = subShader;
        lights.BuildVertexLights(node, hasLightmap, m_LightBuffer, m_ScratchBuffer);

        const int passCount = GetSubShaderPassCount(shader, subShader);
        int drawable = 0;
        // Stops at two, as it only matters whether there is more than one; this has to be known
        // before the first pass is stored.
        for (int k = 0; k < passCount && drawable < 2; ++k)
            if (PassAllowed(GetSubShaderPass(shader, subShader, k), enabledOptions, hasLightmap, rgbm))
                ++drawable;
        const uint32_t multi = drawable == 2 ? kMultiPassBit : 0;
        uint32_t first = kFirstPassBit;
        for (int k = 0; k < passCount; ++k)
        {
            if (!PassAllowed(GetSubShaderPass(shader, subShader, k), enabledOptions, hasLightmap, rgbm))
                continue;
            // If passes 0 and 2 are allowed and 1 is not, the stored values are 0x30000 and
            // 0x20002: both carry the multi-pass bit, only the former the first-pass bit.
            m_Passes.push_back({int32_t(i), uint32_t(k) | first | multi});
            first = 0;
        }
    }
}

void VertexLitRenderLoop::Sort(bool opaque)
{
    const QueueDrawEntry* queue = m_Queue->data();
    // Static batches ascending, then materials; shaders are not compared.
    auto compareStateKeys = [queue](const RenderPassEntry& a, const RenderPassEntry& b) {
        const QueueDrawEntry& qa = queue[a.objectIndex];
        const QueueDrawEntry& qb = queue[b.objectIndex];
        if (qa.staticBatchKey != qb.staticBatchKey)
            return qa.staticBatchKey < qb.staticBatchKey ? -1 : 1;
        // The slot number counts only for renderers outside static batches; within a batch it
        // would separate entries that share a material.
        if (qa.staticBatchKey == 0 && qa.materialIndex != qb.materialIndex)
            return qa.materialIndex < qb.materialIndex ? -1 : 1;
        const InstanceID materialA = qa.material->GetInstanceID(), materialB = qb.material->GetInstanceID();
        if (materialA != materialB)
            return materialA < materialB ? -1 : 1;
        const int passA = PassIndex(a.data), passB = PassIndex(b.data);
        if (passA != passB)
            return passA < passB ? -1 : 1;
        return 0;
    };
    // Returns a negative number when a is a first pass and b is not, zero when they are alike.
    auto firstPassOrder = [](const RenderPassEntry& a, const RenderPassEntry& b) {
        const uint32_t fa = a.data & kFirstPassBit, fb = b.data & kFirstPassBit;
        return fa == fb ? 0 : (fa != 0 ? -1 : 1);
    };
    if (opaque)
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const QueueDrawEntry& qa = queue[a.objectIndex];
            const QueueDrawEntry& qb = queue[b.objectIndex];
            if (qa.queue != qb.queue)
                return qa.queue < qb.queue;
            // Within a queue value, the first passes of all opaque entries are drawn before any
            // later pass.
            if (const int first = firstPassOrder(a, b))
                return first < 0;
            if (const int state = compareStateKeys(a, b))
                return state < 0;
            // Nearest first, but only among equal states: sharing a set-up ranks above depth order
            // for opaque entries.
            if (qa.distance != qb.distance)
                return qa.distance > qb.distance;
            // Settles the remaining ties, so the order does not depend on how std::sort treats
            // equal elements.
            return a.objectIndex < b.objectIndex;
        });
    else
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const QueueDrawEntry& qa = queue[a.objectIndex];
            const QueueDrawEntry& qb = queue[b.objectIndex];
            if (qa.queue != qb.queue)
                return qa.queue < qb.queue;
            // Farthest first, ahead of any state key, because blending needs back-to-front order.
            // Thus transparent entries share a set-up only if they happen to be neighbours.
            if (qa.distance != qb.distance)
                return qa.distance < qb.distance;
            if (const int first = firstPassOrder(a, b))
                return first < 0;
            if (const int state = compareStateKeys(a, b))
                return state < 0;
            return a.objectIndex < b.objectIndex;
        });
}

// Walks the sorted passes and opens a new batch whenever the state changes. Lights, lightmaps and
// pass state are applied only for the first entry of a batch, and the rest just add geometry, so
// anything that alters device state in between must flush first.
void VertexLitRenderLoop::Draw(bool linearWrite)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = *m_Context;
    RenderSettings* settings = GetRenderSettingsInstance();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const RenderObjectQueue& queue = *m_Queue;

    // Starts at the range's lower end, so callbacks are considered once an entry lies above it.
    int lastQueue = context.m_QueueRangeStart;
    device.SetViewMatrix(context.m_WorldToCamera.m_Data);
    device.SetSRGBWrite(linearWrite);
    SetRenderLoopStateCaching(true);
    LitDrawState previous = {};
    bool hasPrevious = false;
    int batched = 0;
    const ChannelAssigns* channels = nullptr;
    QueueCallbackCursor callbacks;

    for (const RenderPassEntry& pass : m_Passes)
    {
        const QueueDrawEntry& entry = queue[size_t(pass.objectIndex)];
        const RenderObjectData& object = m_Objects[size_t(pass.objectIndex)];
        // The reference, and the pointer to it kept in previous, stay valid because nothing is
        // added to the light buffer while drawing.
        const VertexLightsBlock& lights = *m_LightBuffer.At<VertexLightsBlock>(size_t(object.lightsOffset));
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;

        if (entry.queue > lastQueue)
        {
            // Geometry of the lower queue values must be on the device before a callback draws,
            // and caching is off meanwhile because callbacks may set state of their own.
            m_Batcher.Flush();
            SetRenderLoopStateCaching(false);
            if (!context.m_SkipQueueCallbacks)
                callbacks.RunUpTo(entry.queue, context.m_QueueRangeStart);
            SetRenderLoopStateCaching(true);
            batched = 0;
            lastQueue = entry.queue;
        }

        const bool staticallyBatched = entry.staticBatchKey != 0;
        const int lightmapIndex = renderer.GetLightmapIndexInt();
        // The light mode is 0 for every entry, so it never splits a batch; subshader and pass
        // index tell the passes apart.
        const LitDrawState state = {uint8_t(renderer.GetRendererType()), uint8_t(node.transformInfo.transformType), object.invScale, object.lodFade,
            entry.material, entry.shader, object.subShaderIndex, 0, PassIndex(pass.data), &lights, lightmapIndex,
            staticallyBatched ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset()};
        // Another lightmap means other combiner inputs: the cached set is of no use.
        if (hasPrevious && lightmapIndex != previous.lightmapIndex)
            device.InvalidateTextureCombinerCache();
        // Only needs previous once hasPrevious is set, since it starts out zeroed. Entries are
        // compared with the first one of the batch, not with their neighbour, so fades cannot
        // drift by more than 1/16 within a batch.
        if ((!staticallyBatched && (pass.data & kMultiPassBit) != 0) || !hasPrevious || !SameState(state, previous))
        {
            m_Batcher.Flush();
            previous = state;
            hasPrevious = true;
            batched = 0;
        }
        else
            ++batched;

        // The device gets the identity here; the entry's own matrix goes to the batcher with its
        // geometry.
        device.SetWorldMatrix(Matrix4x4f::identity.m_Data);
        if (settings != nullptr)
            settings->ApplyAmbient();
        SetObjectScaleAndLODFade(device, object.lodFade, object.invScale);
        if (ApplyCustomProperties(renderer, *entry.material, *entry.shader->GetRuntimeShader(), object.subShaderIndex))
        {
            m_Batcher.Flush();
            // An entry with custom properties is drawn on its own. Clearing the material makes the
            // next entry differ from previous, so it cannot join this one, and the zero below has
            // the state applied for this entry.
            previous.material = nullptr;
            batched = 0;
        }

        // Zero only for an entry that opens a batch: the second entry of equal state has counted
        // it up to 1 and skips the set-up.
        if (batched == 0)
        {
            if (lightmaps != nullptr)
                SetupLightmaps(*lightmaps, lightmapIndex, state.lightmapST, true);
            SetupVertexPassLights(lights.count, lights.GetLights());
            channels = entry.material->ApplyPassStateWithShader(PassIndex(pass.data), entry.shader, object.subShaderIndex);
        }
        // The channels belong to the whole batch: if applying the pass gave null, none of its
        // entries is added.
        if (channels != nullptr)
            m_Batcher.Add(&renderer, entry.subsetIndex, *channels, node.transformInfo.worldMatrix, int(node.transformInfo.transformType));
    }

    // The last batch is still pending after the loop and would otherwise be drawn after the state
    // is reset.
    m_Batcher.Flush();
    SetRenderLoopStateCaching(false);
    device.SetSRGBWrite(false);
    device.SetViewMatrix(context.m_WorldToCamera.m_Data);
    // Callbacks above the last entry's queue value run here, or all in the range if nothing was
    // drawn. In the opaque run, one at 2450 runs while one at 3000 is left to the transparent run,
    // which has a cursor of its own.
    if (!context.m_SkipQueueCallbacks)
        callbacks.RunRemaining(context.m_QueueRangeStart, context.m_QueueRangeEnd);
}
