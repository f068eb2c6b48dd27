using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUIButtonGridTests
    {
        static GUIStyle WithMargins(int m)
        {
            GUIStyle style = new GUIStyle();
            style.margin.left = style.margin.right = style.margin.top = style.margin.bottom = m;
            return style;
        }

        static Rect[] CellRects(Rect area, int count, int xCount, GUIStyle style)
        {
            MethodInfo spacing = typeof(GUI).GetMethod("GridSpacingX", BindingFlags.Static | BindingFlags.NonPublic);
            MethodInfo cells = typeof(GUI).GetMethod("GridCellRects", BindingFlags.Static | BindingFlags.NonPublic);
            int rows = (count + xCount - 1) / xCount;
            float cellWidth = (area.width - (int)spacing.Invoke(null, new object[] { xCount, style, style, style })) / xCount;
            float cellHeight = (area.height - style.margin.top * (rows - 1)) / rows;
            return (Rect[])cells.Invoke(null, new object[] { area, count, xCount, cellWidth, cellHeight, style, style, style, style, false });
        }

        public static void CellsSitAtRoundedPositionsInRows()
        {
            Rect[] strip = CellRects(new Rect(10.3f, 0, 100, 20), 3, 3, WithMargins(3));
            float cellWidth = (100 - 6) / 3f;
            float[] expected = { Mathf.Round(10.3f), Mathf.Round(10.3f + cellWidth + 3), Mathf.Round(10.3f + 2 * (cellWidth + 3)) };
            for (int i = 0; i < 3; ++i)
                Expect.Equal(expected[i], strip[i].x, "strip cell " + i);
            Expect.Equal(Mathf.Round(10.3f + cellWidth) - 10, strip[0].width, "the width spans to the rounded right edge");

            Rect[] grid = CellRects(new Rect(0, 0, 100, 90), 5, 2, WithMargins(3));
            Expect.Equal(new Rect(0, 62, 48.5f, 28), new Rect(grid[4].x, grid[4].y, 48.5f, grid[4].height), "the fifth cell starts the third row at the left");
            Expect.Equal(52f, grid[3].x, "the fourth is second in its row");
        }

        static int s_Result;
        static bool s_Changed;

        static Event Run(EventType type, float x, float y, int selected)
        {
            Event evt = GUIPassDriver.NewEvent(type, x, y);
            GUIPassDriver.Run(evt, () => {
                GUI.valueChanged = false;
                s_Result = GUI.ButtonGrid(new Rect(0, 0, 100, 20), selected, new string[] { "a", "b" }, 2, WithMargins(10));
                s_Changed = GUI.valueChanged;
            });
            return evt;
        }

        // Cells [0, 45) and [55, 100) with a gap of 10 between them.
        public static void APressInAGapCapturesAndTheReleaseAnswersTheNearestCell()
        {
            GUIUtility.HotControl = 0;
            Event press = Run(EventType.MouseDown, 50, 10, 0);
            Expect.Equal(EventType.Used, press.type, "a press in the gap is the grid's");
            Expect.True(GUIUtility.HotControl != 0, "and captures");
            Expect.Equal(EventType.Used, Run(EventType.MouseDrag, 400, 10, 0).type, "the captured drag");
            Event release = Run(EventType.MouseUp, 400, 10, 0);
            Expect.Equal(EventType.Used, release.type, "the release is used");
            Expect.Equal(1, s_Result, "the cell nearest the release, outside the grid");
            Expect.Equal(true, s_Changed, "reported as a change");
            Expect.Equal(0, GUIUtility.HotControl, "the capture ends");

            Expect.Equal(EventType.MouseDown, Run(EventType.MouseDown, 50, 300, 0).type, "a press outside");
            Event stray = Run(EventType.MouseUp, 20, 10, 1);
            Expect.Equal(EventType.MouseUp, stray.type, "its release is not the grid's");
            Expect.Equal(1, s_Result, "the selection stays");
            Expect.Equal(false, s_Changed, "and nothing changed");
        }

        public static void EmptyAndZeroCountGrids()
        {
            int result = -5;
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.MouseDown, 5, 5), () => {
                result = GUI.ButtonGrid(new Rect(0, 0, 100, 20), 7, new string[0], 2);
            });
            Expect.Equal(7, result, "no contents: the selection back");
            bool raised = false;
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Layout, 0, 0), () => {
                try
                {
                    GUI.ButtonGrid(new Rect(0, 0, 100, 20), 0, new string[] { "a" }, 0);
                }
                catch (System.DivideByZeroException)
                {
                    raised = true;
                }
            });
            Expect.True(raised, "xCount 0 raises the division error");
        }
    }
    // A strip drawn on the device under a skin holding a base style and its three segment
    // styles, each with its own image and a one-texel border, so a cell's image shows in
    // its texture coordinates.
    public static class GUIButtonStripProbe
    {
        const BindingFlags kInstance = BindingFlags.Instance | BindingFlags.NonPublic;

        static GUIStyle Styled(string name, Texture image)
        {
            GUIStyle style = new GUIStyle();
            style.name = name;
            style.normal.background = image;
            style.border.left = style.border.right = style.border.top = style.border.bottom = 1;
            return style;
        }

        public static void DrawStrip(int count, Texture baseImage, Texture firstImage, Texture midImage, Texture lastImage)
        {
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Repaint, -100, -100), () => {
                GUISkin skin = GUI.skin;
                FieldInfo custom = typeof(GUISkin).GetField("m_CustomStyles", kInstance);
                FieldInfo table = typeof(GUISkin).GetField("m_StyleTable", kInstance);
                object kept = custom.GetValue(skin);
                GUIStyle strip = Styled("strip", baseImage);
                custom.SetValue(skin, new GUIStyle[] { strip, Styled("strip first", firstImage), Styled("strip mid", midImage), Styled("strip last", lastImage) });
                table.SetValue(skin, null);
                try
                {
                    string[] blank = new string[count];
                    for (int i = 0; i < count; ++i)
                        blank[i] = string.Empty;
                    GUI.ButtonStrip(new Rect(0, 0, 90, 20), -1, blank, strip);
                }
                finally
                {
                    custom.SetValue(skin, kept);
                    table.SetValue(skin, null);
                }
            });
        }
    }
}
