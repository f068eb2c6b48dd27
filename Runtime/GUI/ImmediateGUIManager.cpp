/*
 * Takes input events into a queue, sends each through the GUI behaviours, and replays the latest
 * event as a repaint. The core is one routine that collects the behaviours, runs a layout pass to
 * learn each one's depth, sorts them and then dispatches the real event in that order. Behaviours
 * report back through members of the manager while they run, so depth and keyboard flag are reset
 * before each layout call and read right after it. The services must be set first: without them an
 * event reaches nobody.
 */
#include "Runtime/GUI/ImmediateGUIManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/GUIBehaviourServices.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
const char kTabCharacter = 9;
const char kBackTabCharacter = 25;
// Far outside every control, so none sees a locked cursor.
const float kLockedCursorPosition = -10000.0F;

ImmediateGUIManager* s_GUIManager = nullptr;
GUIBehaviourServices* s_Services = nullptr;

float RealTimeSinceStartup()
{
    // Without a time manager the time reads as 0 instead of failing.
    TimeManager* time = static_cast<TimeManager*>(GetManagerPtrByIndex(kManagerTimeManager));
    return time != nullptr ? float(time->GetRealtimeSinceStartup()) : 0.0F;
}
}

void SetGUIBehaviourServices(GUIBehaviourServices* services)
{
    s_Services = services;
}

GUIBehaviourServices* GetGUIBehaviourServices()
{
    return s_Services;
}

ImmediateGUIManager::ImmediateGUIManager()
    : m_GUIDepth(1), m_MouseUsed(false), m_DidGUIWindowsEatLastEvent(false), m_RecordMouseUsed(false), m_HasKeyboardControl(false),
      m_KeyboardDirection(0), m_PressedButtons(0), m_LastInputTime(0.0F), m_KeyboardScriptInstanceID(kInstanceIDNone), m_CurrentBehaviour(nullptr)
{
}

ImmediateGUIManager::~ImmediateGUIManager() = default;

bool ImmediateGUIManager::CurrentScriptHasKeyboardFocus() const
{
    // The current behaviour is the one DispatchToEntry last set; before any dispatch the answer is
    // false.
    return m_CurrentBehaviour != nullptr && m_CurrentBehaviour->GetInstanceID() == m_KeyboardScriptInstanceID;
}

void ImmediateGUIManager::QueueEvent(const NativeGUIEvent& event)
{
    if (event.type == NativeGUIEvent::kMouseMove)
    {
        // Moves are not queued: they only replace the current event, from which the next repaint
        // takes its pointer position.
        m_CurrentEvent = event;
        return;
    }
    if (event.type == NativeGUIEvent::kIgnore)
        return;
    // Button 0 gives bit 1, button 2 gives bit 4. A number outside 0 to 31 gives no bit, which
    // keeps the shift defined and leaves the mask unchanged.
    const uint32_t buttonBit = event.button >= 0 && event.button < 32 ? 1u << event.button : 0u;
    if (event.type == NativeGUIEvent::kMouseDown)
        m_PressedButtons |= buttonBit;
    else if (event.type == NativeGUIEvent::kMouseUp)
        m_PressedButtons &= ~buttonBit;
    // Drags, scrolling and key releases do not renew the time.
    if (event.type == NativeGUIEvent::kMouseDown || event.type == NativeGUIEvent::kMouseUp || event.type == NativeGUIEvent::kKeyDown)
        m_LastInputTime = RealTimeSinceStartup();
    m_CurrentEvent = event;
    m_EventQueue.push_back(event);
}

void ImmediateGUIManager::ProcessQueuedEvents()
{
    while (!m_EventQueue.empty())
    {
        // The event is passed by reference and popped only afterwards. Appending to a deque leaves
        // references to its elements valid, so a handler may queue more events, and this loop
        // serves them too.
        DoGUIEvent(m_EventQueue.front(), true);
        m_EventQueue.pop_front();
    }
}

