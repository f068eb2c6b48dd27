using System;
using CorvidEngine;

namespace CorvidApiTests
{
    // Runs one control through single GUI passes, on the test engine's virtual clock.
    static class ControlPass
    {
        public static float Run(EventType type, float x, float y, Func<float> control, out bool used)
        {
            Event evt = GUIPassDriver.NewEvent(type, x, y);
            float result = float.NaN;
            GUIPassDriver.Run(evt, () => { result = control(); });
            used = evt.type == EventType.Used;
            return result;
        }

        public static float Run(EventType type, float x, float y, Func<float> control)
        {
            bool used;
            return Run(type, x, y, control, out used);
        }

        public static GUIStyle Style(float fixedWidth, float fixedHeight)
        {
            GUIStyle style = new GUIStyle();
            style.fixedWidth = fixedWidth;
            style.fixedHeight = fixedHeight;
            return style;
        }
    }

    // A horizontal slider over the track (0, 0, 100, 20) from 0 to 10 with a thumb 10 wide:
    // 9 pixels per unit.
    public static class GUISliderTests
    {
        static readonly Rect kTrack = new Rect(0, 0, 100, 20);
        static readonly GUIStyle s_Track = new GUIStyle();
        static readonly GUIStyle s_Thumb = ControlPass.Style(10, 0);
        const int kHint = 4711;

        static Func<float> Slider(float value)
        {
            return () => GUI.HorizontalValueSlider(kTrack, value, 0, 10, s_Track, s_Thumb);
        }

        static void LetGo()
        {
            GUIUtility.HotControl = 0;
            GUI.valueChanged = false;
        }

        public static void APressBesideTheThumbCentresItOnThePointerAndDrags()
        {
            try
            {
                GUI.valueChanged = false;
                bool used;
                float value = ControlPass.Run(EventType.MouseDown, 80, 10, Slider(5), out used);
                Expect.Near(75.0f / 9, value, 1e-5f, "the press");
                Expect.True(used && GUI.valueChanged && GUIUtility.HotControl != 0, "used, changed, holding the pointer");
                value = ControlPass.Run(EventType.MouseDrag, 89, 10, Slider(value), out used);
                Expect.Near(84.0f / 9, value, 1e-5f, "dragged 9 pixels: one unit");
                Expect.Equal(10f, ControlPass.Run(EventType.MouseDrag, 200, 10, Slider(value)), "clamped at the end");
                ControlPass.Run(EventType.MouseUp, 200, 10, Slider(10), out used);
                Expect.True(used && GUIUtility.HotControl == 0, "the release lets go");
            }
            finally
            {
                LetGo();
            }
        }

        public static void APressOnTheWidenedThumbKeepsTheValue()
        {
            // The thumb lies over 45 to 55, caught from 44 to 56.
            object[][] cases =
            {
                new object[] { 50f, true }, new object[] { 44.5f, true }, new object[] { 55.9f, true },
                new object[] { 43.5f, false }, new object[] { 56.5f, false },
            };
            try
            {
                foreach (object[] c in cases)
                {
                    GUI.valueChanged = false;
                    bool used;
                    float value = ControlPass.Run(EventType.MouseDown, (float)c[0], 10, Slider(5), out used);
                    bool onThumb = (bool)c[1];
                    Expect.True(used && GUIUtility.HotControl != 0, "a press in the track is used at " + c[0]);
                    Expect.Equal(onThumb, value == 5 && !GUI.valueChanged, "the value kept at " + c[0]);
                    LetGo();
                }
            }
            finally
            {
                LetGo();
            }
        }

        public static void AReversedRangesThumbTakesTheTracksFullHeight()
        {
            // Value 8 of 10 to 0 and value 2 of 0 to 10 both put the thumb at x = 18; the track's
            // top and bottom padding inset only the forward thumb.
            GUIStyle padded = new GUIStyle();
            padded.padding.top = 5;
            padded.padding.bottom = 5;
            object[][] cases = { new object[] { 10f, 0f, 8f, true }, new object[] { 0f, 10f, 2f, false } };
            try
            {
                foreach (object[] c in cases)
                {
                    GUI.valueChanged = false;
                    float start = (float)c[0], end = (float)c[1], value = (float)c[2];
                    float answer = ControlPass.Run(EventType.MouseDown, 20, 1, () => GUI.HorizontalValueSlider(kTrack, value, start, end, padded, s_Thumb));
                    Expect.Equal((bool)c[3], answer == value && !GUI.valueChanged, "a press at (20, 1) on the thumb from " + start + " to " + end);
                    LetGo();
                }
            }
            finally
            {
                LetGo();
            }
        }

