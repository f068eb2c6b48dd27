// A LOD group's stored form from any bytes: reading, checking, registering its levels
// with the manager and selecting levels for perspective and orthographic cameras never
// faults, whatever the heights, sizes and renderer references.
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "FuzzObjectLoad.h"

namespace
{
// Each input is loaded as one LOD group and registered with the manager, which then computes its
// masks for a perspective and an orthographic camera and is asked for the group's fades. Class
// set-up runs once per process, while the group lasts for one input. The group has to be
// registered before the masks are computed and unregistered before it is destroyed.
void SetUpLODGroupFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDLODGroup, &LODGroup::RegisterClass, &LODGroup::InitializeClass, &LODGroup::CleanupClass);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)done;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpLODGroupFuzzing();
    FuzzObjectLoad loader;
    // No byte is set aside as a picker, so the whole input is the stored object, and an empty
    // input is tried too.
    LODGroup* group = static_cast<LODGroup*>(loader.Load(kClassIDLODGroup, data, size));
    if (group == nullptr)
        return 0;
    group->Register();

    LODGroupManager& manager = *GetLODGroupManagerPtr();
    // Fields not set below stay zero.
    CullingParameters params = {};
    params.fieldOfView = 60.0F;
    params.lodPosition = Vector3f(0.0F, 0.0F, 3.0F);
    for (bool orthographic : {false, true})
    {
        params.isOrthographic = orthographic;
        params.orthographicSize = 1.5F;
        manager.ComputeLODMasks(params);
        // A negative index means the group has no slot; cast to unsigned, -1 would become
        // 4294967295.
        const int slot = group->GetLODGroupIndex();
        if (slot >= 0)
        {
            // Covers no level, single levels, two neighbours, the top bit of a byte and all eight
            // bits.
            for (uint32_t mask : {0u, 1u, 2u, 3u, 0x80u, 0xFFu})
                manager.GetLODFade(uint32_t(slot), mask);
        }
    }
    // Done while the group still exists, so the manager keeps no entry for a freed object.
    group->Unregister();
    DestroyAndFreeObject(group);
    return 0;
}
