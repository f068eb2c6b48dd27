// A mesh renderer's stored fields from any bytes, loaded from a data file as the player
// loads it (read, checked, woken), then drawn on the recording device from a mesh of
// three submeshes: whatever material slots and subset indices the bytes hold, bounds,
// drawing and batching stay inside the mesh.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/MeshTestDevice.h"
#include "Tests/Support/RendererWorld.h"
#include "FuzzObjectLoad.h"

namespace
{
void SetUp()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        static std::vector<std::string> trace;
        SetGfxDevice(new MeshTestDevice(trace));
        return true;
    }();
    (void)done;
}

Mesh& ThreeSubMeshes(RendererWorld& world)
{
    Mesh& mesh = world.Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    mesh.WakeUp(kWakeUpCreatedByCode);
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.SetVertices(positions, 4);
    mesh.SetSubMeshCount(3);
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    for (uint32_t s = 0; s < 3; ++s)
        mesh.SetSubMeshIndices32(triangles, 3 + 3 * (s % 2), s, false);
    mesh.RecalculateBounds();
    return mesh;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUp();
    // Made before the world, the loader outlives it: the world destroys the renderer first.
    FuzzObjectLoad loader;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(loader.Load(kClassIDMeshRenderer, data, size));
    if (renderer == nullptr)
        return 0;
    RendererWorld world;
    Mesh& mesh = ThreeSubMeshes(world);
    Corvid::GameObject& gameObject = world.MakeGameObject("fuzz", false);
    world.AddComponent<MeshFilter>(gameObject).SetSharedMeshObject(&mesh);
    // The stored game-object link names whatever the bytes say; attaching sets it.
    renderer->SetGameObjectInternal(nullptr);
    gameObject.AttachComponent(*renderer);

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    renderer->SetTransformDirty();
    renderer->CachedWorldBounds();
    std::vector<DrawCallBatcher::Entry> entries;
    for (int slot = 0; slot < renderer->GetMaterialCount() && slot < 64; ++slot)
    {
        renderer->GetMaterial(slot);
        entries.push_back(DrawCallBatcher::Entry{Matrix4x4f::identity, renderer, renderer->GetSubsetIndex(slot), 1});
        renderer->Render(renderer->GetSubsetIndex(slot), channels);
    }
    if (entries.size() > 1)
        MeshRenderer::RenderMultiple(entries.data(), int(entries.size()), channels);
    gameObject.MakeActive();
    UpdateAllPendingRenderers();

    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    renderer->TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();
    return 0;
}
