using System.Collections.Generic;

namespace CorvidEngine
{
    // The in-game windows one owner declared (none until scripts can declare windows).
    internal sealed class GUIWindowList
    {
        internal static GUIWindowList currentList = new GUIWindowList();
        internal static Dictionary<int, GUIWindowList> ownerLists;
    }

    public static partial class GUI
    {
        // -1: no window has the focus.
        internal static int focusedWindowId = -1;
        private static GUIWindowList s_DefaultWindowList;

        // -1: no window function runs.
        internal static int CurrentWindowID { get { return -1; } }

        public static void SetFocusedWindow(int windowId)
        {
            GUIUtility.RequireGUIPass();
            focusedWindowId = windowId;
        }

        // The manager's windows step for one event, at the windows' place among the owners.
        internal static void BeginWindows(int skinMode, IDList idList, int ownerId)
        {
            GUILayoutSystem.Saved saved = GUILayoutSystem.SaveCurrent();
            GUIWindowList.currentList = WindowListOf(ownerId);
            if (Event.activeEvent.type == EventType.MouseDown)
            {
                // No window lies under the pointer: the click takes the focus from all.
                focusedWindowId = -1;
            }
            GUILayoutSystem.RestoreCurrent(saved);
        }

        // Closes the windows at the end of the owner pass that handles them.
        internal static void EndWindows(IDList idList)
        {
            GUILayoutSystem.Saved saved = GUILayoutSystem.SaveCurrent();
            ResetPassState();
            EventType type = Event.activeEvent.type;
            if (type == EventType.Layout || type == EventType.Repaint)
            {
                IDList remembered = GUIUtility.currentIDList;
                GUIUtility.SelectIDListForScript(remembered, 0, false, type == EventType.Layout, false);
            }
            GUILayoutSystem.RestoreCurrent(saved);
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
