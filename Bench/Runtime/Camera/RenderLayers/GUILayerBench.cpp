/*
 * Measures what a GUI layer costs for a grid of textured elements, compared with replaying the
 * same geometry directly. It builds real game objects, a camera and a layer on a device whose
 * dynamic vertex buffer hands out one fixed piece of memory. Each element is rendered once so that
 * its vertices can be copied out of that memory as the baseline. The layer, the replay and the
 * layer with changed depths then take turns, and their triangle counts must agree. Classes are
 * registered before any object is made, and the device is set before the shader runtime and
 * textures are.
 */
#include "Bench/BenchEngineObjects.h"
#include "Bench/BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
const int kElements = 200;
// An element with borders is a 4 by 4 grid of vertices. Its nine quads take 54 indices and make 18
// triangles, so these numbers depend on the borders set below.
const int kVertices = 16;
const int kIndices = 54;
const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};

// Chunks are copied as raw bytes, so the fields must match the position, colour and texture
// coordinate channels requested for a chunk.
struct QuadVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// Chunks go into one reused buffer: the device costs both sides alike.
class SinkChunks : public DynamicVBO
{
public:
    bool GetChunk(uint32_t, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode, void** outVertices, void** outIndices) override
    {
        *outVertices = m_Vertices;
        *outIndices = m_Indices;
        // The pointers are set even on refusal, so the caller has to check the result before
        // writing. Each chunk reuses the same memory and overwrites the one before it.
        return maxVertices <= kVertices && maxIndices <= kIndices;
    }
    void ReleaseChunk(uint32_t, uint32_t) override {}
    void DrawChunk(const ChannelAssigns&, int triangles) override { drawn += triangles; }
    // Counts triangles, not calls. Each timed pass sets it to zero first.
    long drawn = 0;

private:
    QuadVertex m_Vertices[kVertices];
    uint16_t m_Indices[kIndices];
};

class BenchDevice : public RecordingGfxDevice
{
public:
    explicit BenchDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) {}
    DynamicVBO* GetDynamicVBO() override { return &chunks; }
    SinkChunks chunks;
};

// Ignores the name and maps the local ID alone, so 9002 becomes 3018004. The resource manager gets
// this same function, which lets its IDs agree with the shader created below.
InstanceID BuiltinID(const std::string&, int32_t localFileID)
{
    return 3000000 + 2 * localFileID;
}

void RegisterClasses()
{
    RegisterMaximumClassID(kPlayerClassCount);
    for (ClassCallback* registration : {&Corvid::Material::RegisterClass, &Shader::RegisterClass, &Texture2D::RegisterClass, &Corvid::GameObject::RegisterClass,
             &Transform::RegisterClass, &RenderManager::RegisterClass, &GUITexture::RegisterClass})
        registration();
    RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDGUILayer, &GUILayer::RegisterClass, &GUILayer::InitializeClass, &GUILayer::CleanupClass);
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    // Takes the address of a namespace constant, which lives as long as the program.
    SetGameObjectServices(&kServices);
    GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
}

Corvid::GameObject* MakeGameObject(Vector3f position)
{
    Corvid::GameObject* gameObject = MakeObject<Corvid::GameObject>();
    Transform* transform = MakeObject<Transform>();
    gameObject->AttachComponent(*transform);
    transform->SetLocalPosition(position);
    transform->SetLocalScale(Vector3f(0.0F, 0.0F, 0.0F));
    return gameObject;
}
}

