/*
 * Drives a script's immediate-mode controls with hand-made events and checks what they answer.
 * Send runs a layout pass and then the event directly on the probe behaviour; the tests read the
 * outcome from the event's final type, from the managed StepLog, and from the hot control, which
 * is non-zero while a control holds the mouse. Options reach the script through static fields of
 * GUIControlProbe, which have to be set before the pass that should see them.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Tests/Runtime/GUI/Drawing/GUIDrawingDevice.h"

#include <gtest/gtest.h>

namespace
{
    // Reading the log also empties it, so each call returns just what was noted since the previous
    // one.
    std::string TakeLog() { return InvokeTestStaticString("StepLog", "TakeLog", nullptr); }

    void SetStaticBool(const char* field, bool value)
    {
        MonoClass* klass = TestScriptClass("GUIControlProbe");
        // Mono reads the new value through a pointer, so the C++ bool is first stored as a
        // MonoBoolean, the type a managed bool field holds.
        MonoBoolean managed = value;
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &managed);
    }

    void SetStaticInt(const char* field, int value)
    {
        MonoClass* klass = TestScriptClass("GUIControlProbe");
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &value);
    }

    int64_t AllocatedBytes()
    {
        // The value-type result comes back boxed; unboxing gives a pointer into that object, which
        // is read at once and not kept.
        return *static_cast<int64_t*>(mono_object_unbox(InvokeTestStatic("GUIControlProbe", "AllocatedBytes", nullptr)));
    }

    int HotControl()
    {
        return *static_cast<int*>(mono_object_unbox(InvokeTestStatic("GUIControlProbe", "HotControl", nullptr)));
    }
}

// A script's OnGUI with a label, buttons and a toggle, handed events one by one as the GUI
// manager hands them: presses and releases at points inside or outside the controls.
class GUIControls : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        SetGfxDevice(&m_Device);
        InitShaderRuntime();
        CreateGUIManager();
        Corvid::GameObject* gameObject = NewTestGameObject("GUIControlProbe");
        // IDs are stored instead of pointers, and TearDown looks the objects up again through the
        // registry.
        m_GameObject = gameObject->GetInstanceID();
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, "GUIControlProbe");
        m_Script = script->GetInstanceID();
        m_Probe = ScriptFixture::AddScript(*gameObject, *script);
        // These settings are static, not part of the new component, so they get known values
        // before the first pass.
        SetStaticBool("controlsEnabled", true);
        SetStaticBool("toggle", false);
        SetStaticInt("rows", 0);
        // A first repaint runs here and its log is thrown away, so every test starts with an empty
        // log.
        Send(NativeGUIEvent::kRepaint, 0, 0);
        TakeLog();
    }

    // The probe is destroyed while the GUI manager and the device still exist, and the device is
    // unset last.
    void TearDown() override
    {
        DestroyTestGameObject(static_cast<Corvid::GameObject*>(LookupInstanceMap(m_GameObject)));
        DestroyObjectNow(LookupInstanceMap(m_Script));
        TextMeshGenerator2::Flush();
        DeleteGUIManager();
        // The draw state is global and the disabled-controls test leaves enabled false in it; the
        // reset keeps that from the next test.
        GetGUIDrawState() = GUIDrawState();
        SetGfxDevice(nullptr);
    }

    // The layout pass, then the event; the event's type afterwards (12 when used).
    int Send(int type, float x, float y)
    {
        NativeGUIEvent layout;
        layout.type = NativeGUIEvent::kLayout;
        layout.mousePosition = Vector2f(x, y);
        m_Probe->DoGUI(layout, false, false, false, 0);
        // A second record, so whatever the layout pass does to its event cannot change the type
        // returned for this one.
        NativeGUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        m_Probe->DoGUI(event, false, false, false, 0);
        return event.type;
    }

    TestManagerPtr m_Manager;
    std::vector<std::string> m_Trace;
    // Built from m_Trace, which must stay declared above it because members are initialised in
    // declaration order.
    GUIDrawingDevice m_Device{m_Trace};
    MonoBehaviour* m_Probe = nullptr;
    InstanceID m_GameObject = kInstanceIDNone;
    InstanceID m_Script = kInstanceIDNone;
};

TEST_F(GUIControls, APushButtonFiresOnceOnAReleaseInsideAPressThatStartedInside)
{
    // (50, 70) lies on the push button and (300, 300) outside it. The press captures the mouse, so
    // the later drag is used even out there.
    EXPECT_EQ(Send(NativeGUIEvent::kMouseDown, 50, 70), NativeGUIEvent::kUsed);
    EXPECT_NE(HotControl(), 0);
    EXPECT_EQ(Send(NativeGUIEvent::kMouseDrag, 300, 300), NativeGUIEvent::kUsed) << "the captured drag is used";
    EXPECT_EQ(Send(NativeGUIEvent::kMouseUp, 50, 70), NativeGUIEvent::kUsed);
    EXPECT_EQ(TakeLog(), "pushed");
    EXPECT_EQ(HotControl(), 0);

    // Dragged out and released outside: nothing, and the capture ends.
    Send(NativeGUIEvent::kMouseDown, 50, 70);
    // The release is still used although it lands outside, because the button holds the capture;
    // it just logs no push.
    EXPECT_EQ(Send(NativeGUIEvent::kMouseUp, 300, 300), NativeGUIEvent::kUsed);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(HotControl(), 0);

    // A release without a press on the button is not the button's.
    EXPECT_EQ(Send(NativeGUIEvent::kMouseUp, 50, 70), NativeGUIEvent::kMouseUp);
    EXPECT_EQ(TakeLog(), "");
}

// A frame's passes cost the same managed bytes with 10 or 40 rows of labels and buttons.
TEST_F(GUIControls, LabelsAndButtonsAllocateNothingManagedPerControl)
{
    // The first repaint and press after a change of row count are left out of the measurement, so
    // one-time allocations do not count. The second, identical pair is measured, which makes four
    // DoGUI calls with their layout passes.
    const auto framesBytes = [this](int rows) {
        SetStaticInt("rows", rows);
        Send(NativeGUIEvent::kRepaint, 0, 0);
        Send(NativeGUIEvent::kMouseDown, 0, 0);
        const int64_t before = AllocatedBytes();
        Send(NativeGUIEvent::kRepaint, 0, 0);
        Send(NativeGUIEvent::kMouseDown, 0, 0);
        return AllocatedBytes() - before;
    };
    const int64_t few = framesBytes(10);
    // Equal totals are asked for, not zero, since a pass may have a fixed cost. If each row
    // allocated 24 bytes a pass, 30 more rows over four passes would add 2880 bytes.
    EXPECT_EQ(framesBytes(40), few);
    // Without this, a counter stuck at zero would satisfy the equality above.
    EXPECT_GT(few, 0) << "the counter counts";
}

TEST_F(GUIControls, DisabledControlsIgnoreInputButStillDraw)
{
    SetStaticBool("controlsEnabled", false);
    EXPECT_NE(Send(NativeGUIEvent::kMouseDown, 50, 70), NativeGUIEvent::kUsed);
    Send(NativeGUIEvent::kMouseUp, 50, 70);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(HotControl(), 0);
    EXPECT_EQ(Send(NativeGUIEvent::kRepaint, 0, 0), NativeGUIEvent::kRepaint);
    // Reads the global state as the repaint left it, so no other pass may come between the two.
    EXPECT_FALSE(GetGUIDrawState().enabled) << "the native draw dims what is drawn";
}

TEST_F(GUIControls, HoldButtonAnswersOnEveryRepaintWhileHeldInside)
{
    // (50, 170) lies on the hold button. The press and the layout passes note nothing; each
    // repaint inside notes one "held", hence two for two repaints.
    Send(NativeGUIEvent::kMouseDown, 50, 170);
    Send(NativeGUIEvent::kRepaint, 50, 170);
    Send(NativeGUIEvent::kRepaint, 50, 170);
    EXPECT_EQ(TakeLog(), "held held");
    Send(NativeGUIEvent::kRepaint, 300, 300);
    EXPECT_EQ(TakeLog(), "") << "outside while held: false, the capture stays";
    EXPECT_NE(HotControl(), 0);
    Send(NativeGUIEvent::kMouseUp, 50, 170);
    // Releasing inside answers true one last time.
    EXPECT_EQ(TakeLog(), "held");
}

TEST_F(GUIControls, AToggleFlipsOnAReleaseInside)
{
    Send(NativeGUIEvent::kMouseDown, 20, 110);
    Send(NativeGUIEvent::kMouseUp, 20, 110);
    // SetUp starts the toggle at false, so the first flip gives True.
    EXPECT_EQ(TakeLog(), "toggled True");
    Send(NativeGUIEvent::kMouseDown, 20, 110);
    Send(NativeGUIEvent::kMouseUp, 300, 300);
    EXPECT_EQ(TakeLog(), "") << "a press that ends outside keeps the value";
}

TEST_F(GUIControls, StylesSkinsAndSettings)
{
    LogCapture log;
    EXPECT_EQ(InvokeTestStaticString("GUIControlProbe", "StyleDefaults", nullptr), "0 1 True False RGBA(0.000, 0.000, 0.000, 1.000) True");
    EXPECT_EQ(InvokeTestStaticString("GUIControlProbe", "SkinLookups", nullptr), "True button True True RGBA(1.000, 0.000, 0.000, 1.000) True");
    // The log capture has to exist before SkinLookups runs, as the failed lookup is reported
    // during that call, and exactly once.
    EXPECT_EQ(log.Count("Unable to find style 'nothing'"), 1);
    EXPECT_EQ(InvokeTestStaticString("GUIControlProbe", "FlashSpeeds", nullptr), "2 0");
}
