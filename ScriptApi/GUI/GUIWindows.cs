using System.Collections.Generic;

namespace CorvidEngine
{
    // In-game windows: declared in every pass, remembered between passes in a depth order,
    // given the input events under the pointer or of the focused window, laid out and drawn
    // back to front when the owner pass that closes the windows ends.
    public static partial class GUI
    {
        // -1: no window has the focus.
        internal static int focusedWindowId = -1;
        internal static bool windowOrderChanged;
        private static GUIWindowList s_DefaultWindowList;
        private static readonly Rect s_AnywhereInWindow = new Rect(0, 0, 10000, 10000);

        // The window whose function runs, else -1.
        internal static int CurrentWindowID
        {
            get { return GUIWindowRecord.currentWindow != null ? GUIWindowRecord.currentWindow.id : -1; }
        }

        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, string text) { return DeclareWindowCore(id, rect, function, GUILabelContent.ForText(text), s_CurrentSkin.window, true); }
        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, Texture image) { return DeclareWindowCore(id, rect, function, GUILabelContent.ForImage(image), s_CurrentSkin.window, true); }
        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, GUILabelContent content) { return DeclareWindowCore(id, rect, function, content, s_CurrentSkin.window, true); }
        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, string text, GUIStyle style) { return DeclareWindowCore(id, rect, function, GUILabelContent.ForText(text), style, true); }
        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, Texture image, GUIStyle style) { return DeclareWindowCore(id, rect, function, GUILabelContent.ForImage(image), style, true); }
        public static Rect DeclareWindow(int id, Rect rect, GUIWindowFunction function, GUILabelContent content, GUIStyle style) { return DeclareWindowCore(id, rect, function, content, style, true); }

        // The rectangle the window has this pass: the caller's, unless the window system
        // moved the window since the last declaration.
        public static Rect DeclareWindowCore(int id, Rect rect, GUIWindowFunction function, GUILabelContent content, GUIStyle style, bool forceRect)
        {
            GUIUtility.RequireGUIPass();
            Dictionary<int, GUIWindowRecord> windows = GUIWindowList.currentList.windows;
            GUIWindowRecord window;
            if (!windows.TryGetValue(id, out window))
            {
                // A new window starts behind the others.
                window = new GUIWindowRecord(id, windows.Count);
                windows[id] = window;
                windowOrderChanged = true;
            }
            if (!window.moved)
                window.rect = rect;
            window.moved = false;
            window.style = style;
            window.title.text = content.text;
            window.title.image = content.image;
            window.title.tooltip = content.tooltip;
            window.function = function;
            window.usedThisLayout = true;
            window.enabled = s_ControlsEnabled;
            window.tint = s_Tint;
            window.backgroundTint = s_BackgroundTint;
            window.matrix = matrix;
            window.skin = s_CurrentSkin;
            window.contentTint = s_ContentTint;
            window.forceRect = forceRect;
            return window.rect;
        }

        public static void DragCurrentWindow()
        {
            DragCurrentWindow(s_AnywhereInWindow);
        }

        // dragArea is in window-local coordinates.
        public static void DragCurrentWindow(Rect dragArea)
        {
            GUIUtility.RequireGUIPass();
            GUIWindowRecord window = GUIWindowRecord.currentWindow;
            if (window == null)
            {
                Debug.LogError("Windows can only be dragged from inside their own window function.");
                return;
            }
            int id = GUIUtility.AllocateControlID(FocusKind.Passive);
            GUIWindowDragState drag = (GUIWindowDragState)GUIUtility.FetchStateObject(typeof(GUIWindowDragState), id);
            Event evt = Event.activeEvent;
            switch (evt.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (dragArea.Contains(evt.mousePosition) && GUIUtility.HotControl == 0)
                {
                    GUIUtility.HotControl = id;
                    evt.Consume();
                    Vector3 corner = window.matrix.MultiplyPoint(new Vector3(window.rect.x, window.rect.y, 0));
                    drag.grabOffset = GUIClip.GetAbsoluteMousePosition() - new Vector2(corner.x, corner.y);
                    drag.startRect = window.rect;
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.HotControl == id)
                {
                    GUIUtility.HotControl = 0;
                    evt.Consume();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.HotControl == id)
                {
                    Vector2 grabbed = GUIClip.GetAbsoluteMousePosition() - drag.grabOffset;
                    Vector3 p = window.matrix.inverse.MultiplyPoint(new Vector3(grabbed.x, grabbed.y, 0));
                    window.rect = new Rect(p.x, p.y, drag.startRect.width, drag.startRect.height);
                    window.moved = true;
                    evt.Consume();
                }
                break;
            }
        }

        // In front of every other window; the depths are renumbered at the next press.
        public static void RaiseWindow(int windowId)
        {
            GUIUtility.RequireGUIPass();
            GUIWindowRecord window = GUIWindowList.currentList.Find(windowId);
            if (window == null)
                return;
            int front = 0;
            foreach (GUIWindowRecord other in GUIWindowList.currentList.windows.Values)
                front = Mathf.Min(front, other.depth);
            window.depth = front - 1;
            windowOrderChanged = true;
        }

        public static void LowerWindow(int windowId)
        {
            GUIUtility.RequireGUIPass();
            GUIWindowRecord window = GUIWindowList.currentList.Find(windowId);
            if (window == null)
                return;
            int back = 0;
            foreach (GUIWindowRecord other in GUIWindowList.currentList.windows.Values)
                back = Mathf.Max(back, other.depth);
            window.depth = back + 1;
            windowOrderChanged = true;
        }

        // The window need not exist.
        public static void SetFocusedWindow(int windowId)
        {
            GUIUtility.RequireGUIPass();
            focusedWindowId = windowId;
        }

        public static void ClearFocusedWindow()
        {
            GUIUtility.RequireGUIPass();
            focusedWindowId = -1;
        }

        // Front-most first; windows of equal depth in no set order.
        public static List<GUIWindowRecord> GetWindowsInDepthOrder()
        {
            List<GUIWindowRecord> ordered = new List<GUIWindowRecord>(GUIWindowList.currentList.windows.Values);
            ordered.Sort(GUIWindowRecord.CompareDepth);
            return ordered;
        }

        // Each window is tested in its own matrix's space; the matrix is left as the last
        // tested window's.
        public static GUIWindowRecord FindWindowAtPointer()
        {
            Event evt = Event.activeEvent;
            foreach (GUIWindowRecord window in GetWindowsInDepthOrder())
            {
                matrix = window.matrix;
                if (window.rect.Contains(evt.mousePosition))
                    return window;
            }
            return null;
        }

        // The manager's windows step for one event, at the windows' place among the owners.
        internal static void BeginWindows(int skinMode, IDList idList, int ownerId)
        {
            GUILayoutSystem.Saved saved = GUILayoutSystem.SaveCurrent();
            GUIWindowList.currentList = WindowListOf(ownerId);
            Event evt = Event.activeEvent;
            if (GUIWindowList.currentList.windows.Count == 0)
            {
                // Nothing to aim at: a press still takes the focus from every window.
                if (evt.type == EventType.MouseDown)
                {
                    focusedWindowId = -1;
                    windowOrderChanged = false;
                }
                GUILayoutSystem.RestoreCurrent(saved);
                return;
            }
            Matrix4x4 savedMatrix = matrix;
            try
            {
                if (evt.type != EventType.Repaint)
                    RunTargetWindow(evt, idList);
            }
            finally
            {
                matrix = savedMatrix;
                GUILayoutSystem.RestoreCurrent(saved);
            }
        }

        private static void RunTargetWindow(Event evt, IDList idList)
        {
            bool layout = evt.type == EventType.Layout;
            GUIWindowRecord target = TargetWindow(evt);
            if (target == null)
                return;
            target.RestoreGUIState();
            IDList remembered = GUIUtility.currentIDList;
            GUIUtility.SelectIDListForScript(idList, target.id, true, layout, true);
            try
            {
                target.Run();
            }
            finally
            {
                GUIUtility.SelectIDListForScript(remembered, 0, false, layout, false);
            }
            GUIUtility.SetDidGUIWindowsEatLastEvent(true);
        }

        private static GUIWindowRecord TargetWindow(Event evt)
        {
            switch (evt.type)
            {
            case EventType.Layout:
                foreach (GUIWindowRecord window in GUIWindowList.currentList.windows.Values)
                    window.usedThisLayout = false;
                return null;
            case EventType.MouseDown:
                return PressedWindow(evt);
            case EventType.MouseUp:
            case EventType.MouseDrag:
                return GUIUtility.HotControl == 0 ? FindWindowAtPointer() : FocusedWindow();
            case EventType.DragHover:
            case EventType.DragDrop:
            case (EventType)15:
                return FindWindowAtPointer();
            default:
                return FocusedWindow();
            }
        }

        // A press makes the window under it front-most and focused; a press outside every
        // window takes the focus from all.
        private static GUIWindowRecord PressedWindow(Event evt)
        {
            focusedWindowId = -1;
            List<GUIWindowRecord> ordered = GetWindowsInDepthOrder();
            GUIWindowRecord hit = null;
            foreach (GUIWindowRecord window in ordered)
            {
                matrix = window.matrix;
                if (window.rect.Contains(evt.mousePosition))
                {
                    hit = window;
                    focusedWindowId = window.id;
                    window.depth = -1;
                    break;
                }
            }
            if (hit != null || windowOrderChanged)
            {
                ordered.Sort(GUIWindowRecord.CompareDepth);
                for (int i = 0; i < ordered.Count; ++i)
                    ordered[i].depth = i;
                windowOrderChanged = false;
            }
            return hit;
        }

        private static GUIWindowRecord FocusedWindow()
        {
            GUIWindowRecord window;
            return GUIWindowList.currentList.windows.TryGetValue(focusedWindowId, out window) ? window : null;
        }

        // Closes the windows at the end of the owner pass that handles them: lays them out
        // on a layout event, draws them back to front on a repaint.
        internal static void EndWindows(IDList idList)
        {
            GUILayoutSystem.Saved saved = GUILayoutSystem.SaveCurrent();
            ResetPassState();
            try
            {
                EventType type = Event.activeEvent.type;
                if (type == EventType.Layout)
                    LayOutWindows(idList);
                else if (type == EventType.Repaint)
                    RepaintWindows(idList);
            }
            finally
            {
                GUILayoutSystem.RestoreCurrent(saved);
            }
        }

        // A window not declared during this layout event is forgotten.
        private static void LayOutWindows(IDList idList)
        {
            if (GUIWindowList.currentList.windows.Count == 0)
            {
                GUIUtility.SelectIDListForScript(GUIUtility.currentIDList, 0, false, true, false);
                return;
            }
            Dictionary<int, GUIWindowRecord> declared = new Dictionary<int, GUIWindowRecord>();
            IDList remembered = GUIUtility.currentIDList;
            // A window function may declare windows itself.
            foreach (GUIWindowRecord window in new List<GUIWindowRecord>(GUIWindowList.currentList.windows.Values))
            {
                if (!window.usedThisLayout)
                    continue;
                GUILayoutParam[] size = window.forceRect
                    ? new GUILayoutParam[] { GUIAutoLayout.Width(window.rect.width), GUIAutoLayout.Height(window.rect.height) }
                    : null;
                GUILayoutSystem.BeginWindowPass(window.id, window.style, size);
                window.RestoreGUIState();
                GUIUtility.SelectIDListForScript(idList, window.id, true, true, true);
                window.Run();
                GUILayoutSystem.ComputeLayout();
                declared[window.id] = window;
            }
            GUIUtility.SelectIDListForScript(remembered, 0, false, true, false);
            GUIWindowList.currentList.windows = declared;
        }

        private static void RepaintWindows(IDList idList)
        {
            if (GUIWindowList.currentList.windows.Count == 0)
            {
                GUIUtility.SelectIDListForScript(GUIUtility.currentIDList, 0, false, false, false);
                return;
            }
            List<GUIWindowRecord> ordered = GetWindowsInDepthOrder();
            ordered.Reverse();
            IDList remembered = GUIUtility.currentIDList;
            Event evt = Event.activeEvent;
            foreach (GUIWindowRecord window in ordered)
            {
                window.RestoreGUIState();
                if (!ReferenceEquals(window.style, GUIStyle.EmptyStyle))
                {
                    bool inside = window.rect.Contains(evt.mousePosition);
                    window.style.Draw(window.rect, window.title, inside, false, focusedWindowId == window.id, false);
                    if (inside)
                        GUIUtility.MouseUsed = true;
                }
                GUIUtility.SelectIDListForScript(idList, window.id, true, false, true);
                window.Run();
            }
            GUIUtility.SelectIDListForScript(remembered, 0, false, false, false);
        }

        private static GUIWindowList WindowListOf(int ownerId)
        {
            if (ownerId == 0)
            {
                if (s_DefaultWindowList == null)
                    s_DefaultWindowList = new GUIWindowList();
                return s_DefaultWindowList;
            }
            if (GUIWindowList.ownerLists == null)
                GUIWindowList.ownerLists = new Dictionary<int, GUIWindowList>();
            GUIWindowList list;
            if (!GUIWindowList.ownerLists.TryGetValue(ownerId, out list))
            {
                list = new GUIWindowList();
                GUIWindowList.ownerLists[ownerId] = list;
            }
            return list;
        }
    }
}
