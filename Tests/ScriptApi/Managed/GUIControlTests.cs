using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUIControlTests
    {
        static Event Repaint(float x, float y) { return GUIPassDriver.NewEvent(EventType.Repaint, x, y); }

        public static void ALabelUnderThePointerGivesItsTooltipForTheRestOfThePass()
        {
            GUILabelContent tipped = new GUILabelContent("Label");
            tipped.tooltip = "tip";
            Rect rect = new Rect(10, 20, 100, 30);
            string inside = null, hover = null, outside = null, nextPass = null;
            Rect tooltipRect = new Rect();
            GUIPassDriver.Run(Repaint(15, 25), () => {
                GUI.DrawLabel(rect, tipped);
                inside = GUI.tooltipText;
                hover = GUI.hoverTooltip;
                tooltipRect = GUI.tooltipRect;
            });
            Expect.Equal("tip", inside, "the label under the pointer");
            Expect.Equal("tip", hover, "its hover tooltip");
            Expect.Equal(rect, tooltipRect, "the label's screen rectangle");
            GUIPassDriver.Run(Repaint(300, 25), () => {
                nextPass = GUI.tooltipText;
                GUI.DrawLabel(rect, tipped);
                outside = GUI.tooltipText;
            });
            Expect.Equal("", nextPass, "a new pass starts without the last pass's tooltip");
            Expect.Equal("", outside, "the pointer outside the label");
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.MouseDown, 15, 25), () => {
                GUI.DrawLabel(rect, tipped);
                inside = GUI.tooltipText;
            });
            Expect.Equal("", inside, "labels give tooltips only when repainting");
        }

        public static void TheTooltipSetterFillsAllThreeTexts()
        {
            string seen = null, hover = null;
            GUIPassDriver.Run(Repaint(0, 0), () => {
                GUI.tooltipText = "set";
                seen = GUI.tooltipText;
                hover = GUI.hoverTooltip;
            });
            Expect.Equal("set", seen, "the assigned tooltip");
            Expect.Equal("set", hover, "the hover tooltip too");
        }

        // A field changed past its setter reaches the native record only at the next Apply.
        public static void CalcSizeMeasuresWhatTheLastApplyCopied()
        {
            GUIStyle style = new GUIStyle();
            GUILabelContent content = new GUILabelContent("abc");
            float before = style.CalcSize(content).x;
            typeof(EdgeOffsets).GetField("m_Left", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(style.padding, 10);
            Expect.Equal(before, style.CalcSize(content).x, "measured with the old padding");
            style.Apply();
            Expect.Equal(before + 10, style.CalcSize(content).x, "measured with the new one after Apply");
        }
    }

    // Draws an image into (10, 20, 100, 100) in one repaint pass, for the native side to read.
    public static class GUIImageProbe
    {
        public static void DrawImage(Texture image, int fit)
        {
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Repaint, 0, 0), () => GUI.DrawImage(new Rect(10, 20, 100, 100), image, (ImageFit)fit));
        }
    }
}
