namespace CorvidEngine
{
    // Groups and scroll views: clipped sub-areas whose controls are placed relative to the
    // area and cut at its edges. A scroll view shows part of a larger content rectangle,
    // with scroll bars where the content does not fit.
    public static partial class GUI
    {
        private const float kWheelFactor = 20;

        public static void OpenGroup(Rect rect) { OpenGroup(rect, GUILabelContent.none, GUIStyle.EmptyStyle); }
        public static void OpenGroup(Rect rect, string text) { OpenGroup(rect, GUILabelContent.ForText(text), GUIStyle.EmptyStyle); }
        public static void OpenGroup(Rect rect, Texture image) { OpenGroup(rect, GUILabelContent.ForImage(image), GUIStyle.EmptyStyle); }
        public static void OpenGroup(Rect rect, GUILabelContent content) { OpenGroup(rect, content, GUIStyle.EmptyStyle); }
        public static void OpenGroup(Rect rect, GUIStyle style) { OpenGroup(rect, GUILabelContent.none, style); }
        public static void OpenGroup(Rect rect, string text, GUIStyle style) { OpenGroup(rect, GUILabelContent.ForText(text), style); }
        public static void OpenGroup(Rect rect, Texture image, GUIStyle style) { OpenGroup(rect, GUILabelContent.ForImage(image), style); }

        // A group with something to show draws it and keeps presses inside it from the scene.
        public static void OpenGroup(Rect rect, GUILabelContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(groupHint, FocusKind.Passive);
            if (!ReferenceEquals(content, GUILabelContent.none) || !ReferenceEquals(style, GUIStyle.EmptyStyle))
            {
                Event evt = Event.activeEvent;
                if (evt.type == EventType.Repaint)
                    style.Draw(rect, content, id);
                else if (rect.Contains(evt.mousePosition))
                    GUIUtility.MouseUsed = true;
            }
            GUIClip.Push(rect);
        }

        public static void CloseGroup()
        {
            Event evt = Event.activeEvent;
            GUIClip.Pop(evt, evt.m_Type);
        }

        public static Vector2 OpenScrollView(Rect rect, Vector2 scrollPosition, Rect viewRect)
        {
            GUISkin current = skin;
            return OpenScrollView(rect, scrollPosition, viewRect, false, false, current.horizontalScrollbar, current.verticalScrollbar, current.scrollView);
        }

        public static Vector2 OpenScrollView(Rect rect, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            GUISkin current = skin;
            return OpenScrollView(rect, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, current.horizontalScrollbar,
                current.verticalScrollbar, current.scrollView);
        }

        public static Vector2 OpenScrollView(Rect rect, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalBarStyle, GUIStyle verticalBarStyle)
        {
            return OpenScrollView(rect, scrollPosition, viewRect, false, false, horizontalBarStyle, verticalBarStyle, skin.scrollView);
        }

        // This form draws no background.
        public static Vector2 OpenScrollView(Rect rect, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
            GUIStyle horizontalBarStyle, GUIStyle verticalBarStyle)
        {
            return OpenScrollView(rect, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalBarStyle, verticalBarStyle,
                GUIStyle.EmptyStyle);
        }

        // Answers the scroll position to use, in content units. Every event takes the same
        // control IDs, bars shown or not, so a bar appearing keeps the IDs after it stable.
        public static Vector2 OpenScrollView(Rect rect, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
            GUIStyle horizontalBarStyle, GUIStyle verticalBarStyle, GUIStyle background)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(scrollViewHint, FocusKind.Passive);
            ScrollAreaState state = (ScrollAreaState)GUIUtility.FetchStateObject(typeof(ScrollAreaState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            GUIStyle h = horizontalBarStyle;
            GUIStyle v = verticalBarStyle;
            state.position = rect;
            state.scrollPosition = scrollPosition;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, rect.width - v.fixedWidth + v.margin.left, rect.height - h.fixedHeight + h.margin.top);
            scrollViewStates.Push(state);

            Rect clip = rect;
            Event evt = Event.activeEvent;
            switch (evt.effectiveType)
            {
            case EventType.Layout:
                ReserveScrollerIDs();
                ReserveScrollerIDs();
                break;
            case EventType.Used:
                break;
            default:
                bool needsHorizontal = alwaysShowHorizontal;
                bool needsVertical = alwaysShowVertical;
                if (needsHorizontal || viewRect.width > clip.width)
                {
                    clip.height -= h.fixedHeight + h.margin.top;
                    needsHorizontal = true;
                }
                if (needsVertical || viewRect.height > clip.height)
                {
                    clip.width -= v.fixedWidth + v.margin.left;
                    needsVertical = true;
                    if (!needsHorizontal && viewRect.width > clip.width)
                    {
                        clip.height -= h.fixedHeight + h.margin.top;
                        needsHorizontal = true;
                    }
                }
                if (evt.type == EventType.Repaint && !ReferenceEquals(background, GUIStyle.EmptyStyle))
                    background.Draw(rect, rect.Contains(evt.mousePosition), false, needsHorizontal && needsVertical, false);
                if (needsHorizontal && !ReferenceEquals(h, GUIStyle.EmptyStyle))
                {
                    scrollPosition.x = HorizontalScroller(new Rect(rect.x, rect.y + rect.height - h.fixedHeight, clip.width, h.fixedHeight), scrollPosition.x,
                        clip.width, 0, viewRect.width, h);
                }
                else
                {
                    ReserveScrollerIDs();
                    scrollPosition.x = 0;
                }
                if (needsVertical)
                {
                    scrollPosition.y = VerticalScroller(new Rect(clip.x + clip.width + v.margin.left, clip.y, v.fixedWidth, clip.height), scrollPosition.y,
                        clip.height, 0, viewRect.height, v);
                }
                else
                {
                    ReserveScrollerIDs();
                    scrollPosition.y = 0;
                }
                break;
            }
            GUIClip.Push(clip, new Vector2(Mathf.Round(-scrollPosition.x - viewRect.x), Mathf.Round(-scrollPosition.y - viewRect.y)));
            return scrollPosition;
        }

        public static void CloseScrollView()
        {
            CloseScrollView(true);
        }

        // A wheel over the view moves its stored position, which its next opening takes.
        public static void CloseScrollView(bool handleScrollWheel)
        {
            ScrollAreaState state = scrollViewStates.Peek();
            GUIUtility.RequireGUIPass();
            Event evt = Event.activeEvent;
            GUIClip.Pop(evt, evt.m_Type);
            scrollViewStates.Pop();
            if (handleScrollWheel && evt.effectiveType == EventType.ScrollWheel && state.position.Contains(evt.mousePosition))
            {
                state.scrollPosition.x += evt.delta.x * kWheelFactor;
                state.scrollPosition.y += evt.delta.y * kWheelFactor;
                state.apply = true;
                evt.Consume();
            }
        }

        // The IDs one scroll bar takes: its slider and its two step buttons.
        private static void ReserveScrollerIDs()
        {
            GUIUtility.AllocateControlID(sliderHint, FocusKind.Passive);
            GUIUtility.AllocateControlID(holdButtonHint, FocusKind.Passive);
            GUIUtility.AllocateControlID(holdButtonHint, FocusKind.Passive);
        }
    }
}
