namespace CorvidEngine
{
    // A row of buttons (the strip, with styles of its own for the end segments) or a grid of
    // buttons in rows of a given count; both answer the index of the selected button.
    public static partial class GUI
    {
        // The strip's segment styles are the base style's name with these appended.
        private const string kFirstSegmentSuffix = " first";
        private const string kMidSegmentSuffix = " mid";
        private const string kLastSegmentSuffix = " last";

        public static int ButtonStrip(Rect rect, int selected, string[] texts) { return ButtonStrip(rect, selected, GUILabelContent.ListForTexts(texts), null); }
        public static int ButtonStrip(Rect rect, int selected, Texture[] images) { return ButtonStrip(rect, selected, GUILabelContent.ListForImages(images), null); }
        public static int ButtonStrip(Rect rect, int selected, GUILabelContent[] contents) { return ButtonStrip(rect, selected, contents, null); }
        public static int ButtonStrip(Rect rect, int selected, string[] texts, GUIStyle style) { return ButtonStrip(rect, selected, GUILabelContent.ListForTexts(texts), style); }
        public static int ButtonStrip(Rect rect, int selected, Texture[] images, GUIStyle style) { return ButtonStrip(rect, selected, GUILabelContent.ListForImages(images), style); }

        public static int ButtonStrip(Rect rect, int selected, GUILabelContent[] contents, GUIStyle style)
        {
            GUIStyle first, mid, last;
            style = ResolveSegmentStyles(style, kFirstSegmentSuffix, kMidSegmentSuffix, kLastSegmentSuffix, out first, out mid, out last);
            return DoButtonGrid(rect, selected, contents, contents.Length, style, first, mid, last);
        }

        public static int ButtonGrid(Rect rect, int selected, string[] texts, int xCount) { return ButtonGrid(rect, selected, GUILabelContent.ListForTexts(texts), xCount, null); }
        public static int ButtonGrid(Rect rect, int selected, Texture[] images, int xCount) { return ButtonGrid(rect, selected, GUILabelContent.ListForImages(images), xCount, null); }
        public static int ButtonGrid(Rect rect, int selected, GUILabelContent[] contents, int xCount) { return ButtonGrid(rect, selected, contents, xCount, null); }
        public static int ButtonGrid(Rect rect, int selected, string[] texts, int xCount, GUIStyle style) { return ButtonGrid(rect, selected, GUILabelContent.ListForTexts(texts), xCount, style); }
        public static int ButtonGrid(Rect rect, int selected, Texture[] images, int xCount, GUIStyle style) { return ButtonGrid(rect, selected, GUILabelContent.ListForImages(images), xCount, style); }

        public static int ButtonGrid(Rect rect, int selected, GUILabelContent[] contents, int xCount, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            if (style == null)
                style = s_CurrentSkin.button;
            return DoButtonGrid(rect, selected, contents, xCount, style, style, style, style);
        }

        // Missing segment styles fall back to the middle one, a missing middle to the base.
        internal static GUIStyle ResolveSegmentStyles(GUIStyle style, string firstSuffix, string midSuffix, string lastSuffix,
            out GUIStyle first, out GUIStyle mid, out GUIStyle last)
        {
            GUIUtility.RequireGUIPass();
            if (style == null)
                style = s_CurrentSkin.button;
            string name = style.name;
            mid = s_CurrentSkin.FindStyle(name + midSuffix);
            if (mid == null)
                mid = style;
            first = s_CurrentSkin.FindStyle(name + firstSuffix);
            if (first == null)
                first = mid;
            last = s_CurrentSkin.FindStyle(name + lastSuffix);
            if (last == null)
                last = mid;
            return style;
        }

        internal static int GridSpacingX(int xCount, GUIStyle first, GUIStyle mid, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Mathf.Max(first.margin.right, last.margin.left);
            int inner = Mathf.Max(mid.margin.left, mid.margin.right);
            return Mathf.Max(first.margin.right, mid.margin.left) + Mathf.Max(mid.margin.right, last.margin.left) + inner * (xCount - 3);
        }

        // The gap after every cell follows the first cell's style.
        internal static Rect[] GridCellRects(Rect area, int count, int xCount, float cellWidth, float cellHeight,
            GUIStyle style, GUIStyle first, GUIStyle mid, GUIStyle last, bool withMargins)
        {
            Rect[] rects = new Rect[count];
            float x = area.x;
            float y = area.y;
            int column = 0;
            GUIStyle cellStyle = count > 1 ? first : style;
            for (int i = 0; i < count; ++i)
            {
                Rect r = new Rect(x, y, cellWidth, cellHeight);
                if (withMargins)
                    r = cellStyle.margin.Add(r);
                float left = Mathf.Round(r.x);
                r.width = Mathf.Round(r.x + r.width) - left;
                r.x = left;
                rects[i] = r;
                GUIStyle next = i == count - 2 ? last : mid;
                x += cellWidth + Mathf.Max(cellStyle.margin.right, next.margin.left);
                if (++column >= xCount)
                {
                    column = 0;
                    y += cellHeight + Mathf.Max(style.margin.top, style.margin.bottom);
                    x = area.x;
                }
            }
            return rects;
        }

