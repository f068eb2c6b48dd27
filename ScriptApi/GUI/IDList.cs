using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // A control that got its ID under a name.
    internal sealed class NamedGUIControl
    {
        public int windowID;
        public int controlID;
        public int scriptInstanceID;
    }

    // Fronts one native control-ID list: a behaviour's or the in-game windows'. The engine
    // makes these and sets the native list; it is cleared when the behaviour is destroyed.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class IDList
    {
        internal IntPtr m_Ptr;
        private List<int> m_FocusableControls = new List<int>();

        // Shared by all lists: the key is the control ID alone.
        private static readonly Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();
        private static readonly Dictionary<string, NamedGUIControl> s_NamedControls = new Dictionary<string, NamedGUIControl>();
        internal static string pendingControlName;

        internal List<int> focusableControls { get { return m_FocusableControls; } }

        public int AllocateControlID(int hint, FocusKind focus)
        {
            return AllocateControlID(hint, focus, GUIUtility.noPosition);
        }

        public int AllocateControlID(int hint, FocusKind focus, Rect position)
        {
            Event evt = Event.activeEvent;
            if (evt.type == EventType.Used)
                return -1;
            int id = CalculateNextFromHintList(m_Ptr, hint);
            if (pendingControlName != null)
            {
                NamedGUIControl named = new NamedGUIControl();
                named.windowID = GUI.CurrentWindowID;
                named.controlID = id;
                named.scriptInstanceID = GUIUtility.CurrentScriptInstanceID;
                s_NamedControls[pendingControlName] = named;
                pendingControlName = null;
            }
            if (evt.type != EventType.KeyDown || !GUI.controlsEnabled)
                return id;
            if (GUIUtility.IsTabFocusable(focus))
                m_FocusableControls.Add(id);
            GUIUtility.NoteFocusableControl(id, focus, position);
            return id;
        }

        // A layout pass rebuilds the focusable list that the key-down passes read.
        public void ResetForPass(bool clearFocusList)
        {
            if (m_FocusableControls == null)
            {
                Debug.LogError("The control-ID list has no focusable control list");
                m_FocusableControls = new List<int>();
            }
            ResetIdx(m_Ptr);
            if (clearFocusList)
                m_FocusableControls.Clear();
        }

        public void SkipToControlID(int id)
        {
            Internal_SkipToControlID(m_Ptr, id);
        }

        // Of exactly the type, made and stored when missing.
        public static object FetchStateObject(Type type, int controlID)
        {
            object existing;
            if (s_StateObjects.TryGetValue(controlID, out existing) && existing.GetType() == type)
                return existing;
            object made = Activator.CreateInstance(type);
            s_StateObjects[controlID] = made;
            return made;
        }

        // Of the type or one derived from it, else null.
        public static object PeekStateObject(Type type, int controlID)
        {
            object existing;
            if (s_StateObjects.TryGetValue(controlID, out existing) && type.IsInstanceOfType(existing))
                return existing;
            return null;
        }

        internal static NamedGUIControl FindNamedControl(string name)
        {
            NamedGUIControl named;
            return s_NamedControls.TryGetValue(name, out named) ? named : null;
        }

        internal static string NameOfControl(int controlID)
        {
            foreach (KeyValuePair<string, NamedGUIControl> entry in s_NamedControls)
            {
                if (entry.Value.controlID == controlID)
                    return entry.Key;
            }
            return string.Empty;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int CalculateNextFromHintList(IntPtr list, int hint);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SkipToControlID(IntPtr list, int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ResetIdx(IntPtr list);
    }
}
