/*
 * Checks the order in which the GUI manager hands events to behaviours and to GUI windows. Tests
 * queue an event or ask for a repaint; the manager first runs a layout pass, during which each
 * behaviour reports its depth, and then the event itself. A recording implementation of the script
 * services turns each call into a short string, and the tests compare whole sequences of them. The
 * manager, the services and the behaviours are set up afresh for each test, while the object
 * classes are registered once for the program.
 */
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GUI/GUIBehaviourServices.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Support/EngineObjects.h"

namespace
{
// Stands in for a script component with OnGUI: its GUI is scripted by the test.
class GUIBehaviour : public Object
{
    CORVID_DECLARE_OBJECT_CLASS(GUIBehaviour, Object, kClassIDMonoBehaviour)
public:
    // The node carries a pointer back to its object; Add gives the manager this node, not the
    // behaviour.
    GUIBehaviour(MemoryLabel label, CreationMode mode) : Object(label, mode), node(this) {}

    ListNode<Object> node;
    std::string label;
    // Reported to the manager during layout. The behaviour with the lowest depth is in front: it
    // gets input first and is painted last.
    int depth = 1;
    bool usesLayout = true;
    // Types of the events this behaviour uses.
    std::vector<int> uses;
    std::function<void()> onRepaint;
};
}
CORVID_IMPLEMENT_CLASS(GUIBehaviour)

namespace
{
// The test program's classes: the stand-in behaviour here, textures for the clip texture.
class GUIEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The class limit is set first, and the registry is initialised only after both classes
        // have been registered.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<GUIBehaviour>();
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new GUIEnvironment);

const char* TypeName(int type)
{
    switch (type)
    {
    case NativeGUIEvent::kMouseDown: return "down";
    case NativeGUIEvent::kMouseUp: return "up";
    case NativeGUIEvent::kKeyDown: return "key";
    case NativeGUIEvent::kRepaint: return "repaint";
    case NativeGUIEvent::kLayout: return "layout";
    default: return "other";
    }
}

// Records every call the manager makes into the script side as "what:who".
class RecordingServices : public GUIBehaviourServices
{
public:
    bool DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode) override
    {
        GUIBehaviour& gui = static_cast<GUIBehaviour&>(behaviour);
        // The depth is told during layout, so the event that follows can already be ordered by it.
        if (event.type == NativeGUIEvent::kLayout)
            GetGUIManager().SetGUIDepth(gui.depth);
        if (event.type == NativeGUIEvent::kRepaint && gui.onRepaint)
            gui.onRepaint();
        // Recorded before the loop below can change the type to kUsed, so the trace shows the
        // event as it arrived.
        calls.push_back(std::string(TypeName(event.type)) + ":" + gui.label + (handleWindows ? "+windows" : ""));
        for (int type : gui.uses)
        {
            if (type == event.type)
            {
                // Using an event is signalled twice, by the changed type and by the return value.
                event.type = NativeGUIEvent::kUsed;
                return true;
            }
        }
        return false;
    }
    bool UsesGUILayout(Object& behaviour) override { return static_cast<GUIBehaviour&>(behaviour).usesLayout; }
    // Reports use through the return value alone and leaves the event's type as it is.
    bool DoWindows(NativeGUIEvent& event, int skinMode, int ownerID) override
    {
        calls.push_back(std::string(TypeName(event.type)) + ":windows");
        return windowsUse == event.type;
    }
    void BeginTabControlSearch() override { calls.push_back("beginTab"); }
    void EndTabControlSearch(int direction) override { calls.push_back("endTab " + std::to_string(direction)); }
    void SetKeyboardControl(int controlID) override { calls.push_back("keyboard " + std::to_string(controlID)); }
    Object* GetAuthorizationDialog() override { return nullptr; }

    std::vector<std::string> calls;
    // Starts at -1 so that the windows use nothing until a test names an event type.
    int windowsUse = -1;
};

