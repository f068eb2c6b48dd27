using System.Collections.Generic;

namespace CorvidEngine
{
    // The layout of one GUI owner or one window: its top group, the stack of groups being
    // filled and the container of its windows' groups.
    public sealed class GUILayoutState
    {
        public GUILayoutBlock topGroup = new GUILayoutBlock();
        public Stack<GUILayoutBlock> groupStack = new Stack<GUILayoutBlock>();
        public GUILayoutBlock windowContainer = new GUILayoutBlock();

        public GUILayoutState()
        {
            groupStack.Push(topGroup);
        }

        internal void CopyFrom(GUILayoutState other)
        {
            topGroup = other.topGroup;
            groupStack = other.groupStack;
            windowContainer = other.windowContainer;
        }

        // A layout event starts over: new empty groups, the stack holding the top group.
        internal void Restart(GUILayoutBlock newTopGroup)
        {
            topGroup = newTopGroup;
            groupStack.Clear();
            groupStack.Push(newTopGroup);
            windowContainer = new GUILayoutBlock();
        }
    }

    // Layout states per owner and per window; a layout event measures and places them, the
    // other events of the frame reuse the rectangles.
    public static class GUILayoutSystem
    {
        private static readonly Dictionary<int, GUILayoutState> s_OwnerStates = new Dictionary<int, GUILayoutState>();
        private static readonly Dictionary<int, GUILayoutState> s_WindowStates = new Dictionary<int, GUILayoutState>();
        // Mirrors the selected state; never replaced itself.
        private static readonly GUILayoutState s_Current = new GUILayoutState();
        // Entries with this style are spacers.
        private static GUIStyle s_SpacerStyle;

        public static GUILayoutState current { get { return s_Current; } }

        public static GUILayoutState SelectState(int id, bool forWindow)
        {
            Dictionary<int, GUILayoutState> states = forWindow ? s_WindowStates : s_OwnerStates;
            GUILayoutState state;
            if (!states.TryGetValue(id, out state))
            {
                state = new GUILayoutState();
                states[id] = state;
            }
            s_Current.CopyFrom(state);
            return state;
        }

        public static void BeginOwnerPass(int ownerId)
        {
            GUILayoutState state = SelectState(ownerId, false);
            if (Event.activeEvent.type == EventType.Layout)
                state.Restart(new GUILayoutBlock());
            s_Current.CopyFrom(state);
        }

        public static void BeginWindowPass(int windowId, GUIStyle style, GUILayoutParam[] parameters)
        {
            GUILayoutState state = SelectState(windowId, true);
            if (Event.activeEvent.type == EventType.Layout)
            {
                GUILayoutBlock top = new GUILayoutBlock();
                top.SetStyle(style);
                top.windowId = windowId;
                if (parameters != null)
                    top.ApplyParams(parameters);
                state.Restart(top);
            }
            s_Current.CopyFrom(state);
        }

        public static void FinishLayout()
        {
            if (Event.activeEvent.type == EventType.Layout)
                ComputeLayout();
        }

        public static void ComputeLayout()
        {
            GUILayoutBlock top = s_Current.topGroup;
            if (top.windowId == -1)
            {
                top.MeasureWidth();
                top.PlaceHorizontally(0, Mathf.Min(Screen.width, top.maxWidth));
                top.MeasureHeight();
                top.PlaceVertically(0, Mathf.Min(Screen.height, top.maxHeight));
            }
            else
                LayoutGroup(top);
            LayoutWindowContainer(s_Current.windowContainer);
        }

        // Every child must be a group.
        public static void LayoutWindowContainer(GUILayoutBlock container)
        {
            foreach (GUILayoutItem child in container.children)
                LayoutGroup((GUILayoutBlock)child);
        }

        // The bounds set before measuring (by parameters) win over the measured ones. A
        // window's group is fitted to its window, and a change moves the window.
        public static void LayoutGroup(GUILayoutBlock group)
        {
            GUIWindowRecord window = group.isWindowGroup ? GUIWindowList.currentList.Find(group.windowId) : null;
            if (window != null)
            {
                group.MeasureWidth();
                group.PlaceHorizontally(window.rect.x, Mathf.Clamp(window.rect.width, group.minWidth, group.maxWidth));
                group.MeasureHeight();
                group.PlaceVertically(window.rect.y, Mathf.Clamp(window.rect.height, group.minHeight, group.maxHeight));
                if (group.rect != window.rect)
                {
                    window.rect = group.rect;
                    window.moved = true;
                }
                return;
            }
            float minWidth = group.minWidth;
            float maxWidth = group.maxWidth;
            group.MeasureWidth();
            group.PlaceHorizontally(group.rect.x, Mathf.Clamp(group.maxWidth, minWidth, maxWidth));
            float minHeight = group.minHeight;
            float maxHeight = group.maxHeight;
            group.MeasureHeight();
            group.PlaceVertically(group.rect.y, Mathf.Clamp(group.maxHeight, minHeight, maxHeight));
        }

        public static GUIStyle GetSpacerStyle()
        {
            if (s_SpacerStyle == null)
                s_SpacerStyle = new GUIStyle();
            s_SpacerStyle.stretchWidth = false;
            return s_SpacerStyle;
        }

        internal static bool IsSpacerStyle(GUIStyle style)
        {
            return s_SpacerStyle != null && ReferenceEquals(style, s_SpacerStyle);
        }

        // The window system keeps the references it found and puts them back.
        internal struct Saved
        {
            public GUILayoutBlock topGroup;
            public Stack<GUILayoutBlock> groupStack;
            public GUILayoutBlock windowContainer;
        }

        internal static Saved SaveCurrent()
        {
            Saved saved;
            saved.topGroup = s_Current.topGroup;
            saved.groupStack = s_Current.groupStack;
            saved.windowContainer = s_Current.windowContainer;
            return saved;
        }

        internal static void RestoreCurrent(Saved saved)
        {
            s_Current.topGroup = saved.topGroup;
            s_Current.groupStack = saved.groupStack;
            s_Current.windowContainer = saved.windowContainer;
        }
    }
}
