using System.Collections.Generic;

namespace CorvidEngine
{
    // The in-game windows one owner declared, by window ID.
    public sealed class GUIWindowList
    {
        public Dictionary<int, GUIWindowRecord> windows = new Dictionary<int, GUIWindowRecord>();

        // The list the window operations use.
        internal static GUIWindowList currentList = new GUIWindowList();
        internal static Dictionary<int, GUIWindowList> ownerLists;

        public GUIWindowRecord Find(int id)
        {
            GUIWindowRecord record;
            if (windows.TryGetValue(id, out record))
                return record;
            Debug.LogError("No GUI window has the ID " + id);
            return null;
        }
    }

    // Where a window drag took hold: the pointer's offset from the window's corner and the
    // window's rectangle at the press.
    public sealed class GUIWindowDragState
    {
        public Vector2 grabOffset;
        public Rect startRect;
    }
}