class ImmediateGUI : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIManager();
        SetGUIBehaviourServices(&m_Services);
    }
    void TearDown() override
    {
        // The services are unhooked before the manager goes, and the behaviours are freed last.
        // They are looked up by instance ID because a test may have destroyed one already, which
        // would leave a stored pointer dangling.
        SetGUIBehaviourServices(nullptr);
        DeleteGUIManager();
        for (InstanceID instanceID : m_Behaviours)
            if (Object* behaviour = LookupInstanceMap(instanceID))
                DestroyAndFreeObject(behaviour);
    }

    GUIBehaviour* Add(const char* label, int depth)
    {
        GUIBehaviour* behaviour = NewObject<GUIBehaviour>();
        behaviour->label = label;
        behaviour->depth = depth;
        GetGUIManager().AddGUIBehaviour(behaviour->node);
        m_Behaviours.push_back(behaviour->GetInstanceID());
        return behaviour;
    }

    // Sends one event through the queue and returns only the calls it caused, the layout pass
    // included. It reads m_Services, so a test that installs other services has to queue its event
    // by hand.
    std::vector<std::string> Deliver(int type, int character = 0, int modifiers = 0)
    {
        m_Services.calls.clear();
        NativeGUIEvent event;
        event.type = type;
        event.character = uint16_t(character);
        event.modifiers = modifiers;
        GetGUIManager().QueueEvent(event);
        GetGUIManager().ProcessQueuedEvents();
        return m_Services.calls;
    }
    std::vector<std::string> Repaint()
    {
        m_Services.calls.clear();
        GetGUIManager().RepaintGUI();
        return m_Services.calls;
    }

    RecordingServices m_Services;
    std::vector<InstanceID> m_Behaviours;
};

typedef std::vector<std::string> Calls;
}

TEST_F(ImmediateGUI, InputGoesFrontToBackAroundTheWindowsAndRepaintBackToFront)
{
    Add("b1", 1);
    Add("b0", 0);
    // b0 has the lower depth and is in front, so the click reaches b0, then the windows, then b1.
    // Nobody used it, and so keyboard focus is cleared with control 0. The repaint visits b1
    // before b0, so that b0 is drawn over it.
    EXPECT_EQ(Deliver(NativeGUIEvent::kMouseDown), (Calls{"layout:windows", "layout:b1", "layout:b0+windows",
        "down:b0", "down:windows", "down:b1+windows", "keyboard 0"}));
    EXPECT_EQ(Repaint(), (Calls{"layout:windows", "layout:b1", "layout:b0+windows", "repaint:windows", "repaint:b1+windows", "repaint:b0"}));

    m_Services.windowsUse = NativeGUIEvent::kMouseDown;
    // A used click also leaves keyboard focus alone: there is no "keyboard 0" at the end.
    EXPECT_EQ(Deliver(NativeGUIEvent::kMouseDown), (Calls{"layout:windows", "layout:b1", "layout:b0+windows", "down:b0", "down:windows"}))
        << "the windows used the click: the behaviour behind them never sees it";
    EXPECT_TRUE(GetGUIManager().GetMouseUsed());
}

TEST_F(ImmediateGUI, ASingleBehaviourHasTheWindowsBeforeItAndClosesThemWhenPainting)
{
    Add("only", 0);
    // With one behaviour there is nothing in front of the windows, so they come first for input as
    // well. The same behaviour is also the last one and so carries the windows flag in both
    // passes.
    EXPECT_EQ(Deliver(NativeGUIEvent::kMouseUp), (Calls{"layout:windows", "layout:only+windows", "up:windows", "up:only+windows"}));
    EXPECT_EQ(Repaint(), (Calls{"layout:windows", "layout:only+windows", "repaint:windows", "repaint:only+windows"}));
}

TEST_F(ImmediateGUI, TabsEndTheirSearchUnlessAControlUsedThem)
{
    GUIBehaviour* field = Add("field", 0);
    const int kTab = 9;
    EXPECT_EQ(Deliver(NativeGUIEvent::kKeyDown, kTab).back(), "endTab 1");
    // Shift with Tab arrives as character 25 and searches backwards, hence the -1.
    EXPECT_EQ(Deliver(NativeGUIEvent::kKeyDown, 25, NativeGUIEvent::kShift).back(), "endTab -1");
    EXPECT_EQ(Deliver(NativeGUIEvent::kKeyDown, kTab).front(), "beginTab");
    field->uses = {NativeGUIEvent::kKeyDown};
    const Calls used = Deliver(NativeGUIEvent::kKeyDown, kTab);
    // A control that uses the Tab takes it for itself, for instance as text, so focus must not
    // move on.
    EXPECT_EQ(used.back(), "key:field+windows") << "no end of the search after a used Tab";
}