        public static void EmptyRangesMissingStylesAndOtherControlsPressesChangeNothing()
        {
            try
            {
                object[][] cases =
                {
                    new object[] { (Func<float>)(() => GUI.HorizontalValueSlider(kTrack, 5, 5, 5, s_Track, s_Thumb)), "an empty range" },
                    new object[] { (Func<float>)(() => GUI.HorizontalValueSlider(kTrack, 5, 0, 10, s_Track, null)), "no thumb style" },
                    new object[] { (Func<float>)(() => GUI.HorizontalValueSlider(kTrack, 5, 0, 10, null, s_Thumb)), "no track style" },
                };
                foreach (object[] c in cases)
                {
                    foreach (EventType type in new[] { EventType.MouseDown, EventType.MouseDrag, EventType.Repaint })
                    {
                        bool used;
                        Expect.Equal(5f, ControlPass.Run(type, 80, 10, (Func<float>)c[0], out used), c[1] + " on " + type);
                        Expect.True(!used && GUIUtility.HotControl == 0, c[1] + ": " + type + " not used");
                    }
                }
                GUIUtility.HotControl = 12345;
                bool releaseUsed;
                Expect.Equal(5f, ControlPass.Run(EventType.MouseUp, 80, 10, Slider(5), out releaseUsed), "another control's release");
                Expect.True(!releaseUsed && GUIUtility.HotControl == 12345, "is neither used nor taken");
            }
            finally
            {
                LetGo();
            }
        }

        public static void AThumbSpanLongerThanTheRangeClampsToTheUpperLimit()
        {
            Func<float> span = () => GUI.DoValueSlider(kTrack, 5, 20, 0, 10, s_Track, s_Thumb, true, GUIUtility.AllocateControlID(kHint, FocusKind.Button));
            try
            {
                ControlPass.Run(EventType.MouseDown, 50, 10, span);
                Expect.Equal(-10f, ControlPass.Run(EventType.MouseDrag, 60, 10, span), "the thumb covers the track; a drag clamps to 10 - 20");
            }
            finally
            {
                LetGo();
            }
        }

        // Track (0, 0, 200, 20) from 0 to 100 with a thumb span of 10: 2 pixels per unit.
        public static void AScrollBarTrackPressPagesAndRepeatsUntilTheThumbReachesThePointer()
        {
            GUIStyle thumb = new GUIStyle();
            Func<float, Func<float>> bar = v => () => GUI.DoValueSlider(new Rect(0, 0, 200, 20), v, 10, 0, 100, s_Track, thumb, true,
                GUIUtility.AllocateControlID(kHint, FocusKind.Passive));
            try
            {
                float value = ControlPass.Run(EventType.MouseDown, 150, 10, bar(0));
                Expect.Near(9, value, 1e-5f, "a page is 90 % of the span");
                Expect.Near(9, ControlPass.Run(EventType.Repaint, 150, 10, bar(value)), 1e-5f, "no repeat before 250 ms");
                EngineClock.Step(240);
                Expect.Near(9, ControlPass.Run(EventType.Repaint, 150, 10, bar(value)), 1e-5f, "nor at 240 ms");
                EngineClock.Step(20);
                value = ControlPass.Run(EventType.Repaint, 150, 10, bar(value));
                Expect.Near(18, value, 1e-4f, "the first repeat");
                Expect.Near(18, ControlPass.Run(EventType.Repaint, 150, 10, bar(value)), 1e-4f, "then not before 30 ms");
                int repeats = 0;
                while (GUIUtility.HotControl != 0 && repeats < 20)
                {
                    EngineClock.Step(31);
                    value = ControlPass.Run(EventType.Repaint, 150, 10, bar(value));
                    ++repeats;
                }
                // The thumb over 144 to 164 holds the pointer: the repeat ends and lets go.
                Expect.Near(72, value, 1e-3f, "stepped until the thumb reached the pointer");
                Expect.Equal(0, GUIUtility.HotControl, "and let go");
            }
            finally
            {
                LetGo();
            }
        }
    }
}
