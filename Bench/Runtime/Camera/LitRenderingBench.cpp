/*
 * Measures two parts of forward rendering on the CPU: choosing the lights of each object, and
 * sorting and drawing an opaque queue. Each benchmark builds real engine objects and alternates
 * the engine's code with a hand-written equivalent on the same input. The light side compares
 * checksums of the resulting blocks, the queue side compares draw counts, and a mismatch marks the
 * run as failed. Objects are created by class ID, so the classes are registered first, and the
 * engine objects made here are destroyed by hand at the end.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "External/hueform/Pass.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LitShaderPasses.h"
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/GrowableBuffer.h"
#include "Tests/Support/QuietGfxDevice.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
const int kObjects = 1000;

void RegisterLightClasses()
{
    // Both benchmarks call this in one process, so the flag lets the registration run only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterClassCallbacks(kClassIDLight, &Light::RegisterClass, &Light::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDShader, &Shader::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDScriptMapper, &ScriptMapper::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
}

// Holds plain pointers. DestroyRig frees both objects, so a rig must not be used afterwards.
struct LightRig
{
    Corvid::GameObject* gameObject;
    Light* light;
};

// Builds a game object with a transform and a light. The light's type and culling mask stay as
// ResetToDefaults leaves them, and the caller still has to activate the object and wake the light.
LightRig MakePointLight(const Vector3f& position, float intensity)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    transform->SetPosition(position);
    Light* light = static_cast<Light*>(CreateObjectOfClass(kClassIDLight, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    light->ResetToDefaults();
    // The benchmark repeats this range by hand in its plain light list, both as range and as box
    // size, so the values must change together.
    light->SetRange(30.0F);
    light->SetIntensity(intensity);
    gameObject->AttachComponent(*light);
    return {gameObject, light};
}

void DestroyRig(LightRig& rig)
{
    // Walks from the last component down, so a removal never shifts one still to be visited. Each
    // component is detached before it is destroyed, and the empty game object goes last.
    for (int i = rig.gameObject->CountComponents() - 1; i >= 0; --i)
    {
        Corvid::Component* component = rig.gameObject->GetComponentAtIndex(i);
        rig.gameObject->RemoveComponentAtIndex(i);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(rig.gameObject);
}

// The planes sit a billion units away and the far distance is a million, far beyond the lights
// placed here. That is why the plain side needs no view test of its own.
ShadowCullData OpenCullData()
{
    ShadowCullData data;
    data.viewDirection = Vector3f(0, 0, 1);
    data.farDistance = 1e6F;
    for (Plane& plane : data.cameraCullPlanes)
        plane = {Vector3f(1, 0, 0), 1e9F};
    return data;
}

// A flat copy of the values the plain loop needs for each light, so that it reads them without
// calling into the light. The pointer is kept for the SH call and for the result.
struct PlainLight
{
    Light* light;
    uint32_t cullingMask;
    Vector3f position;
    float range;
    float luminance;
    AABB bounds;
};

// Points into the caller's light vector, which must not grow while candidates are in use.
struct PlainCandidate
{
    const PlainLight* light;
    float importance;
};

// Also passed to BuildForwardLights, so both sides work with the same limit.
const int kPixelLightLimit = 2;

// What the forward path needs of one object: its SH, pixel and vertex lights, fades.
struct PlainBlock
{
    float sh[kSHFloatCount];
    int32_t pixelCount;
    int32_t vertexCount;
    float pixelFade;
    float vertexFade;
    // Pixel lights come first and the vertex lights follow directly, starting at pixelCount even
    // when fewer than kPixelLightLimit pixel lights were found.
    Light* lights[kPixelLightLimit + kMaxForwardVertexLights];
};

// The fade of candidate i between its neighbours; 1 at the ends.
float PlainFade(const std::vector<PlainCandidate>& sorted, int i, bool& fades)
{
    // The flag tells the caller whether a real fade was computed, since a returned 1 alone could
    // also come from an end of the list.
    fades = i > 0 && i < int(sorted.size()) - 1;
    if (!fades)
        return 1.0F;
    // Importances 4, 3 and 1 around the middle candidate give 2 / 3.001, about 0.67. The closer it
    // is to the one behind it, the nearer the fade is to 0. The small constant keeps the divisor
    // above zero when both neighbours are equal.
    const float fade = (sorted[size_t(i)].importance - sorted[size_t(i) + 1].importance) / (sorted[size_t(i) - 1].importance - sorted[size_t(i) + 1].importance + 0.001F);
    return std::clamp(fade, 0.0F, 1.0F);
}

// The same choice for point lights of one render mode, written without the manager:
// the layer, sphere and box tests in the object's space, a sort by importance, the first
// lights as pixel lights, the faded last one repeated first among the vertex lights,
// the rest into SH over the ambient.
void PlainForwardLights(const VisibleNode& node, const std::vector<PlainLight>& lights, const ColorRGBAf& ambient, std::vector<PlainCandidate>& candidates,
    PlainBlock& block)
{
    const TransformInfo& info = node.transformInfo;
    const Matrix4x4f& world = info.worldMatrix;
    const Vector3f axisX(world.Get(0, 0), world.Get(1, 0), world.Get(2, 0));
    const Vector3f axisY(world.Get(0, 1), world.Get(1, 1), world.Get(2, 1));
    const Vector3f axisZ(world.Get(0, 2), world.Get(1, 2), world.Get(2, 2));
    // A dot product with a scaled axis carries the scale twice, so it is divided out twice. At
    // scale 2, an offset of 4 along X gives 8, and 8 times 0.25 is 2, the offset in object space.
    // This needs one scale shared by all three axes.
    const float scaleSquared = info.invScale * info.invScale;
    // The layer is used as a shift count, so it has to lie between 0 and 31.
    const uint32_t layerMask = 1u << node.renderer->GetLayer();
    // Clearing keeps the capacity, so the vector can be reused for each object without allocating
    // again.
    candidates.clear();
    for (const PlainLight& light : lights)
    {
        // The cheap mask and box tests come first and spare most of the work below for lights that
        // cannot touch the object.
        if ((light.cullingMask & layerMask) == 0 || !IntersectAABBAABB(light.bounds, info.worldAABB))
            continue;
        const Vector3f offset = light.position - world.GetPosition();
        const Vector3f local = Vector3f(Dot(offset, axisX), Dot(offset, axisY), Dot(offset, axisZ)) * scaleSquared;
        // The radius is scaled by invScale as well, because the sphere is tested in the object's
        // own space.
        if (!IntersectAABBSphere(info.localAABB, Sphere{local, light.range * info.invScale}))
            continue;
        const float squared = SqrMagnitude(info.worldAABB.m_Center - light.position);
        // Distance counts from the centre of the world box. With luminance 2, range 30 and squared
        // distance 36 the divisor is 1 + 36 * 25 / 900 = 2, so the importance is 1. At the full
        // range the divisor has grown to 26.
        candidates.push_back({&light, light.luminance / (1.0F + squared * 25.0F / (light.range * light.range))});
    }
    // Brightest first. The sort is not stable, so candidates of equal importance may come out in
    // either order.
    std::sort(candidates.begin(), candidates.end(), [](const PlainCandidate& a, const PlainCandidate& b) { return a.importance > b.importance; });

    const int count = int(candidates.size());
    const int pixelCount = std::min(count, kPixelLightLimit);
    // Whatever exceeds both limits stays in the candidate list and goes into SH below.
    int vertexCount = std::min(count - pixelCount, int(kMaxForwardVertexLights));
    std::fill(block.sh, block.sh + kSHFloatCount, 0.0F);
    // The ambient is assigned, not added, so it has to be written before any light is accumulated
    // into the same floats.
    block.sh[0] = ambient.r * 3.5449078F;
    block.sh[1] = ambient.g * 3.5449078F;
    block.sh[2] = ambient.b * 3.5449078F;
    for (int i = pixelCount + vertexCount; i < count; ++i)
        LightManager::AddLightToSH(node, *candidates[size_t(i)].light->light, block.sh, 1.0F);
    for (int i = 0; i < pixelCount + vertexCount; ++i)
        block.lights[i] = candidates[size_t(i)].light->light;

    // Taken before the repeated light raises vertexCount, so it still counts sorted candidates and
    // can index them for the vertex fade.
    const int lightCount = pixelCount + vertexCount;
    bool dropped = false;
    bool fades = false;
    // Only a full set of pixel lights can fade. With a limit of 2 and four candidates, the second
    // is weighed between the first and the third. With exactly two it is the last candidate, so
    // the fade is 1 and nothing is repeated.
    block.pixelFade = pixelCount == kPixelLightLimit ? PlainFade(candidates, pixelCount - 1, fades) : 1.0F;
    if (fades)
    {
        Light** vertex = block.lights + pixelCount;
        std::copy_backward(vertex, vertex + vertexCount, vertex + vertexCount + (vertexCount < kMaxForwardVertexLights ? 1 : 0));
        vertex[0] = candidates[size_t(pixelCount) - 1].light->light;
        dropped = vertexCount == kMaxForwardVertexLights;
        vertexCount = std::min(vertexCount + 1, int(kMaxForwardVertexLights));
    }
    // The index refers to the sorted candidates, not to the slots of the block. With four
    // candidates and none dropped it is 3, the end of the list, so the fade is 1.
    block.vertexFade = vertexCount >= 1 ? PlainFade(candidates, dropped ? lightCount - 2 : lightCount - 1, fades) : 1.0F;
    block.pixelCount = pixelCount;
    block.vertexCount = vertexCount;
}

// What both passes must agree on: light counts, fades and the SH over all objects.
double Checksum(int pixelCount, int vertexCount, float pixelFade, float vertexFade, const float* sh)
{
    // The weights keep the counts apart from the small terms: two pixel and three vertex lights
    // with fades 0.5 and 1 give 2301.5 before SH. The lights themselves enter only through their
    // fades and SH.
    double sum = pixelCount * 1000.0 + vertexCount * 100.0 + pixelFade + vertexFade;
    for (int i = 0; i < kSHFloatCount; ++i)
        sum += sh[i];
    return sum;
}
}

// Per object: the light manager's candidate search and forward block against a plain
// loop making the same choice and the same SH; target: at most 1.3x.
static void BM_ForwardLightSelection(benchmark::State& state)
{
    RegisterLightClasses();
    const int lightCount = int(state.range(0));
    LightManager manager;
    std::vector<LightRig> rigs;
    std::vector<PlainLight> plain;
    for (int i = 0; i < lightCount; ++i)
    {
        // Lights form a grid four wide with a spacing of 6, so light 5 sits at x = -3, y = 3.
        const Vector3f position(float(i % 4) * 6.0F - 9.0F, float(i / 4) * 6.0F - 3.0F, 0.0F);
        rigs.push_back(MakePointLight(position, 1.0F + float(i)));
        rigs.back().gameObject->MakeActive();
        rigs.back().light->WakeUp(0);
        manager.AddLight(rigs.back().light);
        // Range, intensity and position repeat what MakePointLight was given, while the culling
        // mask is read back from the light.
        plain.push_back({rigs.back().light, rigs.back().light->GetCullingMask(), position, 30.0F, 1.0F + float(i), AABB(position, Vector3f(30.0F, 30.0F, 30.0F))});
    }
    // Culling runs once, before the timing, and the per-object calls work from it until
    // EndLightCulling closes it.
    manager.CullLights(OpenCullData());

    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<VisibleNode> nodes;
    for (int i = 0; i < kObjects; ++i)
    {
        renderers.push_back(std::make_unique<TestRenderer>(AABB(Vector3f(float(i % 20) - 10.0F, float(i % 7) - 3.0F, float(i % 5)), Vector3f(0.5F, 0.5F, 0.5F))));
        // The transform info is refreshed before it is copied into the node. The node also borrows
        // the renderer, whose address stays fixed because the vector holds owning pointers.
        renderers.back()->UpdateTransformInfo();
        nodes.push_back(VisibleNode{renderers.back()->GetTransformInfo(), renderers.back().get(), 0.0F});
    }
    GrowableBuffer lights(8192), candidates(8192);
    std::vector<PlainCandidate> plainCandidates;
    plainCandidates.reserve(64);
    std::vector<PlainBlock> plainBlocks(nodes.size());
    const ColorRGBAf ambient(0.2F, 0.2F, 0.2F, 1.0F);
    double selected = 0, plainSelected = 0;
    std::vector<double> best;
    for (auto _ : state)
    {
        best = BestAlternating(
            20,
            [&] {
                lights.Clear();
                selected = 0;
                for (const VisibleNode& node : nodes)
                {
                    // The block for this node begins at the size the buffer had before the call,
                    // so it is looked up by that offset once it has been written.
                    const size_t offset = lights.GetSize();
                    manager.BuildForwardLights(node, false, false, false, kPixelLightLimit, false, ambient, lights, candidates);
                    const ForwardLightsBlock& block = *lights.At<ForwardLightsBlock>(offset);
                    // Summing is part of the timed work on both sides, which also makes the
                    // results depend on every block.
                    selected += Checksum(block.pixelLightCount, block.vertexLightCount, block.pixelFade, block.vertexFade, block.sh);
                }
                benchmark::DoNotOptimize(lights.GetData());
            },
            [&] {
                plainSelected = 0;
                for (size_t i = 0; i < nodes.size(); ++i)
                {
                    PlainBlock& block = plainBlocks[i];
                    PlainForwardLights(nodes[i], plain, ambient, plainCandidates, block);
                    plainSelected += Checksum(block.pixelCount, block.vertexCount, block.pixelFade, block.vertexFade, block.sh);
                }
                benchmark::DoNotOptimize(plainBlocks.data());
            });
    }
    // The allowed gap grows with the sum: 2,000 for a sum of 2,000,000, and 0.001 for sums below
    // 1. It leaves room for float rounding that differs between the two computations.
    if (std::fabs(selected - plainSelected) > 1e-3 * std::max(1.0, std::fabs(selected)))
        state.SkipWithError("the two passes chose different lights");
    state.counters["select_us"] = best[0] * 1e6;
    state.counters["loop_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];
    // Light culling is closed while the lights still exist, and only then are the rigs destroyed.
    manager.EndLightCulling();
    for (LightRig& rig : rigs)
        DestroyRig(rig);
}
BENCHMARK(BM_ForwardLightSelection)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMicrosecond);

namespace
{
// Counts what reaches the device; draws nothing.
class CountingDevice : public QuietGfxDevice
{
public:
    void SetWorldMatrix(const float matrix[16]) override { ++worldMatrices; }
    void SetViewMatrix(const float matrix[16]) override {}
    int worldMatrices = 0;
};

// A renderer that counts its draws.
class CountingRenderer : public TestRenderer
{
public:
    explicit CountingRenderer(const AABB& bounds) : TestRenderer(bounds) {}
    void Render(int, const ChannelAssigns&) override { ++*draws; }
    // Every renderer shares the benchmark's one counter. It must be set before the first Render,
    // which writes through it without a check.
    int* draws = nullptr;
};

// One pass of one entry. The entry index reaches both the queue and the ambient blocks, and the
// light mode is stored so that the draw loop need not look it up after sorting.
struct KeyedPass
{
    uint64_t key;
    int32_t entry;
    int32_t pass;
    int lightMode;
};
}

// One camera's opaque queue of 2,000 entries through the forward loop against the
// same passes sorted by one 64-bit key and drawn with the same device calls and
// light set-up; target: at most 2x.
static void BM_ForwardRenderLoop(benchmark::State& state)
{
    RegisterLightClasses();
    CountingDevice device;
    // The device is installed before the shader runtime starts, and the end of the benchmark takes
    // them down in reverse order.
    SetGfxDevice(&device);
    InitShaderRuntime();
    const int entryCount = 2000;
    std::vector<Shader*> shaders;
    std::vector<Corvid::Material*> materials;
    const char* const kTexts[] = {
        "Shader \"A\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } } }",
        "Shader \"B\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } Pass { Tags { \"LightMode\" = \"Always\" } } } }",
    };
    for (int i = 0; i < 8; ++i)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(kClassIDShader, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        shader->ResetToDefaults();
        // Odd shaders have a second pass, so half of the materials are drawn once and half twice
        // per entry.
        shader->SetScriptText(kTexts[i % 2]);
        shaders.push_back(shader);
        Corvid::Material* material = static_cast<Corvid::Material*>(CreateObjectOfClass(kClassIDMaterial, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        material->ResetToDefaults();
        material->SetShader(shader);
        materials.push_back(material);
    }
    int draws = 0;
    std::vector<std::unique_ptr<CountingRenderer>> renderers;
    // Sized once and never grown, because queue entries keep pointers to these nodes.
    std::vector<VisibleNode> nodes(entryCount);
    for (int i = 0; i < entryCount; ++i)
    {
        renderers.push_back(std::make_unique<CountingRenderer>(AABB(Vector3f(float(i % 40), float(i % 13), 5.0F + float(i % 17)), Vector3f(0.5F, 0.5F, 0.5F))));
        renderers.back()->draws = &draws;
        renderers.back()->UpdateTransformInfo();
        nodes[size_t(i)] = VisibleNode{renderers.back()->GetTransformInfo(), renderers.back().get(), 0.999F};
    }
    Corvid::GameObject* cameraObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    cameraObject->ResetToDefaults();
    Camera* camera = static_cast<Camera*>(CreateObjectOfClass(kClassIDCamera, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    camera->ResetToDefaults();
    cameraObject->AttachComponent(*camera);
    RenderLoopContext context(*camera);
    context.m_QueueRangeStart = 0;
    context.m_QueueRangeEnd = kQueueIndexMinTransparent;
    RenderObjectQueue queue;
    for (int i = 0; i < entryCount; ++i)
    {
        // Since 7 and 8 share no factor, eight entries in a row use eight different materials, in
        // the order 0, 7, 6 and so on. The queue therefore arrives ungrouped and the sort has work
        // to do.
        Corvid::Material* material = materials[size_t(i * 7 % 8)];
        const Vector3f centre = nodes[size_t(i)].transformInfo.worldAABB.m_Center;
        QueueDrawEntry entry = {};
        entry.material = material;
        entry.queue = int16_t(2000 + i % 3);
        entry.materialIndex = 0;
        // Stored negated. The plain pass flips the sign back to get an increasing key, so nearer
        // entries come first among otherwise equal ones.
        entry.distance = -SqrMagnitude(centre);
        entry.node = &nodes[size_t(i)];
        entry.shader = material->ShaderOrErrorShader();
        queue.push_back(entry);
    }
    // The plain pass builds what the loop builds each frame: every (entry, pass) with
    // one key of queue, first pass, shader, material and distance, and each entry's
    // ambient lighting; it sets up the lights and the pass of every pass it draws.
    std::vector<KeyedPass> keyed;
    keyed.reserve(size_t(entryCount) * 2);
    std::vector<ForwardLightsBlock> ambientBlocks(entryCount);
    ForwardRenderLoop loop;
    int loopDraws = 0, plainDraws = 0;
    std::vector<double> best;
    for (auto _ : state)
    {
        best = BestAlternating(
            10,
            [&] {
                draws = 0;
                loop.Run(context, queue, true, false, false);
                loopDraws = draws;
            },
            [&] {
                draws = 0;
                keyed.clear();
                for (int i = 0; i < entryCount; ++i)
                {
                    const QueueDrawEntry& entry = queue[size_t(i)];
                    ForwardLightsBlock& block = ambientBlocks[size_t(i)];
                    block = ForwardLightsBlock{{}, nullptr, 0, 0, 1.0F, 1.0F, false};
                    const int passCount = GetSubShaderPassCount(*entry.shader, 0);
                    // The cap keeps the distance in 16 bits. The farthest box centre here has a
                    // squared distance of at most 39² + 12² + 21² = 2106, so the cap is not
                    // reached.
                    const uint64_t distance = uint64_t(std::min(65535.0F, -entry.distance));
                    // From the top, the key holds 16 bits of queue, one bit for later passes, 12
                    // of shader ID, 12 of material ID and 16 of distance, with the low 7 left
                    // zero. Within a queue, all first passes thus precede all later ones. IDs that
                    // differ by 4096 share their bits, which only affects grouping. The queue must
                    // not be negative, or it would sort last.
                    for (int pass = 0; pass < passCount; ++pass)
                        keyed.push_back({uint64_t(entry.queue) << 48 | uint64_t(pass != 0) << 47 | uint64_t(entry.shader->GetInstanceID() & 0xFFF) << 35 |
                                uint64_t(entry.material->GetInstanceID() & 0xFFF) << 23 | distance << 7,
                            i, pass, GetSubShaderPass(*entry.shader, 0, pass).GetLightMode()});
                }
                // Equal keys may end up in any order, which leaves the draw count unchanged.
                std::sort(keyed.begin(), keyed.end(), [](const KeyedPass& a, const KeyedPass& b) { return a.key < b.key; });
                for (const KeyedPass& pass : keyed)
                {
                    const QueueDrawEntry& entry = queue[size_t(pass.entry)];
                    const VisibleNode& node = *entry.node;
                    SetObjectScaleAndLODFade(device, node.lodFade, node.transformInfo.invScale);
                    // Light set-up runs under an identity world matrix. The object's own matrix
                    // follows once the pass state has been applied.
                    device.SetWorldMatrix(Matrix4x4f::identity.m_Data);
                    if (pass.lightMode == kLightModeForwardBase)
                        SetupForwardBasePass(ambientBlocks[size_t(pass.entry)]);
                    else
                        SetupAlwaysPass();
                    const ChannelAssigns* channels = entry.material->ApplyPassStateWithShader(pass.pass, entry.shader, 0);
                    // Without channels the pass cannot be drawn, so it is skipped and not counted.
                    if (channels != nullptr)
                    {
                        SetObjectMatrixWithScaleKind(device, node.transformInfo.worldMatrix, int(node.transformInfo.transformType));
                        node.renderer->Render(entry.subsetIndex, *channels);
                    }
                }
                plainDraws = draws;
            });
    }
    if (loopDraws != plainDraws)
        state.SkipWithError("the two passes drew different counts");
    state.counters["draws_per_object"] = double(loopDraws) / entryCount;
    state.counters["loop_us"] = best[0] * 1e6;
    state.counters["plain_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];

    // Materials go before the shaders they refer to.
    for (Corvid::Material* material : materials)
        DestroyObjectNow(material);
    for (Shader* shader : shaders)
        DestroyObjectNow(shader);
    // The camera is the only component attached, so it sits at index 0. It is detached before it
    // is destroyed.
    cameraObject->RemoveComponentAtIndex(0);
    DestroyObjectNow(camera);
    DestroyObjectNow(cameraObject);
    Shader::DestroyErrorShader();
    CleanupShaderRuntime();
    // The device is a local variable, so the global pointer to it must be cleared before the
    // function returns.
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_ForwardRenderLoop)->Iterations(1)->Unit(benchmark::kMicrosecond);
