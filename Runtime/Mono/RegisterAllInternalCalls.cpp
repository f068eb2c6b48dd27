/*
 * Binds the engine's native functions to managed method names and remembers each name bound
 * through RegisterInternalCall. RegisterAllInternalCalls runs the per-class registration functions
 * one after another; a binding made through RegisterInternalCall is added to a shared list and
 * handed to Mono. The list has no lock, so binding and reading it must not overlap on different
 * threads.
 */
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include "Runtime/ExportGenerated/iPhonePlayer-armv7/AnimationBindings.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/AudioBindings.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BaseClass.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineApplication.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineDebug.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGameObject.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGraphics.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUIStyleRecord.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUI.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUIElement.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineInput.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineRandom.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineTime.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineTransform.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Math.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Utils.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Network/ScriptStatePacking.h"

namespace
{
    // A function-local static exists by the time the first caller needs it, whichever source file
    // that caller is in.
    std::vector<std::string>& RegisteredNames()
    {
        static std::vector<std::string> names;
        return names;
    }
}

// Mono receives a bare address here, so a native signature that does not fit the managed
// declaration goes unnoticed at this point.
void RegisterInternalCall(const char* fullManagedName, const void* function)
{
    // Stores a copy of the name without looking for duplicates: binding one name twice lists it
    // twice.
    RegisteredNames().push_back(fullManagedName);
    mono_add_internal_call(fullManagedName, function);
}

// Returns the live list, not a snapshot. A later registration can reallocate it, so iterators and
// element references must not be held across one.
const std::vector<std::string>& GetRegisteredInternalCallNames()
{
    return RegisteredNames();
}

// A second run would append the names to the list again.
void RegisterAllInternalCalls()
{
    // Each binding file adds its registration function to this list, keeping the
    // classes in case-insensitive order of their full managed names.
    RegisterAnimationCurveBindings();
    RegisterApplicationBindings();
    RegisterAsyncOperationBindings();
    RegisterAudioClipBindings();
    RegisterAudioListenerBindings();
    RegisterAudioSourceBindings();
    RegisterBehaviourBindings();
    RegisterBitStreamBindings();
    RegisterBoundsBindings();
    RegisterCameraBindings();
    RegisterComponentBindings();
    RegisterCoroutineBindings();
    RegisterCorvidLogWriterBindings();
    RegisterDebugBindings();
    RegisterGameObjectBindings();
    RegisterGizmosBindings();
    RegisterGraphicsBindings();
    // Without regard to case, GUI follows Graphics because "r" sorts before "u"; a byte-wise
    // compare would put its capital "U" ahead of GameObject.
    RegisterGUIBindings();
    RegisterGUIClipBindings();
    RegisterGUIElementBindings();
    RegisterGUIMaterialBindings();
    RegisterGUISettingsBindings();
    RegisterGUIStyleBindings();
    RegisterGUIStyleRecordBindings();
    RegisterGUITextureBindings();
    RegisterGUIUtilityBindings();
    RegisterIDListBindings();
    RegisterInputBindings();
    RegisterIPhoneKeyboardBindings();
    RegisterIPhoneSettingsBindings();
    RegisterMaterialBindings();
    RegisterMatrix4x4Bindings();
    RegisterMeshBindings();
    RegisterMeshFilterBindings();
    RegisterMonoBehaviourBindings();
    RegisterObjectBindings();
    RegisterPlayerPrefsBindings();
    RegisterQuaternionBindings();
    RegisterRandomBindings();
    RegisterRendererBindings();
    // Comes after Renderer because "e" sorts before "t"; byte-wise, the capital "T" would reverse
    // the two.
    RegisterRenderTextureBindings();
    RegisterResourcesBindings();
    RegisterScreenBindings();
    RegisterScriptableObjectBindings();
    RegisterTextAssetBindings();
    RegisterTextureBindings();
    RegisterTexture2DBindings();
    RegisterTimeBindings();
    RegisterTouchScreenKeyboardBindings();
    RegisterTransformBindings();
    RegisterWWWBindings();
}
