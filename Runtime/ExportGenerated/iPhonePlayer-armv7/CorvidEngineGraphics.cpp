/*
 * Forwards script requests to the GUI texture drawing and to the texture object. Drawing takes one
 * argument block by address and resolves its texture and material wrappers on the way. The size
 * getters share a helper that raises when no native texture is behind the wrapper.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGraphics.h"

#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

// Scripts draw textured rectangles in GUI pixel space and read a texture's size.
namespace
{
    // Written by the script side and read in place, so the order and sizes of the fields must
    // match the managed struct.
    struct DrawTextureArguments
    {
        Rectf screenRect;
        MonoObject* texture;
        Rectf sourceRect;
        int32_t leftBorder;
        int32_t rightBorder;
        int32_t topBorder;
        int32_t bottomBorder;
        ColorRGBA32 color;
        MonoObject* material;
    };

    // Neither object is checked here: a null texture or material is handed on to DrawGUITexture as
    // null, while the size getters raise.
    void Graphics_DrawTexture(const DrawTextureArguments* arguments)
    {
        Texture* texture = static_cast<Texture*>(ScriptingWrapperToObject(arguments->texture, kClassIDTexture));
        Corvid::Material* material = static_cast<Corvid::Material*>(ScriptingWrapperToObject(arguments->material, kClassIDMaterial));
        DrawGUITexture(arguments->screenRect, texture, arguments->sourceRect, arguments->leftBorder, arguments->rightBorder, arguments->topBorder,
            arguments->bottomBorder, arguments->color, material);
    }

    // Returns a reference, which depends on RaiseNullException leaving through an exception
    // instead of returning.
    Texture& TextureOrRaise(MonoObject* wrapper)
    {
        Texture* texture = static_cast<Texture*>(ScriptingWrapperToObject(wrapper, kClassIDTexture));
        if (texture == nullptr)
            RaiseNullException();
        return *texture;
    }

    int Texture_Internal_GetWidth(MonoObject* texture) { return TextureOrRaise(texture).GetDataWidth(); }
    int Texture_Internal_GetHeight(MonoObject* texture) { return TextureOrRaise(texture).GetDataHeight(); }
}

void RegisterGraphicsBindings()
{
    RegisterInternalCall("CorvidEngine.Graphics::DrawTexture", (const void*)&Graphics_DrawTexture);
}

void RegisterTextureBindings()
{
    RegisterInternalCall("CorvidEngine.Texture::Internal_GetWidth", (const void*)&Texture_Internal_GetWidth);
    RegisterInternalCall("CorvidEngine.Texture::Internal_GetHeight", (const void*)&Texture_Internal_GetHeight);
}
