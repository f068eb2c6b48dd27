/*
 * Gives scripts hit tests on GUI elements and access to the colour, inset and texture of GUI
 * textures. Each call turns the managed wrapper into its native object, raising an exception if
 * there is none, and then makes a single request of that object. The two registration functions
 * bind the classes separately.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUIElement.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Scripts hit-test screen elements and move and tint GUI textures; value types come
// and go through the caller's structures.
namespace
{
    // Without a camera the whole window, from the origin, stands in for its viewport.
    MonoBoolean GUIElement_INTERNAL_CALL_HitTest(MonoObject* self, const Vector3f& screenPosition, MonoObject* cameraWrapper)
    {
        GUIElement& element = ScriptingWrapperToObjectOrRaise<GUIElement>(self);
        // The camera is optional, so this lookup is the one that may give null without raising.
        // The class ID passed along is what the static_cast relies on.
        Camera* camera = static_cast<Camera*>(ScriptingWrapperToObject(cameraWrapper, kClassIDCamera));
        Rectf cameraRect;
        if (camera != nullptr)
            cameraRect = camera->GetPixelViewportRect();
        else
        {
            // Just the size of the window counts here: a window rectangle of (10, 20, 320, 480)
            // becomes (0, 0, 320, 480).
            cameraRect = GetRenderManager().GetWindowRect();
            cameraRect.x = 0.0F;
            cameraRect.y = 0.0F;
        }
        // The test is flat, so the z component of the position is dropped.
        return element.HitTest(Vector2f(screenPosition.x, screenPosition.y), cameraRect);
    }

    // A reference parameter is passed as an address, so assigning to it fills the caller's
    // structure directly.
    void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf& value) { value = ScriptingWrapperToObjectOrRaise<GUITexture>(self).GetColor(); }
    void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf& value) { ScriptingWrapperToObjectOrRaise<GUITexture>(self).SetColor(value); }
    void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf& value) { value = ScriptingWrapperToObjectOrRaise<GUITexture>(self).GetPixelInset(); }
    void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf& value) { ScriptingWrapperToObjectOrRaise<GUITexture>(self).SetPixelInset(value); }
    MonoObject* GUITexture_get_texture(MonoObject* self) { return ObjectToScriptingObject(ScriptingWrapperToObjectOrRaise<GUITexture>(self).GetTexture()); }
}

void RegisterGUIElementBindings()
{
    RegisterInternalCall("CorvidEngine.GUIElement::INTERNAL_CALL_HitTest", (const void*)&GUIElement_INTERNAL_CALL_HitTest);
}

void RegisterGUITextureBindings()
{
    RegisterInternalCall("CorvidEngine.GUITexture::INTERNAL_get_color", (const void*)&GUITexture_INTERNAL_get_color);
    RegisterInternalCall("CorvidEngine.GUITexture::INTERNAL_set_color", (const void*)&GUITexture_INTERNAL_set_color);
    RegisterInternalCall("CorvidEngine.GUITexture::INTERNAL_get_pixelInset", (const void*)&GUITexture_INTERNAL_get_pixelInset);
    RegisterInternalCall("CorvidEngine.GUITexture::INTERNAL_set_pixelInset", (const void*)&GUITexture_INTERNAL_set_pixelInset);
    RegisterInternalCall("CorvidEngine.GUITexture::get_texture", (const void*)&GUITexture_get_texture);
}
