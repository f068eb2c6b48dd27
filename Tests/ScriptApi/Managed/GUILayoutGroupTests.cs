using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUILayoutGroupTests
    {
        static GUIStyle Style(int marginLeft, int marginRight, int paddingLeft, int paddingRight)
        {
            GUIStyle style = new GUIStyle();
            style.margin.left = marginLeft;
            style.margin.right = marginRight;
            style.padding.left = paddingLeft;
            style.padding.right = paddingRight;
            return style;
        }

        // Styles stretch by default; entries here stretch only when a test says so.
        static GUILayoutItem Entry(float minWidth, float maxWidth, GUIStyle style)
        {
            GUILayoutItem entry = new GUILayoutItem(minWidth, maxWidth, 10, 10, style);
            entry.widthStretch = entry.heightStretch = 0;
            return entry;
        }

        static GUILayoutBlock Row(params GUILayoutItem[] children)
        {
            GUILayoutBlock row = new GUILayoutBlock();
            row.vertical = false;
            row.children.AddRange(children);
            return row;
        }

        static GUILayoutParam Param(GUILayoutParamKind kind, object value)
        {
            return new GUILayoutParam(kind, value);
        }

        static string Widths(GUILayoutBlock group)
        {
            string text = "";
            foreach (GUILayoutItem child in group.children)
                text += (text.Length > 0 ? " " : "") + child.rect.x + "+" + child.rect.width;
            return text;
        }

        public static void ParametersSetTheBoundsInOrder()
        {
            object[][] cases = {
                // name, parameters, min width, max width, width stretch
                new object[] { "max after min", new[] { Param(GUILayoutParamKind.MinWidth, 80f), Param(GUILayoutParamKind.MaxWidth, 50f) }, 50f, 50f, 0 },
                new object[] { "min after max", new[] { Param(GUILayoutParamKind.MaxWidth, 50f), Param(GUILayoutParamKind.MinWidth, 80f) }, 80f, 80f, 0 },
                new object[] { "fixed width 0", new[] { Param(GUILayoutParamKind.StretchWidth, 2), Param(GUILayoutParamKind.FixedWidth, 0f) }, 0f, 0f, 0 },
            };
            foreach (object[] c in cases)
            {
                GUILayoutBlock group = new GUILayoutBlock();
                group.ApplyParams((GUILayoutParam[])c[1]);
                string what = (string)c[0];
                Expect.Equal(c[2], group.minWidth, what + ": min");
                Expect.Equal(c[3], group.maxWidth, what + ": max");
                Expect.Equal(c[4], group.widthStretch, what + ": stretch");
                Expect.Equal(true, group.widthParamsGiven, what + ": width parameters noted");
            }

            GUILayoutBlock cast = new GUILayoutBlock();
            Expect.Raises<InvalidCastException>(() => cast.ApplyParams(new[] {
                Param(GUILayoutParamKind.MinWidth, 30f), Param(GUILayoutParamKind.StretchWidth, 1.5f) }), "a boxed float for a stretch weight");
            Expect.Equal(30f, cast.minWidth, "the parameter before it stays applied");

            // Fixed width 0 leaves no maximum: the group stretches with its child and takes
            // its maximum from it.
            GUILayoutBlock open = new GUILayoutBlock();
            open.ApplyParams(new[] { Param(GUILayoutParamKind.FixedWidth, 0f) });
            GUILayoutItem stretching = Entry(10, 30, null);
            stretching.widthStretch = 1;
            open.children.Add(stretching);
            open.MeasureWidth();
            Expect.Equal(30f, open.maxWidth, "the maximum comes from the child");
            Expect.Equal(2, open.widthStretch, "and the stretch adds the child's to the style's own");
        }

        public static void GroupsMeasureAndPlaceTheirChildren()
        {
            // Empty owner group: nothing to measure, placed at the origin with no size.
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Layout, 0, 0), () => {});
            GUILayoutBlock top = GUILayoutSystem.SelectState(0, false).topGroup;
            Expect.Equal(new Rect(0, 0, 0, 0), top.rect, "an owner's empty top group");

            // A window's group: its padding measured, its parameters placing it.
            GUILayoutBlock window = new GUILayoutBlock();
            window.SetStyle(Style(0, 0, 3, 5));
            window.ApplyParams(new[] { GUIAutoLayout.Width(200), GUIAutoLayout.Height(120) });
            GUILayoutSystem.LayoutGroup(window);
            Expect.Equal(8f, window.minWidth, "measured from the padding");
            Expect.Equal(new Rect(0, 0, 200, 120), window.rect, "placed with the parameters' size");

            // Two children (10-30) and (20-20) share a row of 40, then one of 100 with the
            // first stretching.
            object[][] rows = {
                new object[] { 40f, 0, "0+20 20+20" },
                new object[] { 100f, 1, "0+80 80+20" },
            };
            foreach (object[] c in rows)
            {
                GUILayoutItem first = Entry(10, 30, null);
                first.widthStretch = (int)c[1];
                GUILayoutBlock row = Row(first, Entry(20, 20, null));
                row.MeasureWidth();
                row.PlaceHorizontally(0, (float)c[0]);
                Expect.Equal(c[2], Widths(row), "a row of width " + c[0]);
            }

            // Unrounded positions 2.5 and 3.5 land on the even neighbours.
            GUILayoutBlock halves = Row(Entry(2.5f, 2.5f, null), Entry(1, 1, null), Entry(1, 1, null));
            halves.MeasureWidth();
            halves.PlaceHorizontally(0, 4.5f);
            Expect.Equal("0+2 2+1 4+1", Widths(halves), "rounded halves to even");

            GUIStyle spacer = GUILayoutSystem.GetSpacerStyle();
            GUILayoutBlock spacers = Row(Entry(5, 5, spacer), Entry(7, 9, spacer));
            spacers.spacing = 2;
            spacers.MeasureWidth();
            Expect.Equal(10f, spacers.childMinWidth, "spacers only: their minimums less one spacing");
        }

        public static void MarginsBecomeTheGroupsOwnOrItsPadding()
        {
            GUIStyle margins = Style(4, 6, 0, 0);
            GUILayoutBlock plain = new GUILayoutBlock();
            plain.children.Add(Entry(10, 20, margins));
            plain.children.Add(Entry(30, 30, margins));
            plain.MeasureWidth();
            Expect.True(plain.GetMargin().left == 4 && plain.GetMargin().right == 6, "a style-less group takes the margins");
            Expect.Equal(30f, plain.minWidth, "and measures without them");

            GUILayoutBlock styled = new GUILayoutBlock();
            styled.SetStyle(Style(0, 0, 1, 2));
            styled.children.Add(Entry(10, 20, margins));
            styled.children.Add(Entry(30, 30, margins));
            styled.MeasureWidth();
            Expect.Equal(40f, styled.minWidth, "a styled group pads by at least the margins");
            styled.PlaceHorizontally(0, 100);
            Expect.True(styled.children[1].rect.x == 4 && styled.children[1].rect.width == 30, "children inside the padding");
        }

        public static void TheDebugFormIndentsNestedGroups()
        {
            GUILayoutBlock inner = new GUILayoutBlock();
            inner.children.Add(Entry(1, 2, null));
            GUILayoutBlock outer = new GUILayoutBlock();
            outer.children.Add(inner);
            string[] lines = outer.ToString().Split('\n');
            Expect.Equal(5, lines.Length, "outer, inner, entry and two closing lines");
            Expect.True(lines[0].StartsWith("none CorvidEngine.GUILayoutBlock") && lines[0].EndsWith("{"), "the outer group opens: " + lines[0]);
            Expect.True(lines[1].StartsWith("    none CorvidEngine.GUILayoutBlock"), "the inner one four deeper: " + lines[1]);
            Expect.True(lines[2].StartsWith("        none CorvidEngine.GUILayoutItem") && lines[2].Contains("w 1-2"), "its entry eight deeper: " + lines[2]);
            Expect.Equal("    }", lines[3], "the inner group closes");
            Expect.Equal("}", lines[4], "the outer group closes");
        }
    }
}