TEST_F(ImmediateGUI, QueueKeepsTheButtonMaskAndMovesOnlyTheCurrentEvent)
{
    ImmediateGUIManager& manager = GetGUIManager();
    NativeGUIEvent event;
    for (auto [type, button] : std::vector<std::pair<int, int>>{{NativeGUIEvent::kMouseDown, 0}, {NativeGUIEvent::kMouseDown, 1}, {NativeGUIEvent::kMouseUp, 0}})
    {
        event.type = type;
        event.button = button;
        manager.QueueEvent(event);
    }
    // The mask has one bit per button: pressing 0 gives 1, pressing 1 gives 3, and releasing 0
    // leaves 2. It changes on queueing, before any event is processed.
    EXPECT_EQ(manager.GetPressedButtons(), 2u);
    EXPECT_TRUE(manager.AnyTouchesOnScreen());

    event.type = NativeGUIEvent::kMouseMove;
    event.mousePosition = Vector2f(7.0F, 8.0F);
    manager.QueueEvent(event);
    event.type = NativeGUIEvent::kIgnore;
    manager.QueueEvent(event);
    // The three are the two presses and the release from the loop above.
    EXPECT_EQ(manager.GetQueuedEventCount(), 3u) << "moves and ignored events are never queued";
    EXPECT_EQ(manager.GetCurrentEvent().mousePosition.x, 7.0F) << "the repaint sees the pointer where it moved";
}

TEST_F(ImmediateGUI, MouseUsedIsRecordedOnlyDuringTheRepaint)
{
    GUIBehaviour* hovered = Add("hovered", 0);
    GetGUIManager().SetMouseUsed(true);
    EXPECT_FALSE(GetGUIManager().GetMouseUsed()) << "outside the repaint the call is ignored";
    // Runs inside DoGUI for the repaint event, the time when a control under the pointer can claim
    // the mouse.
    hovered->onRepaint = [] { GetGUIManager().SetMouseUsed(true); };
    Repaint();
    EXPECT_TRUE(GetGUIManager().GetMouseUsed());
}

namespace
{
// Serving a layout-less behaviour destroys another behaviour that was collected before it.
class DestroyingServices : public RecordingServices
{
public:
    explicit DestroyingServices(GUIBehaviour* victim) : m_Victim(victim) {}
    bool DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode) override
    {
        // A behaviour served without a layout pass arrives with beginLayout false. The victim is
        // destroyed inside that call, and the pointer is cleared so that it happens once.
        if (!beginLayout && m_Victim != nullptr)
        {
            DestroyAndFreeObject(m_Victim);
            m_Victim = nullptr;
        }
        return RecordingServices::DoGUI(behaviour, event, beginLayout, endLayout, handleWindows, skinMode);
    }

private:
    GUIBehaviour* m_Victim;
};
}

TEST_F(ImmediateGUI, BehavioursWithoutLayoutAreServedAtOnceAndDestroyedOnesAreSkipped)
{
    Add("first", 0);
    GUIBehaviour* doomed = Add("doomed", 2);
    // Taken now, because the pointer is dangling once the event has been processed.
    const InstanceID doomedID = doomed->GetInstanceID();
    Add("plain", 1)->usesLayout = false;
    DestroyingServices services(doomed);
    SetGUIBehaviourServices(&services);
    NativeGUIEvent event;
    event.type = NativeGUIEvent::kMouseDown;
    // Queued by hand, since Deliver would return the calls of the fixture's own services.
    GetGUIManager().QueueEvent(event);
    GetGUIManager().ProcessQueuedEvents();
    EXPECT_EQ(LookupInstanceMap(doomedID), nullptr);
    // The last-behaviour flag of the layout pass was meant for the destroyed one.
    EXPECT_EQ(services.calls, (Calls{"down:plain", "layout:windows", "layout:first", "down:windows", "down:first+windows", "keyboard 0"}));
}
