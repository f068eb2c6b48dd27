/*
 * Runs C# GUI behaviours through the GUI manager and checks the order of passes, control IDs,
 * keyboard focus, exceptions and the event data shared with native code. Scripts note their passes
 * in the managed StepLog, and LoggedWindows, placed in front of the real GUI services, notes the
 * windows' step in the same log, so one string shows the whole sequence. Most tests add
 * GUILogProbe behaviours, steer them by writing their fields, send events and then compare the log
 * or read fields back. The wrapper must be in place before events are sent and removed before it
 * is destroyed.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/GUIBehaviourServices.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using Corvid::GameObject;
using testing::HasSubstr;

namespace
{
    const char* TypeName(int type)
    {
        switch (type)
        {
            case NativeGUIEvent::kMouseDown: return "MouseDown";
            case NativeGUIEvent::kMouseUp: return "MouseUp";
            case NativeGUIEvent::kKeyDown: return "KeyDown";
            case NativeGUIEvent::kRepaint: return "Repaint";
            case NativeGUIEvent::kLayout: return "Layout";
            // Includes used events: a windows step that uses a press is logged as "W other".
            default: return "other";
        }
    }

    void Note(const std::string& entry)
    {
        // Goes through the managed log, not a native list, so native and script entries keep their
        // relative order.
        void* arguments[] = { mono_string_new(mono_domain_get(), entry.c_str()) };
        InvokeTestStatic("StepLog", "Note", arguments);
    }

    // The managed runtime's services with the windows' step logged as "W type", the type
    // the event has after the step.
    class LoggedWindows : public GUIBehaviourServices
    {
    public:
        // The inner services are referenced, not owned, and must outlive this object.
        explicit LoggedWindows(GUIBehaviourServices& inner) : m_Inner(inner) {}
        bool DoGUI(Object& behaviour, NativeGUIEvent& event, bool beginLayout, bool endLayout, bool handleWindows, int skinMode) override
        {
            return m_Inner.DoGUI(behaviour, event, beginLayout, endLayout, handleWindows, skinMode);
        }
        bool UsesGUILayout(Object& behaviour) override { return m_Inner.UsesGUILayout(behaviour); }
        bool DoWindows(NativeGUIEvent& event, int skinMode, int ownerID) override
        {
            // The real step runs first. Entries written by the windows themselves therefore come
            // before the "W" entry, and the type logged is the one the step left behind.
            const bool used = m_Inner.DoWindows(event, skinMode, ownerID);
            Note(std::string("W ") + TypeName(event.type));
            return used;
        }
        void BeginTabControlSearch() override { m_Inner.BeginTabControlSearch(); }
        void EndTabControlSearch(int direction) override { m_Inner.EndTabControlSearch(direction); }
        void SetKeyboardControl(int controlID) override { m_Inner.SetKeyboardControl(controlID); }
        Object* GetAuthorizationDialog() override { return m_Inner.GetAuthorizationDialog(); }

    private:
        GUIBehaviourServices& m_Inner;
    };

    NativeGUIEvent MouseEvent(int type, float x, float y)
    {
        NativeGUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.clickCount = 1;
        event.pressure = 1.0F;
        return event;
    }

    NativeGUIEvent KeyEvent(uint16_t character, int modifiers)
    {
        NativeGUIEvent event;
        event.type = NativeGUIEvent::kKeyDown;
        event.character = character;
        // One number serves as both character and key code; the tests pass 9 for Tab and 25 with
        // kShift for Shift+Tab.
        event.keyCode = character;
        event.modifiers = modifiers;
        return event;
    }
}

// C# GUI behaviours on the GUI manager, served by the managed runtime's GUI calls.
class GUIPass : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        InstallGameObjectUtilityServices();
        CreateScreenManager();
        CreateGUIManager();
        m_Services = GetGUIBehaviourServices();
        // Has to be fatal, since the next statement dereferences the pointer. TearDown still runs
        // after a failure here.
        ASSERT_NE(m_Services, nullptr) << "the managed runtime serves the GUI manager";
        m_Logged = std::make_unique<LoggedWindows>(*m_Services);
        SetGUIBehaviourServices(m_Logged.get());
        // Empties the log, so the tests compare only what they cause themselves.
        TakeLog();
    }

    void TearDown() override
    {
        // Behaviours are destroyed while services and managers are still there.
        RemoveBehaviours();
        // The original services go back in before m_Logged is destroyed with the fixture;
        // otherwise the global would point at a dead wrapper.
        SetGUIBehaviourServices(m_Services);
        DeleteGUIManager();
        DestroyScreenManager();
        SetGameObjectServices(nullptr);
    }

    // Also called in the middle of tests. Clearing both lists makes a repeated call do nothing,
    // and the game objects go before the scripts their components were made from.
    void RemoveBehaviours()
    {
        for (InstanceID gameObject : m_GameObjects)
            DestroyTestGameObject(static_cast<GameObject*>(LookupInstanceMap(gameObject)));
        for (InstanceID script : m_Scripts)
            DestroyObjectNow(LookupInstanceMap(script));
        m_GameObjects.clear();
        m_Scripts.clear();
    }

    // Every behaviour gets its own game object and script object. The label is both the object's
    // name and the name the probe writes in the log; label and depth are written after the
    // component exists, so the manager has to pick up the depth from the script later.
    MonoBehaviour* Add(const char* label, int depth)
    {
        GameObject* gameObject = NewTestGameObject(label);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, "GUILogProbe");
        m_Scripts.push_back(script->GetInstanceID());
        MonoBehaviour* probe = ScriptFixture::AddScript(*gameObject, *script);
        SetField(probe, "label", reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), label)));
        SetInt(probe, "depth", depth);
        return probe;
    }

    static MonoClassField* Field(MonoBehaviour* probe, const char* name)
    {
        return mono_class_get_field_from_name(mono_object_get_class(probe->GetInstance()), name);
    }
    // A reference field takes the object pointer itself, whereas SetInt passes the address of the
    // value. Swapping the two would store a wrong pointer or number.
    static void SetField(MonoBehaviour* probe, const char* name, MonoObject* value) { mono_field_set_value(probe->GetInstance(), Field(probe, name), value); }
    static void SetInt(MonoBehaviour* probe, const char* name, int value) { mono_field_set_value(probe->GetInstance(), Field(probe, name), &value); }
    static int GetInt(MonoBehaviour* probe, const char* name)
    {
        int value = 0;
        mono_field_get_value(probe->GetInstance(), Field(probe, name), &value);
        return value;
    }

    static std::string TakeLog() { return InvokeTestStaticString("StepLog", "TakeLog", nullptr); }

    static int KeyboardControl()
    {
        MonoObject* result = InvokeTestStatic("GUIPassProbes", "KeyboardControl", nullptr);
        return *static_cast<int*>(mono_object_unbox(result));
    }
    // Goes through the services currently installed, here the wrapper, which forwards the call.
    static void SetKeyboardControl(int id) { GetGUIBehaviourServices()->SetKeyboardControl(id); }

    // Queues and drains in one go, so the scripts have handled the event by the time this returns.
    void Input(const NativeGUIEvent& event)
    {
        GetGUIManager().QueueEvent(event);
        GetGUIManager().ProcessQueuedEvents();
    }

    TestManagerPtr m_Manager;
    GUIBehaviourServices* m_Services = nullptr;
    std::unique_ptr<LoggedWindows> m_Logged;
    std::vector<InstanceID> m_GameObjects;
    std::vector<InstanceID> m_Scripts;
};

// b1 (depth 1) declares a window at (0, 0, 50, 50) when asked; the window logs "w type"
// and uses presses.
TEST_F(GUIPass, BehavioursGetEventsInDepthOrderAroundTheWindows)
{
    struct Case
    {
        const char* what;
        int behaviours;
        bool window;
        NativeGUIEvent event;
        const char* expected;
    };
    // Input goes front to back with the windows' step after the first behaviour; repaint starts
    // with that step and goes back to front. In the fourth case the window uses the press, so the
    // step logs "W other" and b1 gets nothing.
    const Case cases[] = {
        { "input front to back", 2, false, MouseEvent(NativeGUIEvent::kMouseDown, 5, 5), "b0 MouseDown W MouseDown b1 MouseDown" },
        { "repaint back to front", 2, false, MouseEvent(NativeGUIEvent::kRepaint, 5, 5), "W Repaint b1 Repaint b0 Repaint" },
        { "one behaviour", 1, false, MouseEvent(NativeGUIEvent::kMouseUp, 5, 5), "W MouseUp b0 MouseUp" },
        { "a window uses a press", 2, true, MouseEvent(NativeGUIEvent::kMouseDown, 5, 5), "b0 MouseDown w MouseDown W other" },
        { "the window drawn as depth 1 closes it", 2, true, MouseEvent(NativeGUIEvent::kRepaint, 5, 5), "W Repaint b1 Repaint w Repaint b0 Repaint" },
    };
    for (const Case& c : cases)
    {
        // Removes the previous case's behaviours, so each case sees only its own.
        RemoveBehaviours();
        // Listed depth 1 first: the order comes from the depths the scripts declare.
        if (c.behaviours == 2)
            SetInt(Add("b1", 1), "windowID", c.window ? 7 : 0);
        Add("b0", 0);
        // A copy, because the cases are const and a pass may change the event's type.
        NativeGUIEvent event = c.event;
        GetGUIManager().DoGUIEvent(event, c.event.type != NativeGUIEvent::kRepaint);
        // A layout pass comes before each event and runs back to front, even when the input that
        // follows runs front to back.
        std::string layout = c.behaviours == 2 ? "W Layout b1 Layout b0 Layout " : "W Layout b0 Layout ";
        // The last behaviour's layout pass lays the windows out.
        if (c.window)
            layout = "W Layout b1 Layout b0 Layout w Layout ";
        EXPECT_EQ(TakeLog(), layout + c.expected) << c.what;
    }
}

TEST_F(GUIPass, AMouseMoveReachesTheRepaintWithoutBeingQueued)
{
    MonoBehaviour* probe = Add("b0", 0);
    // Makes the probe add the mouse position to its Repaint entry, which is how "30,40" gets into
    // the log.
    SetInt(probe, "logRepaintPosition", 1);
    GetGUIManager().QueueEvent(MouseEvent(NativeGUIEvent::kMouseMove, 30, 40));
    // The move is not queued, but its position is kept for the next repaint.
    EXPECT_EQ(GetGUIManager().GetQueuedEventCount(), 0U);
    GetGUIManager().RepaintGUI();
    EXPECT_EQ(TakeLog(), "W Layout b0 Layout W Repaint b0 Repaint 30,40");
}

TEST_F(GUIPass, TwoBehavioursGetDistinctIDsForTheSameHints)
{
    MonoBehaviour* a = Add("a", 0);
    MonoBehaviour* b = Add("b", 1);
    // Both scripts ask for one control ID in the same way, so only the behaviour they belong to
    // can tell the IDs apart.
    SetInt(a, "idCount", 1);
    SetInt(b, "idCount", 1);
    GetGUIManager().RepaintGUI();
    const int first = GetInt(a, "firstID");
    EXPECT_NE(first, GetInt(b, "firstID"));
    GetGUIManager().RepaintGUI();
    EXPECT_EQ(GetInt(a, "firstID"), first) << "and the same ones in every pass";
}

TEST_F(GUIPass, TabsMoveTheKeyboardAcrossTheScriptsControlsUnlessUsed)
{
    MonoBehaviour* probe = Add("b0", 0);
    SetInt(probe, "idCount", 3);
    // The script has to run once before firstID can be read; the log this pass leaves is dropped
    // below.
    GetGUIManager().RepaintGUI();
    const int first = GetInt(probe, "firstID");
    TakeLog();

    // Starts on the middle of three consecutive IDs, so there is a neighbour on both sides: Tab
    // moves to first + 2 and Shift+Tab back to first + 1.
    SetKeyboardControl(first + 1);
    Input(KeyEvent(9, 0));
    EXPECT_EQ(KeyboardControl(), first + 2) << "Tab";
    Input(KeyEvent(25, NativeGUIEvent::kShift));
    EXPECT_EQ(KeyboardControl(), first + 1) << "Shift+Tab";
    // From here the script uses key presses itself, and the same Tab that moved the focus before
    // leaves it at first + 1.
    SetInt(probe, "useOn", NativeGUIEvent::kKeyDown);
    Input(KeyEvent(9, 0));
    EXPECT_EQ(KeyboardControl(), first + 1) << "a used Tab moves nothing";
}

TEST_F(GUIPass, AnUnusedPressClearsTheKeyboardControl)
{
    MonoBehaviour* probe = Add("b0", 0);
    SetKeyboardControl(5);
    // useOn names the event type the probe uses up. Both presses are sent the same way, so this
    // field alone decides whether the focus survives.
    SetInt(probe, "useOn", NativeGUIEvent::kMouseDown);
    Input(MouseEvent(NativeGUIEvent::kMouseDown, 1, 1));
    EXPECT_EQ(KeyboardControl(), 5) << "a used press keeps it";
    // -1 matches no event type, which switches the use off.
    SetInt(probe, "useOn", -1);
    Input(MouseEvent(NativeGUIEvent::kMouseDown, 1, 1));
    EXPECT_EQ(KeyboardControl(), 0);
}

TEST_F(GUIPass, LeavingThePassEndsQuietlyAndOtherExceptionsAreLoggedWithTheEventUnused)
{
    MonoBehaviour* probe = Add("b0", 0);
    SetInt(probe, "leaveOn", NativeGUIEvent::kMouseDown);
    // The first pass reports the missing default skin once and makes one of default styles.
    NativeGUIEvent first = MouseEvent(NativeGUIEvent::kLayout, 1, 1);
    probe->DoGUI(first, true, true, false, 0);
    // Created after the first pass, so that the skin report is not among the captured entries.
    LogCapture log;
    NativeGUIEvent press = MouseEvent(NativeGUIEvent::kMouseDown, 1, 1);
    EXPECT_TRUE(static_cast<MonoBehaviour*>(probe)->DoGUI(press, true, true, false, 0)) << "used, then left";
    EXPECT_TRUE(log.Entries().empty());

    SetInt(probe, "throwOn", NativeGUIEvent::kMouseDown);
    // Leaving is switched off, so the pass can end only through the exception.
    SetInt(probe, "leaveOn", -1);
    // The script is told to use the press as well as to throw, yet the result must be false and
    // the event's type unchanged.
    SetInt(probe, "useOn", NativeGUIEvent::kMouseDown);
    NativeGUIEvent again = MouseEvent(NativeGUIEvent::kMouseDown, 1, 1);
    EXPECT_FALSE(probe->DoGUI(again, true, true, false, 0));
    // Fatal, because entry 0 is read next.
    ASSERT_EQ(log.Entries().size(), 1U);
    EXPECT_THAT(log.Entries()[0].message, HasSubstr("thrown from OnGUI"));
    EXPECT_THAT(log.Entries()[0].file, HasSubstr("GUIProbes.cs")) << "placed by its stack";
    EXPECT_EQ(again.type, NativeGUIEvent::kMouseDown) << "the event is left unused";

    // The next pass starts over.
    SetInt(probe, "throwOn", -1);
    SetInt(probe, "useOn", -1);
    NativeGUIEvent layout = MouseEvent(NativeGUIEvent::kLayout, 1, 1);
    EXPECT_FALSE(probe->DoGUI(layout, true, true, false, 0));
    // Still the single entry from before: the failed pass leaves nothing behind that makes a later
    // one report.
    EXPECT_EQ(log.Entries().size(), 1U);
}

// The script's event class has to keep these fields at the native record's offsets, so moving one
// on either side needs the same move on the other. Offsets are compared, not sizes.
TEST_F(GUIPass, TheScriptEventLaysOutTheNativeRecordsFields)
{
    MonoClass* event = m_Manager->GetCommonClasses().guiEvent;
    ASSERT_NE(event, nullptr);
    struct Field
    {
        const char* name;
        size_t offset;
    };
    const Field fields[] = {
        { "m_Type", offsetof(NativeGUIEvent, type) },
        { "m_MousePosition", offsetof(NativeGUIEvent, mousePosition) },
        { "m_Delta", offsetof(NativeGUIEvent, delta) },
        { "m_Button", offsetof(NativeGUIEvent, button) },
        { "m_Modifiers", offsetof(NativeGUIEvent, modifiers) },
        { "m_Pressure", offsetof(NativeGUIEvent, pressure) },
        { "m_ClickCount", offsetof(NativeGUIEvent, clickCount) },
        { "m_Character", offsetof(NativeGUIEvent, character) },
        { "m_KeyCode", offsetof(NativeGUIEvent, keyCode) },
        { "m_CommandName", offsetof(NativeGUIEvent, commandName) },
    };
    for (const Field& f : fields)
    {
        MonoClassField* field = mono_class_get_field_from_name(event, f.name);
        ASSERT_NE(field, nullptr) << f.name;
        // Mono counts a field's offset from the start of the object, header included, while
        // offsetof counts from the record. With a 16-byte header, managed offset 16 matches native
        // offset 0.
        EXPECT_EQ(mono_field_get_offset(field) - sizeof(MonoObject), f.offset) << f.name;
    }
}

TEST_F(GUIPass, CopyingBackNeverAdoptsAScriptSideCommandName)
{
    MonoBehaviour* probe = Add("b0", 0);
    // Arms the probe before the pass; the script then sets a command name, which must not show up
    // in the native event afterwards.
    InvokeTestStatic("GUIPassProbes", "PlantCommandNameOnNextPass", nullptr);
    NativeGUIEvent event = MouseEvent(NativeGUIEvent::kMouseUp, 1, 1);
    probe->DoGUI(event, true, true, false, 0);
    EXPECT_EQ(event.commandName, nullptr);
}

TEST_F(GUIPass, AScriptKeepingADestroyedBehavioursListNoLongerReachesItsRecord)
{
    MonoBehaviour* probe = Add("b0", 0);
    // A strong handle keeps the list alive after its behaviour is gone. It does not pin the
    // object, so the target is fetched anew for each read.
    const uint32_t kept = mono_gchandle_new(probe->GetScriptGUIIDList(), false);
    EXPECT_NE(FirstFieldOf<void*>(mono_gchandle_get_target(kept)), nullptr);
    RemoveBehaviours();
    // Destroying the behaviour has to clear the native pointer in the list's first field, or the
    // surviving list would still point at the dead record.
    EXPECT_EQ(FirstFieldOf<void*>(mono_gchandle_get_target(kept)), nullptr) << "its control-ID calls raise instead";
    // The handle holds its object until freed, so it is released by hand.
    mono_gchandle_free(kept);
}