void ImmediateGUIManager::RepaintGUI()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    // A copy, because dispatch changes the event: a locked cursor, for one, overwrites the
    // position, which the current event must keep.
    NativeGUIEvent repaint = m_CurrentEvent;
    repaint.type = NativeGUIEvent::kRepaint;
    DoGUIEvent(repaint, false);
}

bool ImmediateGUIManager::DoWindows(NativeGUIEvent& event, int skinMode, int ownerID)
{
    // Cleared before the call, so that a value left by an earlier event is not mistaken for this
    // one's.
    m_DidGUIWindowsEatLastEvent = false;
    return s_Services != nullptr && s_Services->DoWindows(event, skinMode, ownerID);
}

bool ImmediateGUIManager::DispatchToEntry(const Entry& entry, NativeGUIEvent& event, bool handleWindows)
{
    // Set before the call, so that CurrentScriptHasKeyboardFocus answers for the behaviour that is
    // running. The services must exist here; DoGUIEvent has checked that.
    m_CurrentBehaviour = entry.behaviour;
    return s_Services->DoGUI(*entry.behaviour, event, true, true, handleWindows, 0);
}

// Behaviours that use no GUI layout are served at once with the unchanged event.
void ImmediateGUIManager::CollectBehaviours(NativeGUIEvent& event, Object* dialog, std::vector<InstanceID>& collected)
{
    if (dialog != nullptr)
    {
        // While the dialog is up it is the sole receiver; the list is not even walked.
        collected.push_back(dialog->GetInstanceID());
        return;
    }
    SafeListWalk<Object> walk(m_GUIBehaviours);
    while (Object* behaviour = walk.Next())
    {
        if (s_Services->UsesGUILayout(*behaviour))
        {
            // IDs are kept instead of pointers, since a script run before this one's turn may
            // destroy the behaviour; DoGUIEvent looks each ID up again.
            collected.push_back(behaviour->GetInstanceID());
            continue;
        }
        m_GUIDepth = 1;
        m_HasKeyboardControl = false;
        s_Services->DoGUI(*behaviour, event, false, false, false, 0);
    }
}

void ImmediateGUIManager::RepairKeyboardFocus()
{
    // Focus stays where it is if its behaviour still exists and has an entry. Otherwise it goes to
    // the front-most entry, or to none, so the entries must be sorted by now.
    Object* focused = LookupInstanceMap(m_KeyboardScriptInstanceID);
    const bool hasEntry = focused != nullptr
        && std::any_of(m_OrderedEntries.begin(), m_OrderedEntries.end(), [focused](const Entry& entry) { return entry.behaviour == focused; });
    if (!hasEntry)
        m_KeyboardScriptInstanceID = m_OrderedEntries.empty() ? kInstanceIDNone : m_OrderedEntries.front().behaviour->GetInstanceID();
}

// Front to back: behaviours of depth 0 or less lie in front of the windows, the others
// behind them, and the back-most is always behind them.
bool ImmediateGUIManager::DispatchInput(NativeGUIEvent& event)
{
    bool windowsDone = false;
    for (auto entry = m_OrderedEntries.begin(); entry != m_OrderedEntries.end(); ++entry)
    {
        bool handleWindows = false;
        const bool last = std::next(entry) == m_OrderedEntries.end();
        // With depths 0, 1, 2 the windows get the event after the first behaviour and before the
        // second. With depths -1 and 0 nothing reaches 1, so they come just before the last.
        if (!windowsDone && (last || entry->depth >= 1))
        {
            // A window that uses the event hides it from the behaviours behind.
            if (DoWindows(event, 0, 0))
                return true;
            windowsDone = true;
            handleWindows = true;
        }
        if (DispatchToEntry(*entry, event, handleWindows))
            return true;
    }
    return false;
}

