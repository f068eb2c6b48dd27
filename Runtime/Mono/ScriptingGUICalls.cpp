/*
 * Calls four managed GUI methods through raw function pointers kept in one shared table. The table
 * is filled from the manager's common classes and must be emptied when those classes go. Each call
 * checks its own entry, passes the arguments on and hands a raised managed exception to the log,
 * so the native caller sees neither a missing method nor an exception.
 */
#include "Runtime/Mono/ScriptingGUICalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
    // The entries are cast to these types unchecked, so parameter order and widths must match the
    // managed methods. The last parameter is where the thunk stores an exception, not a managed
    // argument.
    typedef void (*SetBeginGUIArgumentsThunk)(MonoObject*, int32_t, int32_t, MonoBoolean, MonoObject*, MonoException**);
    typedef void (*BeginGUIThunk)(MonoException**);
    typedef void (*EndGUIThunk)(MonoBoolean, MonoBoolean, MonoObject*, MonoException**);
    typedef void (*BeginWindowsThunk)(int32_t, MonoObject*, int32_t, MonoException**);

    struct Thunks
    {
        SetBeginGUIArgumentsThunk setBeginGUIArguments = nullptr;
        BeginGUIThunk beginGUI = nullptr;
        EndGUIThunk endGUI = nullptr;
        BeginWindowsThunk beginWindows = nullptr;
    };

    // Every entry is null until the cache runs, which makes the calls below do nothing.
    Thunks s_Thunks;

    void LogIfRaised(MonoException* exception)
    {
        if (exception != nullptr)
            LogScriptingException(reinterpret_cast<MonoObject*>(exception), 0);
    }
}

// Overwrites all four entries, so a repeated call after a reload leaves no pointer from the
// earlier load.
void CacheScriptingGUICalls(const MonoManager& manager)
{
    const CommonScriptingClasses& common = manager.GetCommonClasses();
    s_Thunks.setBeginGUIArguments = reinterpret_cast<SetBeginGUIArgumentsThunk>(GetFastEntry(common.setBeginGUIArguments));
    s_Thunks.beginGUI = reinterpret_cast<BeginGUIThunk>(GetFastEntry(common.beginGUI));
    s_Thunks.endGUI = reinterpret_cast<EndGUIThunk>(GetFastEntry(common.endGUI));
    s_Thunks.beginWindows = reinterpret_cast<BeginWindowsThunk>(GetFastEntry(common.beginWindows));
}

void ForgetScriptingGUICalls()
{
    // A fresh value nulls every entry at once, including any added to the struct later.
    s_Thunks = Thunks();
}

void CallSetBeginGUIArguments(MonoObject* event, int skinMode, int instanceID, bool useLayout, MonoObject* idList)
{
    if (s_Thunks.setBeginGUIArguments == nullptr)
        return;
    // Starts null because LogIfRaised takes any other value for a raised exception.
    MonoException* exception = nullptr;
    s_Thunks.setBeginGUIArguments(event, skinMode, instanceID, useLayout, idList, &exception);
    LogIfRaised(exception);
}

void CallBeginGUI()
{
    if (s_Thunks.beginGUI == nullptr)
        return;
    MonoException* exception = nullptr;
    s_Thunks.beginGUI(&exception);
    LogIfRaised(exception);
}

void CallEndGUI(bool endLayout, bool handleWindows, MonoObject* idList)
{
    if (s_Thunks.endGUI == nullptr)
        return;
    MonoException* exception = nullptr;
    s_Thunks.endGUI(endLayout, handleWindows, idList, &exception);
    LogIfRaised(exception);
}

void CallBeginWindows(int skinMode, MonoObject* idList, int ownerID)
{
    if (s_Thunks.beginWindows == nullptr)
        return;
    MonoException* exception = nullptr;
    s_Thunks.beginWindows(skinMode, idList, ownerID, &exception);
    LogIfRaised(exception);
}
