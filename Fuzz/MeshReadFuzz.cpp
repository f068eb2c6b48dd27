// A mesh's stored fields from any bytes: the read refuses what breaks the
// mesh's invariants (a compressed one unpacked through either lane width), so
// the mesh then wakes on the recording device, draws every submesh through its
// buffer without an index outside its vertices, edits and writes itself
// without faults.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/MeshTestDevice.h"
#include "FuzzMemoryBlocks.h"

namespace
{
MeshTestDevice& SetUp()
{
    static std::vector<std::string> trace;
    static MeshTestDevice* device = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        MeshTestDevice* made = new MeshTestDevice(trace);
        SetGfxDevice(made);
        return made;
    }();
    trace.clear();
    return *device;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUp();
    // Odd and even lengths unpack through the wide and the portable lanes.
    VectorLanes::AllowWideLanes(size % 2 == 0);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    ReadFromBlocks(*mesh, data, size);
    mesh->WakeUp(kWakeUpLoadedOnMainThread);

    uint32_t missing;
    if (RecordingVBO* buffer = static_cast<RecordingVBO*>(mesh->GetSharedVBO(kChannelMaskAll, missing)))
    {
        ChannelAssigns channels;
        for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s)
        {
            const SubMesh& subMesh = mesh->GetSubMesh(s);
            if (mesh->IsSubMeshDrawable(s))
                buffer->DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, subMesh.isTriStrip, subMesh.triangleCount, subMesh.firstVertex, subMesh.vertexCount, missing, kChannelMaskAll);
        }
        if (buffer->badIndices != 0)
            __builtin_trap();
    }
    mesh->GetMaxBoneIndex();
    mesh->GetBoneWeights(2);
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    mesh->Optimize();
    mesh->SetMeshCompression(1);
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    mesh->TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();
    DestroyAndFreeObject(mesh);
    return 0;
}
