#pragma once
#include "Runtime/Mono/MonoIncludes.h"

class MonoManager;

// The GUI pass's calls into the managed GUI classes, made through thunks cached after
// each module load (these run for every behaviour and event); a method that was not
// found is skipped, an exception is logged.
void CacheScriptingGUICalls(const MonoManager& manager);
// When the modules go: nothing is called any more.
void ForgetScriptingGUICalls();
void CallSetBeginGUIArguments(MonoObject* event, int skinMode, int instanceID, bool useLayout, MonoObject* idList);
void CallBeginGUI();
void CallEndGUI(bool endLayout, bool handleWindows, MonoObject* idList);
void CallBeginWindows(int skinMode, MonoObject* idList, int ownerID);