        // The cell containing the point; else, when asked, the nearest one.
        internal static int GridCellAt(Rect[] rects, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < rects.Length; ++i)
            {
                if (rects[i].Contains(point))
                    return i;
            }
            if (!findNearest)
                return -1;
            int nearest = -1;
            float best = 10000000;
            for (int i = 0; i < rects.Length; ++i)
            {
                Rect r = rects[i];
                Vector2 clamped = new Vector2(Mathf.Clamp(point.x, r.x, r.x + r.width), Mathf.Clamp(point.y, r.y, r.y + r.height));
                float distance = Vector2.SquaredLength(point - clamped);
                if (distance < best)
                {
                    best = distance;
                    nearest = i;
                }
            }
            return nearest;
        }

        internal static int DoButtonGrid(Rect rect, int selected, GUILabelContent[] contents, int xCount,
            GUIStyle style, GUIStyle first, GUIStyle mid, GUIStyle last)
        {
            GUIUtility.RequireGUIPass();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.AllocateControlID(gridHint, FocusKind.Button, rect);
            int rows = count / xCount;
            if (count % xCount != 0)
                ++rows;
            float cellWidth = (rect.width - GridSpacingX(xCount, first, mid, last)) / xCount;
            float cellHeight = (rect.height - Mathf.Max(style.margin.top, style.margin.bottom) * (rows - 1)) / rows;
            if (style.fixedWidth != 0)
                cellWidth = style.fixedWidth;
            if (style.fixedHeight != 0)
                cellHeight = style.fixedHeight;

            Event evt = Event.activeEvent;
            switch (evt.TypeForControl(id))
            {
            case EventType.MouseDown:
                if (rect.Contains(evt.mousePosition)
                    && GridCellAt(GridCellRects(rect, count, xCount, cellWidth, cellHeight, style, first, mid, last, false), evt.mousePosition, true) != -1)
                {
                    GUIUtility.HotControl = id;
                    evt.Consume();
                }
                return selected;
            case EventType.MouseDrag:
                UseCapturedDrag(id, evt);
                return selected;
            case EventType.MouseUp:
                if (GUIUtility.HotControl != id)
                    return selected;
                GUIUtility.HotControl = 0;
                evt.Consume();
                s_ValueChanged = true;
                return GridCellAt(GridCellRects(rect, count, xCount, cellWidth, cellHeight, style, first, mid, last, false), evt.mousePosition, true);
            case EventType.Repaint:
                DrawButtonGrid(rect, selected, contents, xCount, cellWidth, cellHeight, id, style, first, mid, last);
                return selected;
            default:
                return selected;
            }
        }

        // The selected cell is drawn last, on top of its neighbours.
        private static void DrawButtonGrid(Rect rect, int selected, GUILabelContent[] contents, int xCount, float cellWidth, float cellHeight,
            int id, GUIStyle style, GUIStyle first, GUIStyle mid, GUIStyle last)
        {
            Event evt = Event.activeEvent;
            int count = contents.Length;
            GUIClip.Push(rect);
            try
            {
                Rect area = new Rect(0, 0, rect.width, rect.height);
                Vector2 pointer = evt.mousePosition;
                bool captured = GUIUtility.HotControl == id;
                Rect[] rects = GridCellRects(area, count, xCount, cellWidth, cellHeight, style, first, mid, last, false);
                int hover = GridCellAt(rects, pointer, captured);
                GUIUtility.MouseUsed = GUIUtility.MouseUsed || area.Contains(pointer);
                bool hoverAllowed = (GUIClip.GetVisibleRect().Contains(pointer) || captured) && (captured || GUIUtility.HotControl == 0);
                GUIStyle selectedStyle = null;
                for (int i = 0; i < count; ++i)
                {
                    GUIStyle cellStyle = i == 0 ? first : mid;
                    if (i == count - 1)
                        cellStyle = last;
                    if (count == 1)
                        cellStyle = style;
                    if (i == selected)
                    {
                        selectedStyle = cellStyle;
                        continue;
                    }
                    cellStyle.Draw(rects[i], contents[i], i == hover && hoverAllowed, captured && controlsEnabled, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    bool isActive = captured || (selected == hover && GUIUtility.HotControl == 0);
                    selectedStyle.Draw(rects[selected], contents[selected], selected == hover && hoverAllowed, isActive, true, false);
                }
            }
            finally
            {
                GUIClip.Pop(evt, evt.m_Type);
            }
        }
    }
}
