namespace CorvidEngine
{
    public delegate void GUIWindowFunction(int windowId);

    // One remembered in-game window: what its last declaration gave and the GUI state it was
    // declared in, which is restored around its window function.
    public sealed class GUIWindowRecord
    {
        private const string kHintPrefix = "GameWindow";

        public GUIStyle style;
        public readonly GUILabelContent title = new GUILabelContent();
        public GUIWindowFunction function;
        public GUISkin skin;
        public Rect rect;
        // Smaller is nearer the front.
        public int depth;
        public readonly int id;
        public bool usedThisLayout;
        // The window system moved the window; the next declaration keeps the rectangle.
        public bool moved;
        public bool forceRect;
        public Color tint;
        public Color backgroundTint;
        public Color contentTint;
        public Matrix4x4 matrix;
        public readonly int hint;
        public bool enabled;

        // The window whose function runs, else null.
        internal static GUIWindowRecord currentWindow;

        public GUIWindowRecord(int id, int depth)
        {
            this.id = id;
            this.depth = depth;
            hint = (kHintPrefix + id).GetHashCode();
        }

        public static int CompareDepth(GUIWindowRecord a, GUIWindowRecord b)
        {
            return a.depth - b.depth;
        }

        public void RestoreGUIState()
        {
            GUI.tint = tint;
            GUI.backgroundTint = backgroundTint;
            GUI.contentTint = contentTint;
            GUI.matrix = matrix;
            GUI.skin = skin;
            GUI.controlsEnabled = enabled;
        }

        // The function draws in window-local coordinates; only the focused window shows
        // keyboard focus. A function that throws still leaves the clip and focus display as
        // they were.
        public void Run()
        {
            // Taken only so that the IDs inside the window stay the same from pass to pass.
            GUIUtility.AllocateControlID(hint, FocusKind.Passive);
            currentWindow = this;
            Event evt = Event.activeEvent;
            GUIClip.Push(evt, evt.m_Type, rect, Vector2.zero, Vector2.zero, false);
            GUIStyle.showKeyboardFocus = GUI.focusedWindowId == id;
            try
            {
                function(id);
            }
            finally
            {
                GUIStyle.showKeyboardFocus = true;
                Event current = Event.activeEvent;
                GUIClip.Pop(current, current.m_Type);
                currentWindow = null;
            }
        }
    }
}
