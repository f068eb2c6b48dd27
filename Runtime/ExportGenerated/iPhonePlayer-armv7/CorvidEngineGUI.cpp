/*
 * Connects the managed GUI classes to the engine's immediate-mode GUI. The functions are grouped
 * by managed class, and each group has its own registration function. Clip calls that take an
 * event check it first, then work on a native copy that ScriptEventCopy writes back when the call
 * ends. The remaining calls mostly forward to shared engine state, so what a script sets stays in
 * force for later GUI code. The one state kept here is the skin cache in
 * GUIUtility_Internal_LoadSkin, which holds instance IDs and not pointers.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUI.h"

#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SystemCopyBuffer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoGUIBehaviourServices.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Mono/ScriptingGUIEvent.h"

// The GUI scripts' way to the GUI manager, the clip stack, the control-ID lists and
// the draw state.
namespace
{
    const char* const kDefaultSkinName = "GameSkin/GameSkin.guiskin";
    // Modes 0 to 2 are accepted by GUIUtility_Internal_LoadSkin, though just slot 0 is ever
    // filled.
    const int kSkinSlotCount = 3;

    // The clip operations rewrite the event's mouse position and delta.
    class ScriptEventCopy
    {
    public:
        // The caller has checked that there is an event.
        explicit ScriptEventCopy(MonoObject* managed) : m_Managed(managed)
        {
            // The constructor reads the managed event and the destructor writes it back, so
            // changes made by a clip call reach the script when the scope closes. Use it as a
            // local variable: a copy of this object would write back a second time.
            CopyGUIEventFromScripting(managed, m_Event);
        }
        ~ScriptEventCopy() { CopyGUIEventToScripting(m_Event, m_Managed); }
        // Returned by reference so that the clip stack alters the member that the destructor later
        // writes back; a returned copy would lose the changes.
        NativeGUIEvent& Get() { return m_Event; }

    private:
        // A plain pointer that keeps nothing alive; it has to stay valid until the destructor has
        // used it.
        MonoObject* m_Managed;
        NativeGUIEvent m_Event;
    };

    // Must run before a ScriptEventCopy is built, because that constructor reads the event without
    // a check. The callers continue as if the event were valid, so they depend on the raise not
    // returning here.
    void RequireEvent(MonoObject* event)
    {
        if (event == nullptr)
            RaiseNullException();
    }

    int GUI_get_depth() { return GetGUIManager().GetGUIDepth(); }
    void GUI_set_depth(int depth) { GetGUIManager().SetGUIDepth(depth); }
    // Written straight into the shared draw state, so it holds for whatever is drawn next until it
    // is set again.
    void GUI_Internal_SetEnabled(MonoBoolean enabled) { GetGUIDrawState().enabled = enabled != 0; }
    void GUI_INTERNAL_CALL_Internal_UpdateColors(const ColorRGBAf* color, const ColorRGBAf* backgroundColor, const ColorRGBAf* contentColor)
    {
        // Has to be a reference: with a copy, the three colours would be set on a temporary and
        // lost.
        GUIDrawState& state = GetGUIDrawState();
        state.color = *color;
        // Structures arrive by address in the INTERNAL_CALL functions, and the pointers are
        // followed without a null check. The managed side must pass real structures.
        state.backgroundColor = *backgroundColor;
        state.contentColor = *contentColor;
    }
    void GUI_InitializeGUIClipTexture() { InitializeClipTexture(); }
    MonoBoolean GUI_get_usePageScrollbars() { return true; }
    // Does nothing on this player but stays registered, so a script that calls it still finds a
    // native function.
    void GUI_InternalRepaintEditorWindow() {}

    void GUIClip_Begin(MonoObject* event, int type)
    {
        RequireEvent(event);
        // The copy has to outlive the clip call: the write-back happens at the closing brace,
        // after the stack has changed the event.
        ScriptEventCopy copy(event);
        GetGUIClipStack().Begin(copy.Get(), type);
    }
    // Ends without an event, unlike GUIClip_Pop, so no mouse position is written back to the
    // script from here.
    void GUIClip_End(int type) { GetGUIClipStack().End(type); }
    void GUIClip_EndThroughException() { GetGUIClipStack().EndThroughException(); }
    void GUIClip_INTERNAL_CALL_Push(MonoObject* event, int type, const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, MonoBoolean resetOffset)
    {
        RequireEvent(event);
        ScriptEventCopy copy(event);
        // The rectangle and both offsets are just read; the event is the one argument that carries
        // results back.
        GetGUIClipStack().Push(copy.Get(), type, *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
    }
    void GUIClip_Pop(MonoObject* event, int type)
    {
        RequireEvent(event);
        ScriptEventCopy copy(event);
        GetGUIClipStack().Pop(copy.Get(), type);
    }
    MonoBoolean GUIClip_get_enabled() { return GetGUIClipStack().GetEnabled(); }
    // The same structure is input and output: the point is read and converted first, then
    // overwritten with the result. The two Unclip functions below work the same way.
    void GUIClip_INTERNAL_CALL_Clip_Vector2_icall(Vector2f* point) { *point = GetGUIClipStack().Clip(*point); }
    void GUIClip_INTERNAL_CALL_Unclip_Vector2_icall(Vector2f* point) { *point = GetGUIClipStack().UnclipPoint(*point); }
    void GUIClip_INTERNAL_CALL_Unclip_Rect_icall(Rectf* rect) { *rect = GetGUIClipStack().UnclipRect(*rect); }
    void GUIClip_GetMatrix(Matrix4x4f* matrix) { *matrix = GetGUIClipStack().GetMatrix(); }
    void GUIClip_INTERNAL_CALL_SetMatrix(MonoObject* event, int type, const Matrix4x4f* matrix)
    {
        // Changing the matrix needs the event as well, because it is written back with the
        // adjusted mouse data, as in GUIClip_Begin and GUIClip_Pop. Reading the matrix does not.
        RequireEvent(event);
        ScriptEventCopy copy(event);
        GetGUIClipStack().SetMatrix(copy.Get(), type, *matrix);
    }
    void GUIClip_get_visibleRect(Rectf* rect) { *rect = GetGUIClipStack().GetVisibleRect(); }
    void GUIClip_INTERNAL_GetAbsoluteMousePosition(Vector2f* position) { *position = GetGUIClipStack().GetAbsoluteMousePosition(); }

    MonoBoolean GUIStyle_Internal_AnyTouchesOnScreen() { return GetGUIManager().AnyTouchesOnScreen(); }
    // What scripts receive as the offset is the GUI manager's time of the last input.
    float GUIStyle_Internal_GetCursorFlashOffset() { return GetGUIManager().GetLastInputTime(); }

    MonoBoolean GUIUtility_get_textFieldInput()
    {
        // Without an input manager the property reads as false, and the setter below drops the
        // value silently.
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->GetTextFieldInput();
    }
    void GUIUtility_set_textFieldInput(MonoBoolean input)
    {
        if (InputManager* manager = GetInputManagerPtr())
            manager->SetTextFieldInput(input != 0);
    }
    void GUIUtility_SetKeyboardScriptInstanceID(int instanceID) { GetGUIManager().SetKeyboardScriptInstanceID(instanceID); }
    MonoBoolean GUIUtility_CurrentScriptHasKeyboardFocus() { return GetGUIManager().CurrentScriptHasKeyboardFocus(); }
    int GUIUtility_GetKeyboardDirection() { return GetGUIManager().GetKeyboardDirection(); }
    void GUIUtility_SetKeyboardDirection(int direction) { GetGUIManager().SetKeyboardDirection(direction); }
    // The argument is ignored: true and false lead to the same call.
    void GUIUtility_SetHasKeyboardControl(MonoBoolean) { GetGUIManager().SetHasKeyboardControl(); }
    MonoBoolean GUIUtility_GetMouseUsed() { return GetGUIManager().GetMouseUsed(); }
    void GUIUtility_SetMouseUsed(MonoBoolean used) { GetGUIManager().SetMouseUsed(used != 0); }
    void GUIUtility_SetDidGUIWindowsEatLastEvent(MonoBoolean eaten) { GetGUIManager().SetDidGUIWindowsEatLastEvent(eaten != 0); }
    // Returns a managed object owned by the GUI behaviour services, without wrapping it anew.
    MonoObject* GUIUtility_GetInGameWindowsIDList() { return GetMonoGUIBehaviourServices().GetWindowsIDList(); }
    MonoString* GUIUtility_get_systemCopyBuffer() { return CppStringToScripting(GetSystemCopyBuffer()); }
    // A null text is stored as an empty string, which replaces the previous contents of the copy
    // buffer.
    void GUIUtility_set_systemCopyBuffer(MonoString* text) { SetSystemCopyBuffer(text != nullptr ? ScriptingStringToCpp(text) : std::string()); }
    void GUIUtility_UpdateUndoName() {}
    void GUIUtility_Internal_ExitGUI() {}

    // Slot 0 holds the built-in default skin, loaded on first use and again should it go
    // away; a skin missing from the built-in resources is looked for once, not in every
    // pass. The other modes have no skin on this player. The skin's own script object
    // answers, not a new wrapper.
    MonoObject* GUIUtility_Internal_LoadSkin(int mode, MonoReflectionType*)
    {
        // Instance IDs are kept in place of pointers, so a skin destroyed in the meantime resolves
        // to null and is not reached through a stale address.
        static InstanceID s_Slots[kSkinSlotCount] = {};
        static bool s_LookedFor = false;
        // The mode is used as an array index below, so it is checked first; -1 and 3 both give
        // null.
        if (mode < 0 || mode >= kSkinSlotCount)
            return nullptr;
        // On the first call s_LookedFor is false, so the skin is looked up. If none was found,
        // slot 0 holds kInstanceIDNone and later calls skip this block. If one was found but has
        // since been destroyed, the slot still holds its old ID, resolving gives null, and the
        // skin is loaded again. A living skin resolves and is left alone. The check concerns slot
        // 0 whatever mode was asked for.
        if ((!s_LookedFor || s_Slots[0] != kInstanceIDNone) && PPtr<MonoBehaviour>::FromInstanceID(s_Slots[0]).Resolve() == nullptr)
        {
            // Set before the outcome is known, so that a failed lookup counts as done too.
            s_LookedFor = true;
            Object* skin = GetBuiltinResourceManager().GetBuiltinResource(kClassIDMonoBehaviour, kDefaultSkinName);
            // Writing kInstanceIDNone on failure is what stops the repeated search; leaving an old
            // ID here would start the lookup again on each call.
            s_Slots[0] = skin != nullptr ? skin->GetInstanceID() : kInstanceIDNone;
        }
        // Resolved afresh, because the block above may just have replaced the ID in slot 0.
        MonoBehaviour* skin = PPtr<MonoBehaviour>::FromInstanceID(s_Slots[mode]).Resolve();
        return skin != nullptr ? skin->GetInstance() : nullptr;
    }

    // A list whose behaviour was destroyed has no record any more.
    int IDList_CalculateNextFromHintList(IDList* list, int hint)
    {
        // The raise must not return, since the list is dereferenced right after it. The same holds
        // for the two functions below.
        if (list == nullptr)
            RaiseNullReferenceException("CalculateNextFromHintList accessing GUI state from destroyed monobehaviour");
        // Calls the engine's free function, which works on the list itself and may assume that it
        // exists.
        return CalculateNextFromHintList(*list, hint);
    }
    void IDList_Internal_SkipToControlID(IDList* list, int id)
    {
        if (list == nullptr)
            RaiseNullReferenceException("SkipToControlID accessing GUI state from destroyed monobehaviour");
        SkipToControlID(*list, id);
    }
    void IDList_ResetIdx(IDList* list)
    {
        if (list == nullptr)
            RaiseNullReferenceException("ResetIDx accessing GUI state from destroyed monobehaviour");
        // The managed name is ResetIdx, and the work is done by an engine function of another name
        // that takes the list by reference.
        ResetIDListPosition(*list);
    }
}

// The strings must match the managed declarations, including the INTERNAL_CALL prefix on functions
// that take structures by address. Signatures are not checked, because the cast to const void*
// discards them.
void RegisterGUIBindings()
{
    RegisterInternalCall("CorvidEngine.GUI::get_depth", (const void*)&GUI_get_depth);
    RegisterInternalCall("CorvidEngine.GUI::set_depth", (const void*)&GUI_set_depth);
    RegisterInternalCall("CorvidEngine.GUI::Internal_SetEnabled", (const void*)&GUI_Internal_SetEnabled);
    RegisterInternalCall("CorvidEngine.GUI::INTERNAL_CALL_Internal_UpdateColors", (const void*)&GUI_INTERNAL_CALL_Internal_UpdateColors);
    RegisterInternalCall("CorvidEngine.GUI::InitializeGUIClipTexture", (const void*)&GUI_InitializeGUIClipTexture);
    RegisterInternalCall("CorvidEngine.GUI::get_usePageScrollbars", (const void*)&GUI_get_usePageScrollbars);
    RegisterInternalCall("CorvidEngine.GUI::InternalRepaintEditorWindow", (const void*)&GUI_InternalRepaintEditorWindow);
}

void RegisterGUIClipBindings()
{
    RegisterInternalCall("CorvidEngine.GUIClip::Begin", (const void*)&GUIClip_Begin);
    RegisterInternalCall("CorvidEngine.GUIClip::End", (const void*)&GUIClip_End);
    RegisterInternalCall("CorvidEngine.GUIClip::EndThroughException", (const void*)&GUIClip_EndThroughException);
    // Push and SetMatrix carry the INTERNAL_CALL prefix for their structure arguments, while Begin
    // and Pop, which take an event and an integer, go by their plain names.
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_CALL_Push", (const void*)&GUIClip_INTERNAL_CALL_Push);
    RegisterInternalCall("CorvidEngine.GUIClip::Pop", (const void*)&GUIClip_Pop);
    RegisterInternalCall("CorvidEngine.GUIClip::get_enabled", (const void*)&GUIClip_get_enabled);
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_CALL_Clip_Vector2_icall", (const void*)&GUIClip_INTERNAL_CALL_Clip_Vector2_icall);
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2_icall", (const void*)&GUIClip_INTERNAL_CALL_Unclip_Vector2_icall);
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_CALL_Unclip_Rect_icall", (const void*)&GUIClip_INTERNAL_CALL_Unclip_Rect_icall);
    RegisterInternalCall("CorvidEngine.GUIClip::GetMatrix", (const void*)&GUIClip_GetMatrix);
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_CALL_SetMatrix", (const void*)&GUIClip_INTERNAL_CALL_SetMatrix);
    RegisterInternalCall("CorvidEngine.GUIClip::get_visibleRect", (const void*)&GUIClip_get_visibleRect);
    RegisterInternalCall("CorvidEngine.GUIClip::INTERNAL_GetAbsoluteMousePosition", (const void*)&GUIClip_INTERNAL_GetAbsoluteMousePosition);
}

void RegisterGUIStyleBindings()
{
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_AnyTouchesOnScreen", (const void*)&GUIStyle_Internal_AnyTouchesOnScreen);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_GetCursorFlashOffset", (const void*)&GUIStyle_Internal_GetCursorFlashOffset);
}

void RegisterGUIUtilityBindings()
{
    RegisterInternalCall("CorvidEngine.GUIUtility::get_textFieldInput", (const void*)&GUIUtility_get_textFieldInput);
    RegisterInternalCall("CorvidEngine.GUIUtility::set_textFieldInput", (const void*)&GUIUtility_set_textFieldInput);
    RegisterInternalCall("CorvidEngine.GUIUtility::SetKeyboardScriptInstanceID", (const void*)&GUIUtility_SetKeyboardScriptInstanceID);
    RegisterInternalCall("CorvidEngine.GUIUtility::CurrentScriptHasKeyboardFocus", (const void*)&GUIUtility_CurrentScriptHasKeyboardFocus);
    RegisterInternalCall("CorvidEngine.GUIUtility::GetKeyboardDirection", (const void*)&GUIUtility_GetKeyboardDirection);
    RegisterInternalCall("CorvidEngine.GUIUtility::SetKeyboardDirection", (const void*)&GUIUtility_SetKeyboardDirection);
    RegisterInternalCall("CorvidEngine.GUIUtility::SetHasKeyboardControl", (const void*)&GUIUtility_SetHasKeyboardControl);
    RegisterInternalCall("CorvidEngine.GUIUtility::GetMouseUsed", (const void*)&GUIUtility_GetMouseUsed);
    RegisterInternalCall("CorvidEngine.GUIUtility::SetMouseUsed", (const void*)&GUIUtility_SetMouseUsed);
    RegisterInternalCall("CorvidEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", (const void*)&GUIUtility_SetDidGUIWindowsEatLastEvent);
    RegisterInternalCall("CorvidEngine.GUIUtility::GetInGameWindowsIDList", (const void*)&GUIUtility_GetInGameWindowsIDList);
    RegisterInternalCall("CorvidEngine.GUIUtility::get_systemCopyBuffer", (const void*)&GUIUtility_get_systemCopyBuffer);
    RegisterInternalCall("CorvidEngine.GUIUtility::set_systemCopyBuffer", (const void*)&GUIUtility_set_systemCopyBuffer);
    RegisterInternalCall("CorvidEngine.GUIUtility::Internal_LoadSkin", (const void*)&GUIUtility_Internal_LoadSkin);
    RegisterInternalCall("CorvidEngine.GUIUtility::UpdateUndoName", (const void*)&GUIUtility_UpdateUndoName);
    // Bound to an empty function, so the managed call succeeds and has no native effect.
    RegisterInternalCall("CorvidEngine.GUIUtility::Internal_ExitGUI", (const void*)&GUIUtility_Internal_ExitGUI);
}

// The list functions receive the native record's pointer directly, not a managed object, which is
// why they check for null themselves.
void RegisterIDListBindings()
{
    RegisterInternalCall("CorvidEngine.IDList::CalculateNextFromHintList", (const void*)&IDList_CalculateNextFromHintList);
    RegisterInternalCall("CorvidEngine.IDList::Internal_SkipToControlID", (const void*)&IDList_Internal_SkipToControlID);
    RegisterInternalCall("CorvidEngine.IDList::ResetIdx", (const void*)&IDList_ResetIdx);
}
