#pragma once
#include <deque>
#include <list>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/SharedMemoryPool.h"

class Object;

// Queues the GUI's input events and runs every GUI behaviour over each of them: a layout
// pass first, then the event front to back by GUI depth with the in-game windows slotted
// in, until one uses it; the repaint walks back to front and never stops.
class ImmediateGUIManager
{
public:
    struct Entry
    {
        int depth;
        Object* behaviour;
        bool hasKeyboardControl;
    };

    ImmediateGUIManager();
    ~ImmediateGUIManager();
    ImmediateGUIManager(const ImmediateGUIManager&) = delete;
    ImmediateGUIManager& operator=(const ImmediateGUIManager&) = delete;

    void QueueEvent(const NativeGUIEvent& event);
    void ProcessQueuedEvents();
    void RepaintGUI();
    void DoGUIEvent(NativeGUIEvent& event, bool isInput);

    // A behaviour's GUI node joins at the end of the list (leaving any list it was in).
    void AddGUIBehaviour(ListNode<Object>& node) { m_GUIBehaviours.PushBack(node); }
    const List<Object>& GetGUIBehaviours() const { return m_GUIBehaviours; }

    int GetGUIDepth() const { return m_GUIDepth; }
    void SetGUIDepth(int depth) { m_GUIDepth = depth; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    // Only the repaint records which controls lie under the pointer.
    void SetMouseUsed(bool used)
    {
        if (m_RecordMouseUsed)
            m_MouseUsed = used;
    }
    bool GetDidGUIWindowsEatLastEvent() const { return m_DidGUIWindowsEatLastEvent; }
    void SetDidGUIWindowsEatLastEvent(bool eaten) { m_DidGUIWindowsEatLastEvent = eaten; }
    void SetHasKeyboardControl() { m_HasKeyboardControl = true; }
    int GetKeyboardDirection() const { return m_KeyboardDirection; }
    void SetKeyboardDirection(int direction) { m_KeyboardDirection = direction; }
    InstanceID GetKeyboardScriptInstanceID() const { return m_KeyboardScriptInstanceID; }
    void SetKeyboardScriptInstanceID(InstanceID instanceID) { m_KeyboardScriptInstanceID = instanceID; }
    bool CurrentScriptHasKeyboardFocus() const;
    bool AnyTouchesOnScreen() const { return m_PressedButtons != 0; }
    float GetLastInputTime() const { return m_LastInputTime; }
    uint32_t GetPressedButtons() const { return m_PressedButtons; }
    const NativeGUIEvent& GetCurrentEvent() const { return m_CurrentEvent; }
    size_t GetQueuedEventCount() const { return m_EventQueue.size(); }
    Object* GetCurrentBehaviour() const { return m_CurrentBehaviour; }

private:
    bool DoWindows(NativeGUIEvent& event, int skinMode, int ownerID);
    bool DispatchToEntry(const Entry& entry, NativeGUIEvent& event, bool handleWindows);
    void CollectBehaviours(NativeGUIEvent& event, Object* dialog, std::vector<InstanceID>& collected);
    void RepairKeyboardFocus();
    bool DispatchInput(NativeGUIEvent& event);
    void DispatchRepaint(NativeGUIEvent& event);

    List<Object> m_GUIBehaviours;
    std::deque<NativeGUIEvent> m_EventQueue;
    int m_GUIDepth;
    bool m_MouseUsed;
    bool m_DidGUIWindowsEatLastEvent;
    bool m_RecordMouseUsed;
    // Rebuilt per event; the nodes come from the shared pool of small records.
    std::list<Entry, SharedPoolAllocator<Entry>> m_OrderedEntries;
    bool m_HasKeyboardControl;
    int m_KeyboardDirection;
    uint32_t m_PressedButtons;
    float m_LastInputTime;
    NativeGUIEvent m_CurrentEvent;
    InstanceID m_KeyboardScriptInstanceID;
    Object* m_CurrentBehaviour;
};

ImmediateGUIManager& GetGUIManager();
ImmediateGUIManager* GetGUIManagerPtr();
void CreateGUIManager();
void DeleteGUIManager();