// The layer's pass over 200 GUI textures (queued requests applied, resolved by ID, ordered
// by z, masked, placed, drawn with matrices kept) against a plain loop issuing the same
// 200 prebuilt 16-vertex chunks with the same material and sheets under one projection;
// also the pass after every depth changed, which sorts them all again.
static void BM_GUILayerRender(benchmark::State& state)
{
    RegisterClasses();
    // Declared before the device, which records into it, so it outlives the device. Every timed
    // pass clears it to keep the recording from growing.
    std::vector<std::string> trace;
    BenchDevice device(trace);
    SetGfxDevice(&device);
    InitShaderRuntime();
    RenderManager* renderManager = MakeObject<RenderManager>();
    renderManager->SetOutputRects(Rectf(0.0F, 0.0F, 960.0F, 640.0F));
    SetManagerByIndex(kManagerRenderManager, renderManager);

    std::string text;
    if (!ReadFileToString(std::string(CORVID_SOURCE_DIR) + "/Content/Resources/Internal-GUITexture.shader", text))
    {
        state.SkipWithError("the GUI texture shader is missing");
        return;
    }
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(kClassIDShader, BuiltinID("", 9002), kMemBaseObject, kCreationModeNormal));
    shader->ResetToDefaults();
    shader->SetName("Internal-GUITexture.shader");
    shader->WakeUp(kWakeUpCreatedByCode);
    shader->SetScriptText(text);
    InitializeBuiltinTextures();
    // Fills all four bytes of each texel with 255, an opaque white image.
    Texture2D* image = CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32, [](uint8_t* texel, int, int, int, int) { std::memset(texel, 255, 4); }, false);

    Corvid::GameObject* cameraObject = MakeGameObject(Vector3f(0.0F, 0.0F, 0.0F));
    Camera* camera = MakeObject<Camera>();
    cameraObject->AttachComponent(*camera);
    GUILayer* layer = MakeObject<GUILayer>();
    cameraObject->AttachComponent(*layer);
    cameraObject->MakeActive();
    std::vector<GUITexture*> elements;
    for (int i = 0; i < kElements; ++i)
    {
        // Places 20 columns by 10 rows. Depths run from 0 to 12 in scattered order, 0, 7, 1, 8 for
        // the first four, so creation order is not drawing order.
        Corvid::GameObject* gameObject = MakeGameObject(Vector3f(float(i % 20) / 20.0F, float(i / 20) / 10.0F, float((i * 7) % 13)));
        GUITexture* element = MakeObject<GUITexture>();
        gameObject->AttachComponent(*element);
        element->SetTexture(image);
        // A 16 by 16 rectangle centred on the element's position.
        element->SetPixelInset(Rectf(-8.0F, -8.0F, 16.0F, 16.0F));
        element->SetBorders(2, 2, 2, 2);
        element->WakeUp(kWakeUpCreatedByCode);
        gameObject->MakeActive();
        elements.push_back(element);
    }
    // An untimed first pass, so the work of taking in new elements does not count against the
    // layer.
    layer->Render();

    // The baseline's chunks: what the layer wrote for each element, in its drawing order.
    struct Prebuilt
    {
        QuadVertex vertices[kVertices];
        uint16_t indices[kIndices];
        // Borrowed from the element, which has to stay alive while the baseline is replayed.
        Hueform::PropertySheet* sheet;
    };
    std::vector<Prebuilt> quads(elements.size());
    // About fifteen elements share each depth, and their order among themselves is left open.
    std::sort(elements.begin(), elements.end(), [](GUITexture* a, GUITexture* b) {
        return a->GetGameObject().QueryComponent<Transform>()->GetLocalPosition().z < b->GetGameObject().QueryComponent<Transform>()->GetLocalPosition().z;
    });
    const Rectf cameraRect = camera->GetPixelViewportRect();
    for (size_t i = 0; i < elements.size(); ++i)
    {
        device.chunks.drawn = 0;
        elements[i]->RenderElement(cameraRect);
        void* vertices = nullptr;
        void* indices = nullptr;
        // Asking again returns the same memory uncleared, so it still holds what RenderElement
        // just wrote.
        device.chunks.GetChunk(0, kVertices, kIndices, kDrawIndexedTriangles, &vertices, &indices);
        std::memcpy(quads[i].vertices, vertices, sizeof(quads[i].vertices));
        std::memcpy(quads[i].indices, indices, sizeof(quads[i].indices));
        quads[i].sheet = elements[i]->GetPropertySheet();
    }
    Corvid::Material* material = GetGUITextureMaterial();
    Shader* drawing = material->ShaderOrErrorShader();
    // Shader and pass count are fetched once, outside the timed loop.
    const int passes = drawing->GetPassCount(0);

    // The layer starts from the last pass's order; mirroring every depth before a pass makes
    // that order wrong, so the pass sorts all 200.
    const auto mirrorDepths = [&elements] {
        for (GUITexture* element : elements)
        {
            Transform* transform = element->GetGameObject().QueryComponent<Transform>();
            Vector3f position = transform->GetLocalPosition();
            // Keeps depths within 0 to 12: 3 becomes 9, and a second call brings back 3.
            position.z = 12.0F - position.z;
            transform->SetLocalPosition(position);
        }
    };
    long layerDrawn = 0, resortedDrawn = 0, loopDrawn = 0;
    std::vector<double> best;
    for (auto _ : state)
    {
        best = BestAlternatingSelfTimed(
            30,
            [&] {
                return SecondsOnce([&] {
                    trace.clear();
                    device.chunks.drawn = 0;
                    layer->Render();
                    layerDrawn = device.chunks.drawn;
                });
            },
            [&] {
                return SecondsOnce([&] {
                    trace.clear();
                    device.chunks.drawn = 0;
                    SetPixelSpaceProjection(Rectf(0.0F, 0.0F, cameraRect.width, cameraRect.height), device, true, false);
                    for (const Prebuilt& quad : quads)
                    {
                        void* vertices = nullptr;
                        void* indices = nullptr;
                        // A refused chunk is skipped, which would show up later as a wrong
                        // triangle count.
                        if (!device.chunks.GetChunk(kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, kVertices, kIndices, kDrawIndexedTriangles,
                                &vertices, &indices))
                            continue;
                        std::memcpy(vertices, quad.vertices, sizeof(quad.vertices));
                        std::memcpy(indices, quad.indices, sizeof(quad.indices));
                        device.chunks.ReleaseChunk(kVertices, kIndices);
                        // A pass that yields no channels draws nothing.
                        for (int pass = 0; pass < passes; ++pass)
                            if (const ChannelAssigns* channels = drawing->ApplyPass(0, pass, *quad.sheet))
                                device.chunks.DrawChunk(*channels, kIndices / 3);
                    }
                    loopDrawn = device.chunks.drawn;
                });
            },
            [&] {
                // Runs before the clock starts, so only the pass itself is timed. The next plain
                // layer pass then begins from the order this one leaves behind. The baseline keeps
                // its original depths, which is enough because only triangle counts are compared.
                mirrorDepths();
                return SecondsOnce([&] {
                    trace.clear();
                    device.chunks.drawn = 0;
                    layer->Render();
                    resortedDrawn = device.chunks.drawn;
                });
            });
    }
    // The fixed total of 200 * 18 = 3600 also catches the case where all three agree but draw
    // nothing. It holds only if each element is drawn in a single pass.
    if (layerDrawn != loopDrawn || resortedDrawn != loopDrawn || layerDrawn != long(kElements) * 18)
        state.SkipWithError("the passes drew different triangles");
    state.counters["elements"] = kElements;
    state.counters["layer_us"] = best[0] * 1e6;
    state.counters["loop_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];
    state.counters["layer_resorted_us"] = best[2] * 1e6;
    state.counters["resorted_ratio"] = best[2] / best[1];
    SetManagerByIndex(kManagerRenderManager, nullptr);
    // The device is local to this function, so the global pointer must not outlast it.
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_GUILayerRender)->Iterations(1)->Unit(benchmark::kMicrosecond);
