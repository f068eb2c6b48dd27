using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // One GUI event. The fields lie inline in the native event record's order: the engine
    // copies the record in before a GUI call and back after it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal int m_Type;
        internal Vector2 m_MousePosition;
        internal Vector2 m_Delta;
        internal int m_Button;
        internal int m_Modifiers;
        internal float m_Pressure;
        internal int m_ClickCount;
        internal ushort m_Character;
        internal ushort m_KeyCode;
        // The native record's own text; never read or written here.
        internal IntPtr m_CommandName;

        private struct KeyName
        {
            public KeyCode keyCode;
            public char character;
            // +1 adds the function-key bit, -1 clears it.
            public int functionKey;

            public KeyName(KeyCode keyCode, char character, int functionKey)
            {
                this.keyCode = keyCode;
                this.character = character;
                this.functionKey = functionKey;
            }
        }

        private static Event s_ActiveEvent;
        private static Dictionary<string, int> s_KeyNameTable;
        private static readonly string[] s_KeyNames = BuildKeyNames();
        private static readonly KeyName[] s_KeyNameEntries = BuildKeyNameEntries();

        public static Event activeEvent
        {
            get { return s_ActiveEvent; }
            set { s_ActiveEvent = value; }
        }

        public EventType type
        {
            get { return (EventType)m_Type; }
            set { m_Type = (int)value; }
        }

        public Vector2 mousePosition { get { return m_MousePosition; } }
        public Vector2 delta { get { return m_Delta; } }
        public int button { get { return m_Button; } }
        public int clickCount { get { return m_ClickCount; } }

        public EventModifiers modifiers
        {
            get { return (EventModifiers)m_Modifiers; }
            set { m_Modifiers = (int)value; }
        }

        public char character
        {
            get { return (char)m_Character; }
            set { m_Character = value; }
        }

        public KeyCode keyCode
        {
            get { return (KeyCode)(short)m_KeyCode; }
            set { m_KeyCode = (ushort)value; }
        }

        public bool shiftHeld { get { return (m_Modifiers & (int)EventModifiers.Shift) != 0; } }

        public void Consume()
        {
            m_Type = (int)EventType.Used;
        }

        // The type as a control without an ID sees it.
        public EventType effectiveType
        {
            get
            {
                if (this != s_ActiveEvent)
                    return type;
                if (!GUI.controlsEnabled)
                {
                    EventType raw = type;
                    return raw == EventType.Repaint || raw == EventType.Layout || raw == EventType.Used ? raw : EventType.Ignore;
                }
                if (GUIClip.enabled)
                    return type;
                switch (type)
                {
                    case EventType.MouseDown:
                    case EventType.MouseUp:
                    case EventType.DragHover:
                    case EventType.DragDrop:
                        return EventType.Ignore;
                    default:
                        return type;
                }
            }
        }

        // While a control holds the pointer, mouse events outside the clip still reach it,
        // and key events reach the control with the keyboard.
        public EventType TypeForControl(int controlID)
        {
            if (GUIUtility.HotControl == 0)
                return effectiveType;
            EventType raw = type;
            if (m_Type >= (int)EventType.Repaint)
                return raw;
            if (!GUI.controlsEnabled)
                return EventType.Ignore;
            if (GUIClip.enabled || GUIUtility.HotControl == controlID)
                return raw;
            if (m_Type >= (int)EventType.KeyDown && GUIUtility.KeyboardControl == controlID)
                return raw;
            return EventType.Ignore;
        }

        public bool isKeyEvent
        {
            get
            {
                EventType t = effectiveType;
                return t == EventType.KeyDown || t == EventType.KeyUp;
            }
        }

        public bool isMouseEvent
        {
            get
            {
                EventType t = effectiveType;
                return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove || t == EventType.MouseDrag;
            }
        }

        // A key-down event from a key string: modifier prefixes ('#' Shift, '^' Control,
        // '&' Alt, '%' Command), then a key name or a single character.
        public static Event KeyEventFromString(string key)
        {
            Event evt = new Event();
            evt.m_Type = (int)EventType.KeyDown;
            if (string.IsNullOrEmpty(key))
                return evt;
            int start = 0;
            for (; start < key.Length; ++start)
            {
                int modifier = ModifierOfPrefix(key[start]);
                if (modifier == 0)
                    break;
                evt.m_Modifiers |= modifier;
            }
            string rest = key.Substring(start).ToLower();

            if (s_KeyNameTable == null)
            {
                s_KeyNameTable = new Dictionary<string, int>(s_KeyNames.Length);
                for (int i = 0; i < s_KeyNames.Length; ++i)
                    s_KeyNameTable[s_KeyNames[i]] = i;
            }
            int index;
            if (s_KeyNameTable.TryGetValue(rest, out index))
            {
                KeyName entry = s_KeyNameEntries[index];
                evt.m_KeyCode = (ushort)entry.keyCode;
                if (entry.character != '\0')
                    evt.m_Character = entry.character;
                if (entry.functionKey > 0)
                    evt.m_Modifiers |= (int)EventModifiers.FunctionKey;
                else if (entry.functionKey < 0)
                    evt.m_Modifiers &= ~(int)EventModifiers.FunctionKey;
                return evt;
            }
            if (rest.Length == 1)
            {
                evt.m_Character = rest[0];
                evt.m_KeyCode = rest[0];
                if (evt.m_Modifiers != 0)
                    evt.m_Character = 0;
                return evt;
            }
            evt.m_KeyCode = (ushort)KeyCodeNamed(rest);
            return evt;
        }

        private static int ModifierOfPrefix(char c)
        {
            switch (c)
            {
                case '#': return (int)EventModifiers.Shift;
                case '^': return (int)EventModifiers.Control;
                case '&': return (int)EventModifiers.Alt;
                case '%': return (int)EventModifiers.Command;
                default: return 0;
            }
        }

        // By name, ignoring case; numbers are no names.
        private static KeyCode KeyCodeNamed(string name)
        {
            foreach (string candidate in Enum.GetNames(typeof(KeyCode)))
            {
                if (string.Equals(candidate, name, StringComparison.OrdinalIgnoreCase))
                    return (KeyCode)Enum.Parse(typeof(KeyCode), candidate);
            }
            Debug.LogError("Unable to find a key code named '" + name + "'");
            return KeyCode.None;
        }

        private static string[] BuildKeyNames()
        {
            string[] names = new string[49];
            for (int digit = 0; digit < 10; ++digit)
                names[digit] = "[" + digit + "]";
            string[] rest = {
                "[.]", "[/]", "[-]", "[+]", "[=]", "[equals]", "[enter]",
                "up", "down", "left", "right", "insert", "home", "end", "pgdown", "page up", "pgup", "page down",
                "backspace", "delete", "tab"
            };
            rest.CopyTo(names, 10);
            for (int f = 1; f <= 15; ++f)
                names[30 + f] = "f" + f;
            names[46] = "escape";
            names[47] = "return";
            names[48] = "space";
            return names;
        }

        private static KeyName[] BuildKeyNameEntries()
        {
            KeyName[] entries = new KeyName[49];
            for (int digit = 0; digit < 10; ++digit)
                entries[digit] = new KeyName(KeyCode.Keypad0 + digit, (char)('0' + digit), 0);
            entries[10] = new KeyName(KeyCode.KeypadPeriod, '.', 0);
            entries[11] = new KeyName(KeyCode.KeypadDivide, '/', 0);
            entries[12] = new KeyName(KeyCode.KeypadMinus, '-', 0);
            entries[13] = new KeyName(KeyCode.KeypadPlus, '+', 0);
            entries[14] = new KeyName(KeyCode.KeypadEquals, '=', 0);
            entries[15] = new KeyName(KeyCode.KeypadEquals, '=', 0);
            entries[16] = new KeyName(KeyCode.KeypadEnter, '\n', 0);
            KeyCode[] functionKeys = {
                KeyCode.Up, KeyCode.Down, KeyCode.Left, KeyCode.Right, KeyCode.Insert, KeyCode.Home, KeyCode.End,
                KeyCode.PageDown, KeyCode.PageUp, KeyCode.PageUp, KeyCode.PageDown, KeyCode.Backspace, KeyCode.Delete
            };
            for (int i = 0; i < functionKeys.Length; ++i)
                entries[17 + i] = new KeyName(functionKeys[i], '\0', 1);
            entries[30] = new KeyName(KeyCode.Tab, '\0', 0);
            for (int f = 0; f < 15; ++f)
                entries[31 + f] = new KeyName(KeyCode.F1 + f, '\0', 1);
            entries[46] = new KeyName(KeyCode.Escape, '\0', 0);
            entries[47] = new KeyName(KeyCode.Return, '\n', -1);
            entries[48] = new KeyName(KeyCode.Space, ' ', -1);
            return entries;
        }

        public override bool Equals(object other)
        {
            if (other == null)
                return false;
            if (ReferenceEquals(this, other))
                return true;
            if (other.GetType() != typeof(Event))
                return false;
            Event e = (Event)other;
            if (effectiveType != e.effectiveType || m_Modifiers != e.m_Modifiers)
                return false;
            if (isKeyEvent)
                return m_KeyCode == e.m_KeyCode;
            if (isMouseEvent)
                return m_MousePosition == e.m_MousePosition;
            return false;
        }

        public override int GetHashCode()
        {
            int hash = 1;
            if (isKeyEvent)
                hash = m_KeyCode;
            if (isMouseEvent)
                hash = m_MousePosition.GetHashCode();
            return unchecked(hash * 37) | m_Modifiers;
        }

        // Concatenated, never formatted: a brace in the character shows as itself.
        public override string ToString()
        {
            if (isKeyEvent)
            {
                if (m_Character == 0)
                    return "Event:" + type + "   Modifiers: " + modifiers + "   Key code: " + keyCode;
                return "Event:" + type + "   Character: " + character + "   Modifiers: " + modifiers + "   Key code: " + keyCode;
            }
            if (isMouseEvent)
                return "Event: " + type + "   Position: " + m_MousePosition + " Modifiers: " + modifiers;
            return type.ToString();
        }
    }
}
