using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // How a control takes part in keyboard focus: buttons and passive controls never do.
    public enum FocusKind
    {
        Button = 0,
        Keyboard = 1,
        Passive = 2
    }

    // A state object that wants to know when its control gains or loses the keyboard.
    public interface KeyboardFocusListener
    {
        void OnFocus();
        void OnLostFocus();
    }

    // Thrown to leave a GUI pass early; the pass ends as if OnGUI had returned.
    public sealed class LeaveGUIPassException : Exception {}

    // The state of the GUI pass shared by all GUI code: the running script and its control
    // IDs, the pointer and keyboard captures, tab cycling and named controls.
    public static class GUIUtility
    {
        private enum TabSearchState
        {
            Idle = 0,
            SeekingCurrent = 1,
            FoundCurrent = 2,
            PastNext = 3
        }

        private static int s_HotControl;
        private static int s_KeyboardControl;
        private static int s_SkinMode;
        private static int s_ScriptInstanceID;
        private static IDList s_PassIDList;
        private static bool s_UseLayout;
        private static IDList s_CurrentIDList;
        private static bool s_InsidePass;
        private static TabSearchState s_TabSearchState;
        private static int s_TabFirst;
        private static int s_TabPrevious;
        private static int s_TabNext;
        private static int s_TabLast;
        private static readonly Dictionary<int, Rect> s_FocusRects = new Dictionary<int, Rect>();
        private static ScrollAreaState s_KeyboardScrollView;
        internal static readonly Rect noPosition = new Rect(0, 0, 1, 1);

        // Called by the engine around every behaviour's OnGUI.

        internal static void SetBeginGUIArguments(Event evt, int skinMode, int instanceID, bool useLayout, IDList idList)
        {
            Event.activeEvent = evt;
            s_SkinMode = skinMode;
            s_ScriptInstanceID = instanceID;
            s_UseLayout = useLayout;
            s_PassIDList = idList;
        }

        internal static void BeginGUI()
        {
            s_InsidePass = true;
            GUI.skin = null;
            GUI.ResetTooltipOfPass();
            GUI.ResetPassState();
            Event evt = Event.activeEvent;
            GUIClip.Begin(evt, evt.m_Type);
            bool layout = evt.type == EventType.Layout;
            SelectIDListForScript(s_PassIDList, s_ScriptInstanceID, false, layout, true);
            if (s_UseLayout)
                GUILayoutSystem.BeginOwnerPass(s_ScriptInstanceID);
            GUI.valueChanged = false;
        }

        internal static void EndGUI(bool endLayout, bool handleWindows, IDList idList)
        {
            try
            {
                s_CurrentIDList = idList;
                if (endLayout && Event.activeEvent.type == EventType.Layout)
                    GUILayoutSystem.FinishLayout();
                if (handleWindows)
                    GUI.EndWindows(GetInGameWindowsIDList());
                SelectIDListForScript(idList, s_ScriptInstanceID, false, false, true);
                GUIClip.End(Event.activeEvent.m_Type);
            }
            finally
            {
                LeavePass();
            }
        }

        // True when the pass was left on purpose; then it ends quietly.
        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is LeaveGUIPassException) && !(exception.InnerException is LeaveGUIPassException))
                return false;
            GUIClip.EndThroughException();
            LeavePass();
            return true;
        }

        private static void LeavePass()
        {
            Event.activeEvent = null;
            Internal_ExitGUI();
            s_InsidePass = false;
            s_CurrentIDList = null;
        }

        // The window system switches lists with this too.
        internal static void SelectIDListForScript(IDList list, int instanceID, bool forWindow, bool clearFocusList, bool reset)
        {
            s_CurrentIDList = list;
            GUILayoutSystem.SelectState(instanceID, forWindow);
            if (reset && list != null)
                list.ResetForPass(clearFocusList);
        }

        internal static IDList currentIDList { get { return s_CurrentIDList; } }

        // Control IDs.

        public static int AllocateControlID(FocusKind focus)
        {
            return s_CurrentIDList.AllocateControlID(0, focus, noPosition);
        }

        public static int AllocateControlID(int hint, FocusKind focus)
        {
            return s_CurrentIDList.AllocateControlID(hint, focus, noPosition);
        }

        public static int AllocateControlID(GUILabelContent content, FocusKind focus)
        {
            return s_CurrentIDList.AllocateControlID(content.GetTextHash(), focus, noPosition);
        }

        public static int AllocateControlID(FocusKind focus, Rect position)
        {
            return s_CurrentIDList.AllocateControlID(0, focus, position);
        }

        public static int AllocateControlID(int hint, FocusKind focus, Rect position)
        {
            return s_CurrentIDList.AllocateControlID(hint, focus, position);
        }

        public static int AllocateControlID(GUILabelContent content, FocusKind focus, Rect position)
        {
            return s_CurrentIDList.AllocateControlID(content.GetTextHash(), focus, position);
        }

        public static void SkipToControlID(int id)
        {
            s_CurrentIDList.SkipToControlID(id);
        }

        public static object FetchStateObject(Type type, int controlID)
        {
            return IDList.FetchStateObject(type, controlID);
        }

        public static object PeekStateObject(Type type, int controlID)
        {
            return IDList.PeekStateObject(type, controlID);
        }

        // Called by each control-ID request of a key-down pass.
        internal static void NoteFocusableControl(int id, FocusKind focus, Rect position)
        {
            if (IsTabFocusable(focus))
            {
                switch (s_TabSearchState)
                {
                    case TabSearchState.SeekingCurrent:
                        if (s_TabFirst == 0)
                            s_TabFirst = id;
                        if (id == s_KeyboardControl)
                            s_TabSearchState = TabSearchState.FoundCurrent;
                        else
                            s_TabPrevious = id;
                        break;
                    case TabSearchState.FoundCurrent:
                        s_TabNext = id;
                        s_TabSearchState = TabSearchState.PastNext;
                        break;
                }
                if (s_TabSearchState != TabSearchState.Idle)
                    s_TabLast = id;
            }
            if (position != noPosition)
            {
                if (id == s_KeyboardControl)
                    s_KeyboardScrollView = GUI.GetInnermostScrollView();
                s_FocusRects[id] = position;
            }
        }

        internal static bool IsTabFocusable(FocusKind focus)
        {
            return focus != FocusKind.Button && focus != FocusKind.Passive;
        }

        // Captures.

        public static int HotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        public static bool HasHotControl { get { return s_HotControl != 0; } }

        public static int KeyboardControl
        {
            get { return s_KeyboardControl; }
            set
            {
                KeyboardFocusListener old = PeekStateObject(typeof(KeyboardFocusListener), s_KeyboardControl) as KeyboardFocusListener;
                if (old != null)
                    old.OnLostFocus();
                s_KeyboardControl = value;
                SetKeyboardScriptInstanceID(s_ScriptInstanceID);
                KeyboardFocusListener gained = PeekStateObject(typeof(KeyboardFocusListener), value) as KeyboardFocusListener;
                if (gained != null)
                    gained.OnFocus();
            }
        }

        internal static int Internal_GetKeyboardControl()
        {
            return s_KeyboardControl;
        }

        // Without notifications: the engine clears the keyboard after an unused click.
        internal static void Internal_SetKeyboardControl(int id)
        {
            s_KeyboardControl = id;
        }

        // Tab cycling over the behaviours, driven by the engine around a tab key-down.

        internal static void BeginTabControlSearch()
        {
            s_TabFirst = s_TabPrevious = s_TabNext = s_TabLast = 0;
            s_TabSearchState = TabSearchState.SeekingCurrent;
        }

        internal static void EndTabControlSearch(int direction)
        {
            if (s_TabSearchState == TabSearchState.Idle)
            {
                Debug.LogError(string.Format("A tab control search ended (direction {0}) that never began", direction));
                return;
            }
            if (s_TabSearchState < TabSearchState.Idle || s_TabSearchState > TabSearchState.PastNext)
            {
                Debug.Log(string.Format("Unexpected tab control search state {0}", (int)s_TabSearchState));
                return;
            }
            if (direction == 1)
                s_KeyboardControl = s_TabSearchState == TabSearchState.PastNext ? s_TabNext : s_TabFirst;
            else if (direction == -1)
            {
                if (s_TabSearchState == TabSearchState.SeekingCurrent)
                    s_KeyboardControl = s_TabLast;
                else
                    s_KeyboardControl = s_TabPrevious != 0 ? s_TabPrevious : s_TabLast;
            }
        }

        // Within one script: the tab key moves to the next or previous focusable control.
        public static void HandleTabKeyInScript()
        {
            Event evt = Event.activeEvent;
            if (evt.type != EventType.KeyDown || evt.m_KeyCode != (ushort)KeyCode.Tab)
                return;
            if (s_CurrentIDList.focusableControls.IndexOf(s_KeyboardControl) >= 0)
                StepKeyboardFocus(s_KeyboardControl, !evt.shiftHeld, false);
        }

        public static void MoveKeyboardFocus(bool forward)
        {
            int old = s_KeyboardControl;
            StepKeyboardFocus(s_KeyboardControl, forward, true);
            Rect rect;
            if (s_KeyboardControl != old && s_KeyboardScrollView != null && s_FocusRects.TryGetValue(s_KeyboardControl, out rect))
                s_KeyboardScrollView.ScrollToRect(rect);
        }

        private static void StepKeyboardFocus(int current, bool forward, bool acrossScripts)
        {
            List<int> controls = s_CurrentIDList.focusableControls;
            int count = controls.Count;
            int index = -1;
            if (current != -1)
            {
                index = controls.IndexOf(current);
                if (index < 0)
                    index = count;
            }
            if (index == -1)
                index = forward ? -1 : count;
            int next = forward ? index + 1 : index - 1;
            if (next >= count)
            {
                if (acrossScripts)
                    SetKeyboardDirection(1);
                else if (count > 0)
                    KeyboardControl = controls[0];
            }
            else if (next < 0)
            {
                if (acrossScripts)
                    SetKeyboardDirection(-1);
                else if (count > 0)
                    KeyboardControl = controls[count - 1];
            }
            else
                KeyboardControl = controls[next];
        }

        public static void ClearFocusRects()
        {
            s_FocusRects.Clear();
            s_KeyboardScrollView = null;
        }

        // Named controls.

        public static void SetNameForNextControl(string name)
        {
            IDList.pendingControlName = name;
        }

        public static void FocusControlByName(string name)
        {
            NamedGUIControl named = IDList.FindNamedControl(name);
            if (named == null || named.controlID == s_KeyboardControl)
                return;
            KeyboardControl = named.controlID;
            GUI.SetFocusedWindow(named.windowID);
            SetKeyboardScriptInstanceID(named.scriptInstanceID);
        }

        public static string NameOfFocusedControl()
        {
            return s_KeyboardControl < 0 ? string.Empty : IDList.NameOfControl(s_KeyboardControl);
        }

        // Pass state.

        public static void LeaveGUIPass()
        {
            throw new LeaveGUIPassException();
        }

        public static void RequireGUIPass()
        {
            if (!s_InsidePass)
                throw new InvalidOperationException("GUI functions can only be called from inside OnGUI.");
        }

        public static int CurrentScriptInstanceID { get { return s_ScriptInstanceID; } }

        public static GUISkin DefaultSkin()
        {
            return LoadSkinForMode(s_SkinMode);
        }

        public static GUISkin LoadSkinForMode(int mode)
        {
            GUISkin skin = Internal_LoadSkin(mode, typeof(GUISkin)) as GUISkin;
            return skin != null || mode != 0 ? skin : GUISkin.FallbackSkin();
        }

        // Points between the current clip's coordinates and the screen's.

        public static Vector2 GUIPointToScreen(Vector2 point)
        {
            return GUIClip.Unclip(point);
        }

        public static Vector2 ScreenPointToGUI(Vector2 point)
        {
            return GUIClip.Clip(point);
        }

        public static void RotateGUIAboutPoint(float angle, Vector2 pivot)
        {
            Matrix4x4 old = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector3 p = GUIPointToScreen(pivot);
            GUI.matrix = Matrix4x4.TRS(p, Quaternion.Euler(0, 0, angle), Vector3.one) * Matrix4x4.TRS(-p, Quaternion.identity, Vector3.one) * old;
        }

        // Unlike the rotation, the pivot is converted with the old matrix still in force.
        public static void ScaleGUIAboutPoint(Vector2 scale, Vector2 pivot)
        {
            Matrix4x4 old = GUI.matrix;
            Vector3 p = GUIPointToScreen(pivot);
            GUI.matrix = Matrix4x4.TRS(p, Quaternion.identity, new Vector3(scale.x, scale.y, 1)) * Matrix4x4.TRS(-p, Quaternion.identity, Vector3.one) * old;
        }

        // Engine state.

        public static bool MouseUsed
        {
            get { return GetMouseUsed(); }
            set { SetMouseUsed(value); }
        }

        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetMouseUsed();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetMouseUsed(bool used);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDidGUIWindowsEatLastEvent(bool eaten);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetKeyboardScriptInstanceID(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CurrentScriptHasKeyboardFocus();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetKeyboardDirection();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetKeyboardDirection(int direction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetHasKeyboardControl(bool hasKeyboardControl);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateUndoName();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IDList GetInGameWindowsIDList();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_LoadSkin(int mode, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExitGUI();
    }
}
