/*
 * Lets C# tests create bare materials and render textures, assign a texture to a GUI element and
 * read back texture IDs and color spaces. Install() has to run before tests use the probes: it
 * makes sure a graphics device is set and then binds each function to its C# name. The probes turn
 * wrappers into native objects and dereference them unchecked, so each wrapper needs a live object
 * of the expected class.
 */
#pragma once
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/QuietGfxDevice.h"

#include <string>

// Internal calls of CorvidApiTests.TextureProbe: materials and render textures made
// natively for C# tests, and what a material's sheet or a texture holds. Textures
// made from scripts upload at once, so a device that ignores the uploads stands in
// when there is none.
namespace ScriptTextureProbes
{
inline MonoObject* NewMaterial()
{
    return ObjectToScriptingObject(Corvid::Material::NewForShader(nullptr, 0));
}

inline MonoObject* NewRenderTexture(int width, int height)
{
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // The size is set after the defaults, so the reset cannot overwrite it, and before WakeUp, so
    // the texture wakes with its final width and height.
    texture->ResetToDefaults();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->WakeUp(kWakeUpCreatedByCode);
    return ObjectToScriptingObject(texture);
}

// 0 when the property holds no texture.
inline int MaterialTextureID(MonoObject* material, MonoString* name)
{
    Corvid::Material& target = *static_cast<Corvid::Material*>(ScriptingWrapperToObject(material, kClassIDMaterial));
    // The sheet is searched by property name, and a name it has no texture property for comes back
    // as null.
    const Hueform::PropertySheet::TextureProperty* property = target.GetProperties().FindTexture(FastPropertyName(ScriptingStringToCpp(name).c_str()));
    return property != nullptr ? property->texEnv->GetTextureID() : 0;
}

inline Texture& TextureOf(MonoObject* texture)
{
    return *static_cast<Texture*>(ScriptingWrapperToObject(texture, kClassIDTexture));
}

inline int TextureID(MonoObject* texture) { return TextureOf(texture).GetTextureID(); }
inline int StoredColorSpace(MonoObject* texture) { return TextureOf(texture).GetStoredColorSpace(); }

inline void SetGUITextureTexture(MonoObject* element, MonoObject* texture)
{
    static_cast<GUITexture*>(ScriptingWrapperToObject(element, kClassIDGUITexture))->SetTexture(&TextureOf(texture));
}

inline void Install()
{
    // Static because SetGfxDevice receives its address: the device has to outlive this call. It is
    // constructed even when it ends up unused.
    static QuietGfxDevice device;
    // A device that is already set stays in place, so a program with its own device keeps it.
    if (GetGfxDevicePtr() == nullptr)
        SetGfxDevice(&device);
    RegisterInternalCall("CorvidApiTests.TextureProbe::NewMaterial", (const void*)&NewMaterial);
    RegisterInternalCall("CorvidApiTests.TextureProbe::NewRenderTexture", (const void*)&NewRenderTexture);
    RegisterInternalCall("CorvidApiTests.TextureProbe::MaterialTextureID", (const void*)&MaterialTextureID);
    RegisterInternalCall("CorvidApiTests.TextureProbe::TextureID", (const void*)&TextureID);
    RegisterInternalCall("CorvidApiTests.TextureProbe::StoredColorSpace", (const void*)&StoredColorSpace);
    RegisterInternalCall("CorvidApiTests.TextureProbe::SetGUITextureTexture", (const void*)&SetGUITextureTexture);
}
}
