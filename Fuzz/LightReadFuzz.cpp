// A light's stored form from any bytes: reading, checking, waking and handing its
// device record, light matrix, keyword and colour to a device never faults,
// whatever the type, ranges and angles.
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/QuietGfxDevice.h"
#include "FuzzMemoryBlocks.h"

namespace
{
void SetUpLightFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDLight, &Light::RegisterClass, &Light::InitializeClass, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetGfxDevice(new QuietGfxDevice());
        return true;
    }();
    (void)done;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpLightFuzzing();
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    Light* light = static_cast<Light*>(CreateObjectOfClass(kClassIDLight, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    light->ResetToDefaults();
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    light->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    // The loader links components to their game objects; a stray link from the bytes is not the light's to follow.
    light->ClearBaseLinks();
    light->CheckConsistency();
    light->WakeUp(kWakeUpLoadedOnMainThread);
    light->SetupDeviceLight(0);
    Matrix4x4f matrix = Matrix4x4f::identity;
    light->ComputeLightMatrix(light->GetWorldToLocalMatrix(), matrix);
    light->SetLightKeyword();
    light->SetLightColorAndTexture(0.5F);
    light->IsValidToRender();
    light->AttenuationForSquaredDistance(4.0F);
    DestroyAndFreeObject(light);
    return 0;
}
