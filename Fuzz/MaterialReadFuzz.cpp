// A material's, a procedural material's, the lightmap settings' or the render
// settings' stored fields from any bytes (the first byte picks which): loaded from a
// data file as the player loads them (read, checked, woken), they are either dropped
// or make an object whose runtime sheet builds and whose fields write back, without
// faults. The procedural material has no registry entry, so no file can name it: its
// fields are read straight into one made in code, as a copy of one is.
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
#include "FuzzObjectLoad.h"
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

// By the first byte; the procedural material's entry is never loaded.
const ClassID kClasses[] = {Corvid::Material::kClassID, ProceduralMaterial::kClassID, LightmapSettings::kClassID, RenderSettings::kClassID};

Object* ReadProceduralMaterial(const uint8_t* data, size_t size)
{
    Object* object = AssignNewInstanceID(ProceduralMaterial::Produce(kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    ReadFromBlocks(*object, data, size);
    object->WakeUp(kWakeUpLoadedOnMainThread);
    return object;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SetUp();
    SetUpTextureFuzzing();
    FuzzObjectLoad loader;
    const uint8_t kind = data[0] % 4;
    Object* object = kind == 1 ? ReadProceduralMaterial(data + 1, size - 1) : loader.Load(kClasses[kind], data + 1, size - 1);
    if (object == nullptr)
        return 0;

    if (Corvid::Material* material = dynamic_cast<Corvid::Material*>(object))
    {
        material->GetRenderQueue();
        material->GetColor(FastPropertyName("_Color"));
        material->GetTexture(FastPropertyName("_MainTex"));
    }
    if (RenderSettings* settings = dynamic_cast<RenderSettings*>(object))
    {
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
