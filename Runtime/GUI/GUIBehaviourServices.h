#pragma once
#include "Runtime/GUI/NativeGUIEvent.h"

class Object;

// What the GUI manager asks of the script side: one behaviour's GUI pass, the in-game
// windows' step and the by-name GUI methods. The managed runtime installs these; without
// them no behaviour joins the manager's list.
class GUIBehaviourServices
{
public:
    virtual ~GUIBehaviourServices() = default;
    // The behaviour's OnGUI for the event; whether the event was used.
    virtual bool DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode) = 0;
    virtual bool UsesGUILayout(Object& behaviour) = 0;
    // Begins a pass on the windows' ID list and declares the windows; whether they used the event.
    virtual bool DoWindows(NativeGUIEvent& event, int skinMode, int ownerID) = 0;
    virtual void BeginTabControlSearch() = 0;
    virtual void EndTabControlSearch(int direction) = 0;
    virtual void SetKeyboardControl(int controlID) = 0;
    // The user-authorisation dialog's behaviour while a request is pending, else null.
    virtual Object* GetAuthorizationDialog() = 0;
};

void SetGUIBehaviourServices(GUIBehaviourServices* services);
GUIBehaviourServices* GetGUIBehaviourServices();
