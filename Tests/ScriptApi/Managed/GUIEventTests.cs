using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUIEventTests
    {
        struct KeyCase
        {
            public string key;
            public EventModifiers modifiers;
            public KeyCode keyCode;
            public char character;

            public KeyCase(string key, EventModifiers modifiers, KeyCode keyCode, char character)
            {
                this.key = key;
                this.modifiers = modifiers;
                this.keyCode = keyCode;
                this.character = character;
            }
        }

        public static void KeyEventsFromStrings()
        {
            KeyCase[] cases = {
                new KeyCase("^#a", EventModifiers.Control | EventModifiers.Shift, KeyCode.A, '\0'),
                new KeyCase("a", EventModifiers.None, KeyCode.A, 'a'),
                new KeyCase("A", EventModifiers.None, KeyCode.A, 'a'),
                new KeyCase("#", EventModifiers.Shift, KeyCode.None, '\0'),
                new KeyCase("$a", EventModifiers.None, KeyCode.None, '\0'),
                new KeyCase("up", EventModifiers.FunctionKey, KeyCode.Up, '\0'),
                new KeyCase("%left", EventModifiers.Command | EventModifiers.FunctionKey, KeyCode.Left, '\0'),
                new KeyCase("space", EventModifiers.None, KeyCode.Space, ' '),
                new KeyCase("return", EventModifiers.None, KeyCode.Return, '\n'),
                new KeyCase("F15", EventModifiers.FunctionKey, KeyCode.F15, '\0'),
                new KeyCase("[enter]", EventModifiers.None, KeyCode.KeypadEnter, '\n'),
                new KeyCase("CapsLock", EventModifiers.None, KeyCode.CapsLock, '\0'),
                new KeyCase("12", EventModifiers.None, KeyCode.None, '\0'),
            };
            foreach (KeyCase c in cases)
            {
                Event evt = Event.KeyEventFromString(c.key);
                Expect.Equal(EventType.KeyDown, evt.type, c.key + " type");
                Expect.Equal(c.modifiers, evt.modifiers, c.key + " modifiers");
                Expect.Equal(c.keyCode, evt.keyCode, c.key + " key code");
                Expect.Equal(c.character, evt.character, c.key + " character");
            }
            Expect.Equal(EventType.KeyDown, Event.KeyEventFromString("").type, "an empty key");
            Expect.Equal(KeyCode.None, Event.KeyEventFromString(null).keyCode, "no key");
        }

        public static void UnknownKeyNamesAreLoggedNotThrown()
        {
            string logged = null;
            Application.RegisterLogCallback((condition, stackTrace, type) => { if (type == LogType.Error) logged = condition; });
            try
            {
                Event.KeyEventFromString("$a");
                Expect.True(logged != null && logged.Contains("$a"), "the unknown name is logged: " + logged);
                logged = null;
                Event.KeyEventFromString("#");
                Expect.True(logged != null, "an empty rest after the prefixes is no name either");
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
        }

        public static void ControlsSeeTheTypeThroughEnablingClipAndCaptures()
        {
            Event evt = GUIPassDriver.NewEvent(EventType.MouseDown, 5, 5);
            Event repaint = GUIPassDriver.NewEvent(EventType.Repaint, 5, 5);
            Event.activeEvent = evt;
            try
            {
                GUI.controlsEnabled = false;
                Expect.Equal(EventType.Ignore, evt.effectiveType, "a press with controls disabled");
                Event.activeEvent = repaint;
                Expect.Equal(EventType.Repaint, repaint.effectiveType, "a repaint with controls disabled");
                Expect.Equal(EventType.MouseDown, evt.effectiveType, "an event no longer active reads its raw type");
                GUI.controlsEnabled = true;

                // The pointer at (5, 5) lies outside a clip pushed at (10, 20).
                Event drag = GUIPassDriver.NewEvent(EventType.MouseDrag, 5, 5);
                Event.activeEvent = drag;
                GUIClip.Begin(drag, (int)drag.type);
                GUIClip.Push(drag, (int)drag.type, new Rect(10, 20, 200, 100), Vector2.zero, Vector2.zero, false);
                Expect.Equal(false, GUIClip.enabled, "the pointer is outside the clip");
                Expect.Equal(new Vector2(-5, -15), drag.mousePosition, "the event is in the clip's coordinates");
                Expect.Equal(EventType.MouseDrag, drag.TypeForControl(7), "with no hot control every control sees the drag");
                GUIUtility.HotControl = 5;
                Expect.Equal(EventType.MouseDrag, drag.TypeForControl(5), "the hot control still sees a drag outside the clip");
                Expect.Equal(EventType.Ignore, drag.TypeForControl(6), "another control does not");
                Event key = Event.KeyEventFromString("a");
                Event.activeEvent = key;
                GUIUtility.KeyboardControl = 6;
                Expect.Equal(EventType.KeyDown, key.TypeForControl(6), "the keyboard control sees keys outside the clip");
                Expect.Equal(EventType.Ignore, key.TypeForControl(7), "others do not");
                GUIClip.Pop(drag, (int)drag.type);
                GUIClip.End((int)drag.type);
            }
            finally
            {
                GUIUtility.HotControl = 0;
                GUIUtility.KeyboardControl = 0;
                GUI.controlsEnabled = true;
                Event.activeEvent = null;
            }
        }

        public static void EqualityAndHash()
        {
            Event a = Event.KeyEventFromString("^x");
            Event b = Event.KeyEventFromString("^x");
            Expect.True(a.Equals(b) && a.GetHashCode() == b.GetHashCode(), "equal key events hash alike");
            Expect.True(!a.Equals(Event.KeyEventFromString("x")), "modifiers differ");
            Event mouse = GUIPassDriver.NewEvent(EventType.MouseDown, 0, 0);
            mouse.modifiers = EventModifiers.Control;
            Expect.True(!mouse.Equals(a) && !a.Equals(mouse), "a mouse and a key event with the same fields differ");
            Expect.True(!mouse.Equals(GUIPassDriver.NewEvent(EventType.MouseDown, 0, 0)), "mouse modifiers differ");
            Expect.True(!a.Equals(null) && a.Equals(a), "none and itself");
            Expect.Equal((int)KeyCode.X * 37 | 2, a.GetHashCode(), "key hash");
            Expect.Equal(37 | 0, GUIPassDriver.NewEvent(EventType.Repaint, 1, 2).GetHashCode(), "other events hash 37");
            Expect.True(Event.KeyEventFromString("{").ToString().Contains("{"), "a brace shows as itself");
        }
    }
}
