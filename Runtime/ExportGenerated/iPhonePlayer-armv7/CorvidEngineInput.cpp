/*
 * Lets scripts read keys, axes, mouse, touches and acceleration, control the screen, open an
 * on-screen keyboard and store preferences. Managed strings are converted to std::string on the
 * way in, and vectors and touches are returned through references. Most calls keep no state; a
 * keyboard is the exception, as its managed object carries the native pointer in its first field
 * from the constructor until Destroy clears it. Each register function binds the calls of one
 * script class, and two of those classes share the same Destroy.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineInput.h"

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <cstdio>
#include <string>

// Thin conversions over the input layer, the screen manager, the device queries and
// the preferences store.
namespace
{
    // The managed constructor's arguments as it lays them out.
    struct KeyboardArguments
    {
        MonoString* text;
        MonoString* textPlaceholder;
        // The type and the flags are each a full 32-bit word here, not one-byte booleans; changing
        // a width would shift every field after it.
        uint32_t keyboardType;
        uint32_t autocorrection;
        uint32_t multiline;
        uint32_t secure;
        uint32_t alert;
    };

    // Run by the main-thread queue, which passes back the pointer that Keyboard_Destroy queued.
    void CloseKeyboard(void* record)
    {
        CloseOnScreenKeyboard(static_cast<OnScreenKeyboard*>(record));
    }

    // Turns a key name into its code for the three key queries. Code 0 stands for an unknown name
    // and never gets back to the caller, because it raises instead.
    int KeyCodeOrRaise(MonoString* name)
    {
        // Raising skips destructors: the name's copy is gone before the exception leaves.
        char shown[256] = {};
        int code;
        {
            const std::string text = ScriptingStringToCpp(name);
            code = KeyNameToCode(text);
            // The precision of 255 leaves one byte for the terminator: a name of 300 bytes is
            // shown by its first 255.
            if (code == 0)
                snprintf(shown, sizeof(shown), "%.*s", int(sizeof(shown) - 1), text.c_str());
        }
        if (code == 0)
            RaiseEngineException("Input Key named: %s is unknown", shown);
        return code;
    }

    // An unknown name raises in all three of these rather than reading as a key that is not
    // pressed.
    MonoBoolean Input_GetKeyString(MonoString* name) { return GetInputManager().GetKeyHeldOrDown(KeyCodeOrRaise(name)); }
    MonoBoolean Input_GetKeyUpString(MonoString* name) { return GetInputManager().GetKeyUp(KeyCodeOrRaise(name)); }
    MonoBoolean Input_GetKeyDownString(MonoString* name) { return GetInputManager().GetKeyDown(KeyCodeOrRaise(name)); }

    // The name goes to the input manager as it is; unlike key names, it is not checked here.
    float Input_GetAxis(MonoString* name)
    {
        return GetInputManager().GetAxis(ScriptingStringToCpp(name));
    }

    // Buttons whose key code would fall outside the key sets read as up; so do numbers
    // whose key code would not even fit an int.
    bool IsMouseButtonInKeySets(int button)
    {
        // Compares against shifted limits instead of adding first, because adding the base code to
        // a number near the int maximum would overflow. The lower limit maps to key code 0. A
        // button equal to kKeyCodeCount - kMouseButtonKeyCode would map to kKeyCodeCount, one past
        // the last code, and is refused.
        return button >= -kMouseButtonKeyCode && button < kKeyCodeCount - kMouseButtonKeyCode;
    }

    MonoBoolean Input_GetMouseButton(int button)
    {
        // The && stops at a refused button, so the sum is computed only once it is known to fit.
        return IsMouseButtonInKeySets(button) && GetInputManager().GetKeyHeldOrDown(kMouseButtonKeyCode + button);
    }

    MonoBoolean Input_GetMouseButtonDown(int button)
    {
        return IsMouseButtonInKeySets(button) && GetInputManager().GetKeyDown(kMouseButtonKeyCode + button);
    }

    void Input_INTERNAL_get_mousePosition(Vector3f& value)
    {
        const Vector2f& position = GetInputManager().GetMousePosition();
        // Scripts expect three components; the mouse has two, so z is set to 0.
        value = Vector3f(position.x, position.y, 0.0F);
    }

    void Input_INTERNAL_get_acceleration(Vector3f& value)
    {
        value = GetAcceleration();
    }

    void Input_GetTouch(int index, Touch& value)
    {
        // With two touches, indices 0 and 1 pass, while -1 and 2 raise.
        if (index < 0 || index >= GetTouchCount())
            RaiseEngineException("Index out of bounds.");
        // An index in range can still fail to deliver a touch, and that raises as well, so a
        // script never goes on with an unfilled value.
        if (!GetTouch(index, value))
            RaiseEngineException("Internal error.");
    }

    int Input_get_touchCount()
    {
        return GetTouchCount();
    }

    MonoString* Input_get_compositionString()
    {
        return CppStringToScripting(GetInputManager().GetCompositionString());
    }

    void Input_INTERNAL_set_compositionCursorPos(const Vector2f& value)
    {
        GetInputManager().SetCompositionCursorPosition(value);
    }

    int Screen_get_width() { return GetScreenManager().GetWidth(); }
    int Screen_get_height() { return GetScreenManager().GetHeight(); }
    int Screen_get_orientation() { return GetScreenManager().GetScreenOrientation(); }
    // Sets the requested orientation, while the getter reads the screen's orientation; a script
    // should not count on reading back what it has just set.
    void Screen_set_orientation(int orientation) { GetScreenManager().SetRequestedOrientation(orientation); }
    int Screen_get_sleepTimeout() { return GetScreenManager().GetScreenTimeout(); }
    void Screen_set_sleepTimeout(int timeout) { GetScreenManager().SetScreenTimeout(timeout); }

    // Gathers the managed arguments into a native request and opens the keyboard with it. Any
    // nonzero flag word counts as true, and keyboardType is passed on without a range check.
    void TouchScreenKeyboard_InternalConstructorHelper(MonoObject* self, const KeyboardArguments& arguments)
    {
        OnScreenKeyboard request;
        request.openedText = ScriptingStringToCpp(arguments.text);
        request.textPlaceholder = ScriptingStringToCpp(arguments.textPlaceholder);
        request.keyboardType = arguments.keyboardType;
        request.autocorrection = arguments.autocorrection != 0;
        request.multiline = arguments.multiline != 0;
        request.secure = arguments.secure != 0;
        request.alert = arguments.alert != 0;
        // The pointer that comes back, not the local request, is what the managed object keeps;
        // the calls below find the keyboard through it.
        FirstFieldOf<OnScreenKeyboard*>(self) = OpenOnScreenKeyboard(request);
    }

    // A keyboard already released answers an empty text, never done.
    MonoString* TouchScreenKeyboard_get_text(MonoObject* self)
    {
        OnScreenKeyboard* keyboard = FirstFieldOf<OnScreenKeyboard*>(self);
        return CppStringToScripting(keyboard != nullptr ? keyboard->text : std::string());
    }

    // The null test comes first, so done is read only while the managed object still has its
    // keyboard.
    MonoBoolean TouchScreenKeyboard_get_done(MonoObject* self)
    {
        OnScreenKeyboard* keyboard = FirstFieldOf<OnScreenKeyboard*>(self);
        return keyboard != nullptr && keyboard->done;
    }

    // The finaliser thread enters here: the request is only handed to the main thread.
    void Keyboard_Destroy(MonoObject* self)
    {
        // A reference to the managed field itself, so the assignment at the end clears the field
        // and not a local copy.
        OnScreenKeyboard*& keyboard = FirstFieldOf<OnScreenKeyboard*>(self);
        // Makes a second call harmless, such as the finaliser running after a script has already
        // called Destroy.
        if (keyboard == nullptr)
            return;
        // Must come before the field is cleared: keyboard is an alias of that field, and the other
        // order would queue a null pointer.
        QueueForMainThread(&CloseKeyboard, keyboard);
        keyboard = nullptr;
    }

    int iPhoneSettings_get_generation()
    {
        return GetDeviceGeneration();
    }

    // The answer is a constant true, given once SetInt has returned.
    MonoBoolean PlayerPrefs_TrySetInt(MonoString* key, int value)
    {
        PlayerPrefs::SetInt(ScriptingStringToCpp(key), value);
        return true;
    }

    MonoBoolean PlayerPrefs_TrySetFloat(MonoString* key, float value)
    {
        PlayerPrefs::SetFloat(ScriptingStringToCpp(key), value);
        return true;
    }

    // The script's default travels along with the key, so choosing between it and a stored value
    // is left to the store.
    int PlayerPrefs_GetInt(MonoString* key, int defaultValue) { return PlayerPrefs::GetInt(ScriptingStringToCpp(key), defaultValue); }
    float PlayerPrefs_GetFloat(MonoString* key, float defaultValue) { return PlayerPrefs::GetFloat(ScriptingStringToCpp(key), defaultValue); }
    MonoBoolean PlayerPrefs_HasKey(MonoString* key) { return PlayerPrefs::HasKey(ScriptingStringToCpp(key)); }
    // Scripts know this as Save; natively it is the store's Sync.
    void PlayerPrefs_Save() { PlayerPrefs::Sync(); }
}

void RegisterInputBindings()
{
    RegisterInternalCall("CorvidEngine.Input::GetKeyString", (const void*)&Input_GetKeyString);
    RegisterInternalCall("CorvidEngine.Input::GetKeyUpString", (const void*)&Input_GetKeyUpString);
    RegisterInternalCall("CorvidEngine.Input::GetKeyDownString", (const void*)&Input_GetKeyDownString);
    RegisterInternalCall("CorvidEngine.Input::GetAxis", (const void*)&Input_GetAxis);
    RegisterInternalCall("CorvidEngine.Input::GetMouseButton", (const void*)&Input_GetMouseButton);
    RegisterInternalCall("CorvidEngine.Input::GetMouseButtonDown", (const void*)&Input_GetMouseButtonDown);
    RegisterInternalCall("CorvidEngine.Input::INTERNAL_get_mousePosition", (const void*)&Input_INTERNAL_get_mousePosition);
    RegisterInternalCall("CorvidEngine.Input::INTERNAL_get_acceleration", (const void*)&Input_INTERNAL_get_acceleration);
    RegisterInternalCall("CorvidEngine.Input::GetTouch", (const void*)&Input_GetTouch);
    RegisterInternalCall("CorvidEngine.Input::get_touchCount", (const void*)&Input_get_touchCount);
    RegisterInternalCall("CorvidEngine.Input::get_compositionString", (const void*)&Input_get_compositionString);
    RegisterInternalCall("CorvidEngine.Input::INTERNAL_set_compositionCursorPos", (const void*)&Input_INTERNAL_set_compositionCursorPos);
}

// The older keyboard class gets only Destroy, the same function that TouchScreenKeyboard uses.
void RegisterIPhoneKeyboardBindings()
{
    RegisterInternalCall("CorvidEngine.iPhoneKeyboard::Destroy", (const void*)&Keyboard_Destroy);
}

void RegisterIPhoneSettingsBindings()
{
    RegisterInternalCall("CorvidEngine.iPhoneSettings::get_generation", (const void*)&iPhoneSettings_get_generation);
}

void RegisterPlayerPrefsBindings()
{
    RegisterInternalCall("CorvidEngine.PlayerPrefs::TrySetInt", (const void*)&PlayerPrefs_TrySetInt);
    RegisterInternalCall("CorvidEngine.PlayerPrefs::TrySetFloat", (const void*)&PlayerPrefs_TrySetFloat);
    RegisterInternalCall("CorvidEngine.PlayerPrefs::GetInt", (const void*)&PlayerPrefs_GetInt);
    RegisterInternalCall("CorvidEngine.PlayerPrefs::GetFloat", (const void*)&PlayerPrefs_GetFloat);
    RegisterInternalCall("CorvidEngine.PlayerPrefs::HasKey", (const void*)&PlayerPrefs_HasKey);
    RegisterInternalCall("CorvidEngine.PlayerPrefs::Save", (const void*)&PlayerPrefs_Save);
}

void RegisterScreenBindings()
{
    RegisterInternalCall("CorvidEngine.Screen::get_width", (const void*)&Screen_get_width);
    RegisterInternalCall("CorvidEngine.Screen::get_height", (const void*)&Screen_get_height);
    RegisterInternalCall("CorvidEngine.Screen::get_orientation", (const void*)&Screen_get_orientation);
    RegisterInternalCall("CorvidEngine.Screen::set_orientation", (const void*)&Screen_set_orientation);
    RegisterInternalCall("CorvidEngine.Screen::get_sleepTimeout", (const void*)&Screen_get_sleepTimeout);
    RegisterInternalCall("CorvidEngine.Screen::set_sleepTimeout", (const void*)&Screen_set_sleepTimeout);
}

// Since Destroy is shared with iPhoneKeyboard, both managed classes must keep the native pointer
// as their first field.
void RegisterTouchScreenKeyboardBindings()
{
    RegisterInternalCall("CorvidEngine.TouchScreenKeyboard::Destroy", (const void*)&Keyboard_Destroy);
    RegisterInternalCall("CorvidEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", (const void*)&TouchScreenKeyboard_InternalConstructorHelper);
    RegisterInternalCall("CorvidEngine.TouchScreenKeyboard::get_text", (const void*)&TouchScreenKeyboard_get_text);
    RegisterInternalCall("CorvidEngine.TouchScreenKeyboard::get_done", (const void*)&TouchScreenKeyboard_get_done);
}
