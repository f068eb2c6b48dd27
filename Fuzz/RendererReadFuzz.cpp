// A mesh renderer's stored fields from any bytes, then drawn on the recording
// device from a mesh of three submeshes: whatever material slots and subset
// indices the bytes hold, bounds, drawing and batching stay inside the mesh.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/MeshTestDevice.h"
#include "Tests/Support/RendererWorld.h"
#include "FuzzMemoryBlocks.h"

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
    RendererWorld world;
    Mesh& mesh = ThreeSubMeshes(world);
    Corvid::GameObject& gameObject = world.MakeGameObject("fuzz", false);
    world.AddComponent<MeshFilter>(gameObject).SetSharedMeshObject(&mesh);
    MeshRenderer& renderer = world.AddComponent<MeshRenderer>(gameObject);

    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    renderer.TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    // The read replaced the owner link; the game object is its owner again.
    renderer.SetGameObjectInternal(&gameObject);

    // Bounds and drawing before and after the consistency check.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    for (int pass = 0; pass < 2; ++pass)
    {
        renderer.SetTransformDirty();
        renderer.CachedWorldBounds();
        std::vector<DrawCallBatcher::Entry> entries;
        for (int slot = 0; slot < renderer.GetMaterialCount() && slot < 64; ++slot)
        {
            renderer.GetMaterial(slot);
            entries.push_back(DrawCallBatcher::Entry{Matrix4x4f::identity, &renderer, renderer.GetSubsetIndex(slot), 1});
            renderer.Render(renderer.GetSubsetIndex(slot), channels);
        }
        if (entries.size() > 1)
            MeshRenderer::RenderMultiple(entries.data(), int(entries.size()), channels);
        renderer.CheckConsistency();
    }
    gameObject.MakeActive();
    UpdateAllPendingRenderers();

    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    renderer.TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();
    return 0;
}
