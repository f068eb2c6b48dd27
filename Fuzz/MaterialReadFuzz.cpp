// A material's, a procedural material's, the lightmap settings' or the render
// settings' stored fields from any bytes (the first byte picks which): the read and the wake-up that
// follows either drop what does not fit or yield an object whose runtime sheet
// builds and whose fields write back, without faults.
#include <cstdint>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ProceduralMaterial.h"
#include "FuzzMemoryBlocks.h"
#include "FuzzTextureDevice.h"

namespace
{
void SetUp()
{
    static const bool done = [] {
        SetUpTextureFuzzing();
        RegisterClassCallbacks(Corvid::Material::kClassID, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, nullptr);
        RegisterClassCallbacks(Shader::kClassID, &Shader::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(LightmapSettings::kClassID, &LightmapSettings::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(RenderSettings::kClassID, &RenderSettings::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitShaderRuntime();
        return true;
    }();
    (void)done;
}

Object* MakeObject(uint8_t kind)
{
    switch (kind % 4)
    {
    case 0: return CreateObjectOfClass(Corvid::Material::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    case 1: return AssignNewInstanceID(ProceduralMaterial::Produce(kMemBaseObject, kCreationModeNormal));
    case 2: return CreateObjectOfClass(LightmapSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    default: return CreateObjectOfClass(RenderSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SetUp();
    SetUpTextureFuzzing();
    Object* object = MakeObject(data[0]);
    object->ResetToDefaults();
    FuzzMemoryBlocks blocks(data + 1, size - 1);
    MemoryCacherReadBlocks source(blocks.Addresses(), size - 1, kSerializedFileMemoryBlockSize);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size - 1);
    object->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    object->WakeUp(kWakeUpLoadedOnMainThread);

    if (Corvid::Material* material = dynamic_cast<Corvid::Material*>(object))
    {
        material->GetRenderQueue();
        material->GetColor(FastPropertyName("_Color"));
        material->GetTexture(FastPropertyName("_MainTex"));
    }
    if (RenderSettings* settings = dynamic_cast<RenderSettings*>(object))
    {
        settings->CheckConsistency();
        settings->ApplyFog();
        settings->ApplyAmbient();
        settings->CalcFogFactor(100.0F);
        settings->GetSkyboxMaterial();
        settings->GetSpotCookie();
    }
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(writer);
    object->TransferWrite(write);
    write.GetCachedWriter().CompleteWriting();
    DestroyAndFreeObject(object);
    return 0;
}
