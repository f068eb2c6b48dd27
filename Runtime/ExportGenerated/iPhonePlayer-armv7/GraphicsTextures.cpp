/*
 * Lets scripts create 2D textures, read render texture sizes and set or read material properties
 * on the native side. The functions in the unnamed namespace are entered from managed code: they
 * turn the wrapper they get into its engine object, raising if that fails, and then call the
 * engine. Gizmo calls are accepted and do nothing. The Register functions bind all of these to
 * their script names and must run before a script makes such a call.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/GraphicsTextures.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

// Colours cross from managed code by reference with no conversion, so the native type must stay
// exactly 16 bytes.
static_assert(sizeof(ColorRGBAf) == 4 * 4, "Color is four floats");

namespace
{
    int RenderTexture_Internal_GetWidth(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<RenderTexture>(self).GetWidth(); }
    int RenderTexture_Internal_GetHeight(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<RenderTexture>(self).GetHeight(); }

    // Linear textures store colour space 0, gamma ones 1.
    void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, MonoBoolean mipmap, MonoBoolean linear)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        if (texture == nullptr)
            return;
        texture->ResetToDefaults();
        if (!texture->InitTexture(width, height, format, mipmap != 0 ? Texture2D::kMipMapFlag : 0, 1))
        {
            // The texture is not yet bound to self, so nothing else would free it. It must go
            // before the raise, because the lines below use the texture and count on the raise to
            // leave the function.
            DestroyObjectNow(texture);
            RaiseEngineException("Failed to create texture because of invalid parameters.");
        }
        // The colour space is stored before WakeUp, so the texture wakes with its final setting.
        texture->SetStoredColorSpaceNoApply(linear != 0 ? 0 : 1);
        BindScriptingObject(self, texture);
        texture->WakeUp(kWakeUpCreatedByCode);
    }

    Corvid::Material& MaterialOrRaise(MonoObject* self)
    {
        return ScriptingWrapperToObjectOrRaise<Corvid::Material>(self);
    }

    FastPropertyName PropertyName(MonoString* name)
    {
        // The temporary string lives until the end of this statement, long enough for the
        // constructor to read its characters.
        return FastPropertyName(ScriptingStringToCpp(name).c_str());
    }

    void Material_SetTexture(MonoObject* self, MonoString* name, MonoObject* texture)
    {
        Corvid::Material& material = MaterialOrRaise(self);
        // Unlike the material, the texture goes through the conversion that does not raise.
        material.SetTexture(PropertyName(name), static_cast<Texture*>(ScriptingWrapperToObject(texture, kClassIDTexture)));
    }

    void Material_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* name, const ColorRGBAf& color)
    {
        MaterialOrRaise(self).SetColor(PropertyName(name), color);
    }

    void Material_GetColor(MonoObject* self, MonoString* name, ColorRGBAf& value)
    {
        value = MaterialOrRaise(self).GetColor(PropertyName(name));
    }

    // The empty bodies keep the script names bound, so scripts that draw gizmos still run here.
    void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f&, const Vector3f&) {}
    void Gizmos_INTERNAL_set_color(const ColorRGBAf&) {}
    void Gizmos_INTERNAL_set_matrix(const Matrix4x4f&) {}
}

void RegisterGizmosBindings()
{
    // The cast to const void* drops the signature, so the compiler cannot check the parameters
    // against the managed declaration; change both together.
    RegisterInternalCall("CorvidEngine.Gizmos::INTERNAL_CALL_DrawWireCube", (const void*)&Gizmos_INTERNAL_CALL_DrawWireCube);
    RegisterInternalCall("CorvidEngine.Gizmos::INTERNAL_set_color", (const void*)&Gizmos_INTERNAL_set_color);
    RegisterInternalCall("CorvidEngine.Gizmos::INTERNAL_set_matrix", (const void*)&Gizmos_INTERNAL_set_matrix);
}

void RegisterMaterialBindings()
{
    RegisterInternalCall("CorvidEngine.Material::INTERNAL_CALL_SetColor", (const void*)&Material_INTERNAL_CALL_SetColor);
    RegisterInternalCall("CorvidEngine.Material::GetColor", (const void*)&Material_GetColor);
    RegisterInternalCall("CorvidEngine.Material::SetTexture", (const void*)&Material_SetTexture);
}

void RegisterRenderTextureBindings()
{
    RegisterInternalCall("CorvidEngine.RenderTexture::Internal_GetWidth", (const void*)&RenderTexture_Internal_GetWidth);
    RegisterInternalCall("CorvidEngine.RenderTexture::Internal_GetHeight", (const void*)&RenderTexture_Internal_GetHeight);
}

void RegisterTexture2DBindings()
{
    RegisterInternalCall("CorvidEngine.Texture2D::Internal_Create", (const void*)&Texture2D_Internal_Create);
}
