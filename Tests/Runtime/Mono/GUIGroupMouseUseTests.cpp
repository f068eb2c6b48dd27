/*
 * Checks when a GUI group marks the mouse as used. A press is queued on the GUI manager, processed
 * and followed by a repaint, after which GetMouseUsed is read; a release then goes the same way
 * and must clear the flag. One probe serves all cases and is switched between styled and empty
 * through a static field.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"

#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Tests/Runtime/GUI/Drawing/GUIDrawingDevice.h"

#include <gtest/gtest.h>

namespace
{
    // Takes effect from the probe's next pass, so it has to be called before the press is
    // processed.
    void SetStyled(bool styled)
    {
        MonoClass* klass = TestScriptClass("GUIGroupProbe");
        MonoBoolean managed = styled;
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, "styled"), &managed);
    }

    NativeGUIEvent MouseEvent(int type, float x, float y)
    {
        NativeGUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.clickCount = 1;
        return event;
    }
}

// A group behaviour on the GUI manager: the repaint after a press is where controls under
// the finger record that the scene should leave the press alone.
class GUIGroupMouseUse : public testing::Test
{
protected:
    // The object services and the screen manager are set up before the GUI manager, and all of
    // them before the probe is added.
    void SetUp() override
    {
        m_Manager = MakeLoadedTestManager();
        SetGfxDevice(&m_Device);
        InitShaderRuntime();
        InstallGameObjectUtilityServices();
        CreateScreenManager();
        CreateGUIManager();
        Corvid::GameObject* gameObject = NewTestGameObject("GUIGroupProbe");
        m_GameObject = gameObject->GetInstanceID();
        MonoScript* script = ScriptFixture::NewScript(*m_Manager, "GUIGroupProbe");
        m_Script = script->GetInstanceID();
        ScriptFixture::AddScript(*gameObject, *script);
    }

    // Runs in the opposite order to SetUp: the probe and its script go first, then the managers,
    // the services and the device. The global draw state is reset so that nothing carries over.
    void TearDown() override
    {
        DestroyTestGameObject(static_cast<Corvid::GameObject*>(LookupInstanceMap(m_GameObject)));
        DestroyObjectNow(LookupInstanceMap(m_Script));
        TextMeshGenerator2::Flush();
        DeleteGUIManager();
        DestroyScreenManager();
        SetGameObjectServices(nullptr);
        GetGUIDrawState() = GUIDrawState();
        SetGfxDevice(nullptr);
    }

    TestManagerPtr m_Manager;
    std::vector<std::string> m_Trace;
    GUIDrawingDevice m_Device{m_Trace};
    InstanceID m_GameObject = kInstanceIDNone;
    InstanceID m_Script = kInstanceIDNone;
};

// Both conditions are needed: a styled group sets the flag for a press at (50, 50) but not at
// (300, 300), and an empty one does not set it even at (50, 50).
TEST_F(GUIGroupMouseUse, AStyledGroupUnderAPressSetsTheFlagAnEmptyOneNever)
{
    const struct
    {
        bool styled;
        float x, y;
        bool used;
    } cases[] = {
        {true, 50, 50, true},
        {true, 300, 300, false},
        {false, 50, 50, false},
    };
    for (const auto& c : cases)
    {
        SetStyled(c.styled);
        GetGUIManager().QueueEvent(MouseEvent(NativeGUIEvent::kMouseDown, c.x, c.y));
        GetGUIManager().ProcessQueuedEvents();
        // The flag is read after this repaint, not straight after the press, because the repaint
        // is where it gets recorded.
        GetGUIManager().RepaintGUI();
        EXPECT_EQ(GetGUIManager().GetMouseUsed(), c.used) << (c.styled ? "styled" : "empty") << " at " << c.x;
        // The release also leaves no finger down for the next case, which reuses the same manager.
        GetGUIManager().QueueEvent(MouseEvent(NativeGUIEvent::kMouseUp, c.x, c.y));
        GetGUIManager().ProcessQueuedEvents();
        GetGUIManager().RepaintGUI();
        EXPECT_FALSE(GetGUIManager().GetMouseUsed()) << "no finger down: " << (c.styled ? "styled" : "empty");
    }
}