// Back to front, never stopping; the windows are closed by the behaviour in front of which
// they lie.
void ImmediateGUIManager::DispatchRepaint(NativeGUIEvent& event)
{
    // SetMouseUsed has an effect only while this is set, and the result starts from false at each
    // repaint.
    m_RecordMouseUsed = true;
    m_MouseUsed = false;
    DoWindows(event, 0, 0);
    bool windowsPlaced = false;
    for (auto entry = m_OrderedEntries.rbegin(); entry != m_OrderedEntries.rend(); ++entry)
    {
        const auto next = std::next(entry);
        bool handleWindows = false;
        // For depths 0, 1, 2 the walk is 2, 1, 0, and the behaviour of depth 1 gets the windows
        // because the next one has depth 0. DispatchInput picks the same behaviour.
        if (!windowsPlaced && (next == m_OrderedEntries.rend() || next->depth <= 0))
        {
            handleWindows = true;
            windowsPlaced = true;
        }
        DispatchToEntry(*entry, event, handleWindows);
    }
    m_RecordMouseUsed = false;
}

void ImmediateGUIManager::DoGUIEvent(NativeGUIEvent& event, bool isInput)
{
    Object* dialog = s_Services != nullptr ? s_Services->GetAuthorizationDialog() : nullptr;
    if (s_Services == nullptr || (m_GUIBehaviours.IsEmpty() && dialog == nullptr))
    {
        m_MouseUsed = false;
        return;
    }
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->GetLockCursor())
        event.mousePosition = Vector2f(kLockedCursorPosition, kLockedCursorPosition);

    // Kept because the layout pass overwrites the type, and a handler may change it again during
    // dispatch; later decisions use this copy.
    const int savedType = event.type;
    int tabDirection = 0;
    if (event.type == NativeGUIEvent::kKeyDown && (event.character == kTabCharacter || event.character == kBackTabCharacter))
    {
        // Shift alone decides the direction, whichever of the two characters arrived. The search
        // opens before the layout pass and is ended below only if nobody used the key.
        tabDirection = (event.modifiers & NativeGUIEvent::kShift) != 0 ? -1 : 1;
        s_Services->BeginTabControlSearch();
    }

    std::vector<InstanceID> collected;
    CollectBehaviours(event, dialog, collected);
    // Empty when every behaviour was already served without layout; there is then nothing to sort
    // or dispatch.
    if (collected.empty())
        return;

    event.type = NativeGUIEvent::kLayout;
    DoWindows(event, 0, 0);
    m_OrderedEntries.clear();
    size_t counter = 1;
    for (InstanceID instanceID : collected)
    {
        Object* behaviour = LookupInstanceMap(instanceID);
        if (behaviour == nullptr)
            continue;
        // Depth 1 is the default, which places a behaviour behind the windows unless its script
        // sets 0 or less during this call.
        m_GUIDepth = 1;
        m_HasKeyboardControl = false;
        s_Services->DoGUI(*behaviour, event, true, true, counter == collected.size(), 0);
        m_OrderedEntries.push_back({m_GUIDepth, behaviour, m_HasKeyboardControl});
        ++counter;
    }
    // Stable: behaviours of equal depth keep list order.
    m_OrderedEntries.sort([](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    // Must follow the sort, since the fallback is the first entry.
    RepairKeyboardFocus();
    event.type = savedType;

    bool used = false;
    if (isInput)
    {
        used = DispatchInput(event);
        // A press that nothing used takes the keyboard focus away from the focused control.
        if (savedType == NativeGUIEvent::kMouseDown && !used)
            s_Services->SetKeyboardControl(0);
        // A click can only raise the flag; the next repaint starts it afresh.
        if (savedType == NativeGUIEvent::kMouseDown || savedType == NativeGUIEvent::kMouseUp)
            m_MouseUsed = m_MouseUsed || used;
    }
    else
        DispatchRepaint(event);

    if (tabDirection != 0 && !used)
        s_Services->EndTabControlSearch(tabDirection);
}

ImmediateGUIManager& GetGUIManager()
{
    // Created on first use, whereas GetGUIManagerPtr returns null until then.
    if (s_GUIManager == nullptr)
        s_GUIManager = new ImmediateGUIManager();
    return *s_GUIManager;
}

ImmediateGUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

void CreateGUIManager()
{
    GetGUIManager();
}

void DeleteGUIManager()
{
    delete s_GUIManager;
    // Cleared so that a later GetGUIManager makes a new manager instead of returning the deleted
    // one.
    s_GUIManager = nullptr;
}
