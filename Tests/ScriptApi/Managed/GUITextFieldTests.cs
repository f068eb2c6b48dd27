using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    // Two scripts with a named field each; the first focuses the second's field by name
    // when asked.
    public class NamedFieldScript : MonoBehaviour
    {
        public static string focusRequest;
        public static string seenFocusName;
        public string fieldName;

        void OnGUI()
        {
            if (focusRequest != null && Event.activeEvent.type == EventType.Repaint)
            {
                GUI.FocusNamedControl(focusRequest);
                focusRequest = null;
            }
            GUI.NameNextControl(fieldName);
            GUI.EditField(new Rect(0, 0, 10, 10), fieldName);
            seenFocusName = GUI.FocusedControlName();
        }
    }

    public static class GUITextFieldTests
    {
        static readonly Rect s_First = new Rect(0, 0, 100, 20);
        static readonly Rect s_Second = new Rect(0, 30, 100, 20);

        static Event Press(Rect rect) { return GUIPassDriver.NewEvent(EventType.MouseDown, rect.x + 5, rect.y + 5); }
        static Event Repaint() { return GUIPassDriver.NewEvent(EventType.Repaint, 0, 0); }
        static Event Layout() { return GUIPassDriver.NewEvent(EventType.Layout, 0, 0); }

        // Every test starts with no field following a keyboard and no capture.
        static void Reset()
        {
            typeof(GUI).GetField("keyboardFieldControl", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, -1);
            GUIUtility.HotControl = 0;
        }

        static string Field(Event evt, Rect rect, string text, int maxLength)
        {
            string result = null;
            GUIPassDriver.Run(evt, () => { result = GUI.EditField(rect, text, maxLength); });
            return result;
        }

        public static void APressOutsideTheFieldDoesNothing()
        {
            Reset();
            string before = EngineProbe.FrontKeyboardRequest();
            Event press = GUIPassDriver.NewEvent(EventType.MouseDown, 300, 300);
            Expect.Equal("text", Field(press, s_First, "text", -1), "the text");
            Expect.Equal(EventType.MouseDown, press.type, "the event is not used");
            Expect.Equal(0, GUIUtility.HotControl, "no capture");
            Expect.Equal(before, EngineProbe.FrontKeyboardRequest(), "no keyboard");
        }

        public static void AFieldFollowsItsKeyboardWithinItsMaximumLength()
        {
            Reset();
            Expect.Equal("abc", Field(Layout(), s_First, "abcdef", 3), "cut on a layout event");
            Event press = Press(s_First);
            Expect.Equal("abc", Field(press, s_First, "abcdef", 3), "cut on the press");
            Expect.Equal(EventType.Used, press.type, "the press is used");
            Expect.True(GUIUtility.HotControl != 0, "and captures");
            Expect.Equal("abc|0|0", EngineProbe.FrontKeyboardRequest(), "a single-line keyboard with the cut text");
            EngineProbe.TypeOnKeyboard("uvwxyz", false);
            GUI.valueChanged = false;
            Expect.Equal("uvw", Field(Repaint(), s_First, "abc", 3), "the keyboard's text, cut too");
            Expect.Equal(false, GUI.valueChanged, "not done: no change reported");
        }

        public static void ACutThroughASurrogatePairDropsTheWholePair()
        {
            Reset();
            Expect.Equal("ab", Field(Layout(), s_First, "ab\U0001F600c", 3), "half an emoji does not stay");
            Expect.Equal("ab\U0001F600", Field(Layout(), s_First, "ab\U0001F600c", 4), "a whole one does");
            Field(Press(s_First), s_First, "ab", 2);
            EngineProbe.TypeOnKeyboard("x\U0001F600", false);
            Expect.Equal("x", Field(Repaint(), s_First, "ab", 2), "typed text is cut the same way");
        }

        public static void ASecondFieldTakesTheKeyboardFromTheFirst()
        {
            Reset();
            string first = "one";
            string second = "two";
            Action<Event> frame = evt => GUIPassDriver.Run(evt, () => {
                first = GUI.EditField(s_First, first);
                second = GUI.EditField(s_Second, second);
            });
            frame(Press(s_First));
            EngineProbe.TypeOnKeyboard("first typed", false);
            frame(Repaint());
            Expect.Equal("first typed", first, "the first field follows its keyboard");
            frame(Press(s_Second));
            EngineProbe.TypeOnKeyboard("second typed", false);
            frame(Repaint());
            Expect.Equal("first typed", first, "the first field keeps its last text");
            Expect.Equal("second typed", second, "the second follows the new keyboard");
        }

        public static void AMaskedFieldKeepsThePasswordUntilTheKeyboardIsDone()
        {
            Reset();
            string password = "abc";
            bool changed = false;
            Action<Event> frame = evt => GUIPassDriver.Run(evt, () => {
                password = GUI.MaskedField(s_First, password, '*');
                changed = GUI.valueChanged;
            });
            frame(Layout());
            Expect.Equal("abc", password, "a layout event gives the password back");
            frame(Press(s_First));
            Expect.Equal("abc|0|1", EngineProbe.FrontKeyboardRequest(), "the keyboard opens secure with the password itself");
            frame(Repaint());
            string shown = ((GUILabelContent)typeof(GUI).GetField("s_MaskedContent", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null)).text;
            Expect.Equal("***", shown, "three mask characters drawn");
            EngineProbe.TypeOnKeyboard("secret", false);
            frame(Repaint());
            Expect.Equal("abc", password, "still the caller's password while typing");
            Expect.Equal(false, changed, "and no change");
            EngineProbe.TypeOnKeyboard("secret", true);
            frame(Repaint());
            Expect.Equal("secret", password, "the typed password once done");
            Expect.Equal(true, changed, "reported as a change");
            frame(Repaint());
            Expect.Equal("secret", password, "the field lets the keyboard go");
        }

        public static void AreasOpenMultiLineKeyboardsAndFieldsSingleLine()
        {
            GUIStyle style = new GUIStyle();
            Func<Rect, string, string>[] areas = {
                (r, t) => GUI.EditArea(r, t), (r, t) => GUI.EditArea(r, t, 9),
                (r, t) => GUI.EditArea(r, t, style), (r, t) => GUI.EditArea(r, t, 9, style) };
            Func<Rect, string, string>[] fields = {
                (r, t) => GUI.EditField(r, t), (r, t) => GUI.EditField(r, t, 9),
                (r, t) => GUI.EditField(r, t, style), (r, t) => GUI.EditField(r, t, 9, style),
                (r, t) => GUI.EditFieldFromContent(r, new GUILabelContent(t), 9, style),
                (r, t) => GUI.MaskedField(r, t, '*'), (r, t) => GUI.MaskedField(r, t, '*', 9),
                (r, t) => GUI.MaskedField(r, t, '*', style), (r, t) => GUI.MaskedField(r, t, '*', 9, style) };
            for (int i = 0; i < areas.Length + fields.Length; ++i)
            {
                Reset();
                Func<Rect, string, string> control = i < areas.Length ? areas[i] : fields[i - areas.Length];
                GUIPassDriver.Run(Press(s_First), () => control(s_First, "t" + i));
                string request = EngineProbe.FrontKeyboardRequest();
                string expected = i < areas.Length ? "|1|" : "|0|";
                Expect.True(request.StartsWith("t" + i + "|") && request.Contains(expected), "overload " + i + " opened " + request);
            }
        }

        public static void ControlsAreFocusedByNameAcrossScripts()
        {
            GameObject holder = new GameObject("named fields");
            NamedFieldScript a = (NamedFieldScript)holder.AddComponent(typeof(NamedFieldScript));
            a.fieldName = "first field";
            NamedFieldScript b = (NamedFieldScript)holder.AddComponent(typeof(NamedFieldScript));
            b.fieldName = "second field";
            try
            {
                EngineClock.RunGUI();
                NamedFieldScript.focusRequest = "second field";
                EngineClock.RunGUI();
                EngineClock.RunGUI();
                Expect.Equal("second field", NamedFieldScript.seenFocusName, "the focused control's name");
                NamedFieldScript.focusRequest = "first field";
                EngineClock.RunGUI();
                EngineClock.RunGUI();
                Expect.Equal("first field", NamedFieldScript.seenFocusName, "and back by the other name");
                NamedFieldScript.focusRequest = "no such field";
                EngineClock.RunGUI();
                Expect.Equal("first field", NamedFieldScript.seenFocusName, "an unknown name changes nothing");
            }
            finally
            {
                CorvidEngine.Object.DestroyObject(holder);
                EngineClock.Step(10);
            }
        }
    }
}
