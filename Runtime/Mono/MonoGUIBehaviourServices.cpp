/*
 * Hands native GUI work to managed code: a behaviour's own pass goes to its script component,
 * while window and keyboard-focus calls go through the script manager and its common classes. The
 * window pass works on a managed copy of the event and copies the outcome back. The only state is
 * a handle to the managed windows list, so window passes do nothing until MakeWindowsIDList has
 * succeeded.
 */
#include "Runtime/Mono/MonoGUIBehaviourServices.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptingGUICalls.h"
#include "Runtime/Mono/ScriptingGUIEvent.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"

bool MonoGUIBehaviourServices::DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode)
{
    // The cast is unchecked, so the behaviour passed in must be a MonoBehaviour.
    return static_cast<MonoBehaviour&>(behaviour).DoGUI(event, beginLayout, endLayout, handleWindows, skinMode);
}

// Begins a pass on the windows' list without ending it: the behaviour whose pass handles
// the windows closes them.
bool MonoGUIBehaviourServices::DoWindows(NativeGUIEvent& event, int skinMode, int ownerID)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoObject* idList = GetWindowsIDList();
    if (manager == nullptr || idList == nullptr)
        return false;
    MonoObject* managedEvent = manager->NewScriptObjectOfClass(manager->GetCommonClasses().guiEvent);
    CopyGUIEventToScripting(event, managedEvent);
    CallSetBeginGUIArguments(managedEvent, skinMode, 0, true, idList);
    CallBeginGUI();
    CallBeginWindows(skinMode, idList, ownerID);
    // Managed code changed only its copy; without this step the type test below would miss a used
    // event.
    CopyGUIEventFromScripting(managedEvent, event);
    return event.type == NativeGUIEvent::kUsed;
}

void MonoGUIBehaviourServices::BeginTabControlSearch()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr && manager->GetCommonClasses().beginTabControlSearch != nullptr)
        manager->CallStaticScriptMethod(manager->GetCommonClasses().beginTabControlSearch, nullptr);
}

void MonoGUIBehaviourServices::EndTabControlSearch(int direction)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().endTabControlSearch == nullptr)
        return;
    int32_t value = direction;
    // The runtime takes value-type arguments by address, so the local must live until the call
    // returns.
    void* arguments[] = { &value };
    manager->CallStaticScriptMethod(manager->GetCommonClasses().endTabControlSearch, arguments);
}

void MonoGUIBehaviourServices::SetKeyboardControl(int controlID)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().setKeyboardControl == nullptr)
        return;
    int32_t value = controlID;
    void* arguments[] = { &value };
    manager->CallStaticScriptMethod(manager->GetCommonClasses().setKeyboardControl, arguments);
}

Object* MonoGUIBehaviourServices::GetAuthorizationDialog()
{
    return GetUserAuthorizationManager().GetUserAuthorizationDialog();
}

void MonoGUIBehaviourServices::MakeWindowsIDList(const MonoManager& manager)
{
    // A handle of an unloaded domain has no target any more and is gone with it.
    if (m_WindowsIDListHandle != 0 && mono_gchandle_get_target(m_WindowsIDListHandle) != nullptr)
        mono_gchandle_free(m_WindowsIDListHandle);
    // Cleared before the class lookup, so an early return leaves no list instead of a freed
    // handle.
    m_WindowsIDListHandle = 0;
    MonoClass* idListClass = manager.GetCommonClasses().idList;
    if (idListClass == nullptr)
        return;
    MonoObject* list = manager.NewScriptObjectOfClass(idListClass);
    RunConstructorLogged(list);
    // The constructor has already run, so it cannot overwrite this native pointer in the object's
    // first field.
    FirstFieldOf<IDList*>(list) = &GetInGameWindowsIDList();
    // The pinned handle keeps the list alive and unmoved while only native code refers to it.
    m_WindowsIDListHandle = mono_gchandle_new(list, true);
}

MonoObject* MonoGUIBehaviourServices::GetWindowsIDList() const
{
    return m_WindowsIDListHandle != 0 ? mono_gchandle_get_target(m_WindowsIDListHandle) : nullptr;
}

MonoGUIBehaviourServices& GetMonoGUIBehaviourServices()
{
    static MonoGUIBehaviourServices s_Services;
    return s_Services;
}
