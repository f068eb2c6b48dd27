// A light's stored form from any bytes, loaded from a data file as the player loads it
// (read, checked, woken): handing its device record, light matrix, keyword and colour
// to a device never faults, whatever the type, ranges and angles.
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
#include "FuzzObjectLoad.h"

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
    FuzzObjectLoad loader;
    Light* light = static_cast<Light*>(loader.Load(kClassIDLight, data, size));
    if (light == nullptr)
        return 0;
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
