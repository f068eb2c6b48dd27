#pragma once
#include <cstdint>
#include "Runtime/GUI/GUIBehaviourServices.h"
#include "Runtime/Mono/MonoIncludes.h"

class MonoManager;

// The GUI manager's calls into script components and the managed GUI classes.
class MonoGUIBehaviourServices : public GUIBehaviourServices
{
public:
    bool DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode) override;
    // Every behaviour lays its GUI out on this player.
    bool UsesGUILayout(Object&) override { return true; }
    bool DoWindows(NativeGUIEvent& event, int skinMode, int ownerID) override;
    void BeginTabControlSearch() override;
    void EndTabControlSearch(int direction) override;
    void SetKeyboardControl(int controlID) override;
    Object* GetAuthorizationDialog() override;

    // A fresh managed list object for the in-game windows, after each module load.
    void MakeWindowsIDList(const MonoManager& manager);
    MonoObject* GetWindowsIDList() const;

private:
    uint32_t m_WindowsIDListHandle = 0;
};

MonoGUIBehaviourServices& GetMonoGUIBehaviourServices();
