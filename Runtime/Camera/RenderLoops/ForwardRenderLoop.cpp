/*
 * Draws the entries of one render queue with forward or vertex lighting. Run keeps the context and
 * queue for three steps that depend on one another: Prepare picks a subshader per entry, builds
 * its light block and lists its drawable passes, Sort reorders that list, and Draw walks it,
 * sharing one set-up among consecutive passes of equal state. The steps share m_Objects, which
 * runs parallel to the queue, and m_LightBuffer, whose blocks are found by the byte offsets kept
 * in m_Objects. A pass entry holds just an object index and one packed word, so sorting leaves
 * objects and lights in place.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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
// Layout of a pass entry's data word: pass index in bits 0 to 7, light mode in bits 8 to 15, the
// two flags above. Pass 1 with light mode value 4, the first of several, packs to 0x03000401.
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
    // The mask drops the first-pass and multi-pass flags, which are still in bits 16 and 17 after
    // the shift.
    return int((data >> kLightModeShift) & 0xFF);
}

// Decides from the entry's lighting whether a pass is drawn. Prepare asks twice with the same
// arguments, once to count and once to list, so the answer must depend on nothing else.
bool PassAllowed(const Pass& pass, uint32_t enabledOptions, bool useVertexLit, bool lightmapped, bool rgbm, bool hasPixelLights)
{
    // A pass that carries the soft vegetation option needs it enabled; for other passes required
    // is 0 and the test lets them through.
    const uint32_t required = pass.lightModeAndOptions & kSoftVegetationOption;
    if ((required & enabledOptions) != required)
        return false;
    switch (pass.GetLightMode())
    {
    case kLightModeAlways:
        return true;
    case kLightModeVertex:
        // The three vertex modes exclude one another, so a vertex-lit entry draws the passes of
        // one of them, besides the Always passes.
        return useVertexLit && !lightmapped;
    case kLightModeVertexLM:
        return useVertexLit && lightmapped && !rgbm;
    case kLightModeVertexLMRGBM:
        return useVertexLit && lightmapped && rgbm;
    case kLightModeForwardBase:
        return !useVertexLit;
    case kLightModeForwardAdd:
        // Draw repeats an additive pass once per pixel light, so without such lights it would have
        // nothing to do. The base pass has no such condition.
        return !useVertexLit && hasPixelLights;
    default:
        return false;
    }
}

// Identical blocks light the same; the fades need only be near.
bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    // A missing block equals nothing, not even another missing one, so the caller sets up afresh.
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount || a->vertexLightCount != b->vertexLightCount)
        return false;
    // The list holds the pixel lights and then the vertex lights, so one comparison covers both.
    // The counts were found equal above, which keeps the range valid for b too.
    const int count = a->pixelLightCount + a->vertexLightCount;
    return std::equal(a->GetLights(), a->GetLights() + count, b->GetLights()) && std::memcmp(a->sh, b->sh, sizeof(a->sh)) == 0
        && std::fabs(a->pixelFade - b->pixelFade) <= kSameFadeTolerance && std::fabs(a->vertexFade - b->vertexFade) <= kSameFadeTolerance;
}

bool SameState(const LitDrawState& a, const LitDrawState& b)
{
    // Draw stores a ForwardLightsBlock in each state's lightBlock, which the casts rely on.
    return &a == &b || (SameDrawStateApartFromLights(a, b) && SameLights(static_cast<const ForwardLightsBlock*>(a.lightBlock), static_cast<const ForwardLightsBlock*>(b.lightBlock)));
}

LightManager& LightsOfLevel()
{
    // A level without render settings has no lights.
    static LightManager s_NoLights;
    LightManager* manager = GetLightManagerPtr();
    return manager != nullptr ? *manager : s_NoLights;
}

// Null when there is no quality manager; Prepare then allows no pixel lights and no soft
// vegetation.
const QualitySetting* CurrentQuality()
{
    Object* quality = GetManagerPtrByIndex(kManagerQualitySettings);
    return quality != nullptr ? &static_cast<QualitySettings*>(quality)->GetCurrent() : nullptr;
}

// Signed integers and floats as unsigned words of the same order; -0 counts as 0.
uint64_t SignedOrder(int32_t value)
{
    // Flipping the sign bit moves negative values below the others: -1 becomes 0x7FFFFFFF, 0
    // becomes 0x80000000 and 1 becomes 0x80000001.
    return uint32_t(value) ^ 0x80000000u;
}

uint64_t FloatOrder(float value)
{
    // Adding +0 turns -0 into +0; otherwise two floats that compare equal would get different
    // words.
    const float plain = value + 0.0F;
    uint32_t bits;
    std::memcpy(&bits, &plain, sizeof(bits));
    // Among negative floats a larger magnitude has larger bits, so all bits are inverted; the
    // others just gain the top bit. -10 gives 0x3EDFFFFF, -2 gives 0x3FFFFFFF and 1 gives
    // 0xBF800000, in rising order.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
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
    // Both are borrowed from the caller and replaced on each Run. The three steps read them
    // through these members, so they are set first.
    m_Context = &context;
    m_Queue = &queue;
    bool linearWrite = false;
    Prepare(linearWrite, linearColorSpace);
    Sort(opaque);
    Draw(batchingDisabled, linearWrite);
}

// Builds the light blocks of the whole queue before the first draw, so Draw can hold references
// into the buffer and compare blocks while nothing is being added to it.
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
        // Pushed for every entry, even one that ends up without a subshader, so that m_Objects and
        // the queue share one index. The light offset is the buffer's size at this moment, which
        // is where BuildForwardLights puts this entry's block.
        m_Objects.push_back({node.transformInfo.invScale, node.lodFade, int32_t(m_LightBuffer.GetSize()), -1});
        RenderObjectData& object = m_Objects.back();

        const Shader& shader = *entry.shader;
        const bool lightmapped = node.renderer->IsLightmapped();
        int subShader = FindSubShaderForPath(shader, kLitPathForward);
        bool useVertexLit = false;
        if (subShader == -1)
        {
            // Without a forward subshader the entry falls back to a vertex-lit one, chosen by
            // whether its renderer is lightmapped. If that is missing too, the entry lists no
            // passes, so Draw never meets its subshader index of -1.
            subShader = FindSubShaderForPath(shader, lightmapped ? kLitPathVertexLightmapped : kLitPathVertexLit);
            useVertexLit = true;
        }
        if (subShader == -1)
            continue;
        // A forward subshader without an additive pass cannot draw lights one by one, so the light
        // manager is told before it builds the block.
        const bool noAddPass = !useVertexLit && !SubShaderHasForwardAdd(shader, subShader);
        object.subShaderIndex = subShader;
        lights.BuildForwardLights(node, lightmapped, dualLightmaps, useVertexLit, pixelLightLimit, noAddPass, ambient, m_LightBuffer, m_ScratchBuffer);
        // Read from the block just built, so this has to follow BuildForwardLights.
        const bool hasPixelLights = m_LightBuffer.At<ForwardLightsBlock>(size_t(object.lightsOffset))->pixelLightCount != 0;

        // Counting stops at two, since only one against several matters. If passes 0 and 2 of
        // three are allowed, both get the multi-pass bit and only pass 0 gets the first-pass bit.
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
    // The ranks must exist before the loop below, where StaticBatchRank looks them up.
    RankStaticBatchKeys();
    // Each order as four words compared in turn; the pass's position last keeps it strict.
    m_Order.resize_uninitialized(m_Passes.size());
    for (size_t p = 0; p < m_Passes.size(); ++p)
    {
        const RenderPassEntry& pass = m_Passes[p];
        const QueueDrawEntry& entry = queue[size_t(pass.objectIndex)];
        // Flipping the top bit of the 16-bit queue puts negative queues first: -1 becomes 0x7FFF,
        // 0 becomes 0x8000 and 2000 becomes 0x87D0.
        const uint64_t queueValue = uint16_t(entry.queue) ^ 0x8000u;
        const uint64_t laterPass = (pass.data & kFirstPassBit) != 0 ? 0 : 1;
        const uint64_t batchRank = StaticBatchRank(entry.staticBatchKey);
        // The material index counts only outside static batches.
        const uint64_t materialIndex = entry.staticBatchKey == 0 ? SignedOrder(entry.materialIndex) : 0;
        const uint64_t shader = SignedOrder(entry.shader->GetInstanceID());
        const uint64_t material = SignedOrder(entry.material->GetInstanceID());
        const uint64_t passIndex = uint64_t(PassIndex(pass.data));
        const uint64_t distance = FloatOrder(entry.distance);
        // Passes were listed object by object, so their position breaks ties as the object index does.
        const uint64_t position = uint32_t(p);
        // Fields are packed from most to least significant, each in bits of its own, so comparing
        // words compares the fields in turn. When not opaque, the distance fills bits 16 to 47 of
        // the first word, below the queue and above the later-pass bit.
        PassOrder& order = m_Order[p];
        if (opaque)
        {
            // Queue, first passes, static batches, shaders and materials, pass, nearer first.
            order.key[0] = queueValue << 48 | laterPass << 47 | batchRank;
            order.key[1] = materialIndex << 32 | shader;
            order.key[2] = material << 32 | passIndex;
            // Inverting the distance reverses its order: of -10 and -2 this branch takes -2 first,
            // the other one -10.
            order.key[3] = (~distance & 0xFFFFFFFFu) << 32 | position;
        }
        else
        {
            // Queue, farther first, first passes, static batches, shaders and materials, pass.
            order.key[0] = queueValue << 48 | distance << 16 | laterPass << 15;
            order.key[1] = batchRank << 32 | materialIndex;
            order.key[2] = shader << 32 | material;
            order.key[3] = passIndex << 32 | position;
        }
    }
    std::sort(m_Order.begin(), m_Order.end(), [](const PassOrder& a, const PassOrder& b) {
        if (a.key[0] != b.key[0])
            return a.key[0] < b.key[0];
        if (a.key[1] != b.key[1])
            return a.key[1] < b.key[1];
        if (a.key[2] != b.key[2])
            return a.key[2] < b.key[2];
        return a.key[3] < b.key[3];
    });
    m_SortedPasses.resize_uninitialized(m_Passes.size());
    // The low half of the last word is the pass's old position and leads back to its entry. A
    // second array is filled because writing into m_Passes directly would overwrite entries not
    // yet read.
    for (size_t p = 0; p < m_Passes.size(); ++p)
        m_SortedPasses[p] = m_Passes[size_t(uint32_t(m_Order[p].key[3]))];
    m_Passes.swap(m_SortedPasses);
}

void ForwardRenderLoop::RankStaticBatchKeys()
{
    // Usually every entry has the same key (0): one rank for all.
    const RenderObjectQueue& queue = *m_Queue;
    // Keys equal to the first are skipped here, others may repeat until duplicates are removed.
    // Keys 0, 0, 7, 7, 3 are collected as 0, 7, 7, 3 and end as 7, 3, 0, so 7 ranks 0, 3 ranks 1
    // and the unbatched 0 ranks last.
    m_BatchKeys.resize_uninitialized(0);
    for (const QueueDrawEntry& entry : queue)
        if (m_BatchKeys.empty() || entry.staticBatchKey != m_BatchKeys[0])
            m_BatchKeys.push_back(entry.staticBatchKey);
    if (m_BatchKeys.size() <= 1)
        return;
    // Largest key first, as the order wants them.
    std::sort(m_BatchKeys.begin(), m_BatchKeys.end(), std::greater<intptr_t>());
    m_BatchKeys.resize_uninitialized(size_t(std::unique(m_BatchKeys.begin(), m_BatchKeys.end()) - m_BatchKeys.begin()));
}

uint64_t ForwardRenderLoop::StaticBatchRank(intptr_t key) const
{
    if (m_BatchKeys.size() <= 1)
        return 0;
    // The search must use the same descending comparison as the sort. Each key asked for comes
    // from the queue that was ranked, so it is found exactly.
    return uint64_t(std::lower_bound(m_BatchKeys.begin(), m_BatchKeys.end(), key, std::greater<intptr_t>()) - m_BatchKeys.begin());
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
    // Kept across iterations: passes that join a running batch reuse the channels of the pass that
    // set it up, and a null from that set-up skips them as well.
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
            // Pending draws belong to the earlier queue and must go out before callbacks run
            // between the two queues.
            m_Batcher.Flush();
            if (!context.m_SkipQueueCallbacks)
                callbacks.RunUpTo(entry.queue, context.m_QueueRangeStart);
            batched = 0;
            lastQueue = entry.queue;
        }

        const int lightMode = LightModeOf(pass.data);
        const bool staticallyBatched = entry.staticBatchKey != 0;
        // Statically batched entries all get the same neutral lightmap tiling, so differences in
        // their own tiling do not split a batch.
        const LitDrawState state = {uint8_t(renderer.GetRendererType()), uint8_t(node.transformInfo.transformType), object.invScale, object.lodFade,
            entry.material, entry.shader, object.subShaderIndex, lightMode, PassIndex(pass.data), &lights, renderer.GetLightmapIndexInt(),
            staticallyBatched ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset()};
        // Members of a static batch may share a state even with batching disabled; other objects
        // may not, nor may they when they draw several passes. Additive passes always start anew,
        // because they are drawn directly below and the batcher has to be empty by then to keep
        // the order.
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
            // With the material cleared, the next pass differs from the stored state and sets up
            // again instead of inheriting this renderer's properties. Setting batched to 0 forces
            // the set-up for the current pass too.
            previous.material = nullptr;
            batched = 0;
        }

        const int passIndex = PassIndex(pass.data);
        if (lightMode == kLightModeForwardAdd)
        {
            // One draw per pixel light, going around the batcher. Only the last light gets
            // pixelFade: three lights with a fade of 0.4 are drawn with 1, 1 and 0.4. The pass
            // state is applied again after each light's set-up.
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

        // Only a pass that opens a new state is set up; equal ones after it go straight to the
        // batcher.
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
                // Identity is in place while lights and lightmaps are set; each object's own world
                // matrix goes to the batcher with Add.
                device.SetWorldMatrix(Matrix4x4f::identity.m_Data);
                if (lightmaps != nullptr)
                    SetupLightmaps(*lightmaps, lightmapIndex, state.lightmapST, true);
                SetupVertexPassLights(lights.vertexLightCount, lights.GetLights());
                break;
            // Only forward base passes get here: PassAllowed lets no other remaining mode through,
            // and additive passes have already left the iteration.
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

    // The last batch is still pending and has to be drawn before the remaining callbacks run.
    m_Batcher.Flush();
    SetNoShadowKeywords();
    if (!context.m_SkipQueueCallbacks)
        callbacks.RunRemaining(context.m_QueueRangeStart, context.m_QueueRangeEnd);
    // Both settings belong to the device and outlive this loop, so later drawing does not inherit
    // its sRGB mode or a view matrix changed along the way.
    device.SetSRGBWrite(false);
    device.SetViewMatrix(context.m_WorldToCamera.m_Data);
}
