using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    // Scroll bars of (0, 0, 240, 20): 20-pixel step buttons at both ends of a 200-pixel track,
    // from 0 to 100 with a thumb span of 10; then scroll views and groups.
    public static class GUIScrollViewTests
    {
        static readonly GUIStyle s_Track = new GUIStyle();
        static readonly GUIStyle s_Thumb = new GUIStyle();
        static readonly GUIStyle s_Button = ControlPass.Style(20, 0);

        static Func<float> Bar(float value, float y, float left, float right)
        {
            return () => GUI.DoScroller(new Rect(0, y, 240, 20), value, 10, left, right, s_Track, s_Thumb, s_Button, s_Button, true);
        }

        static void LetGo()
        {
            GUIUtility.HotControl = 0;
            GUI.valueChanged = false;
        }

        static float Tap(Func<float> bar, float x, float y)
        {
            ControlPass.Run(EventType.MouseDown, x, y, bar);
            return ControlPass.Run(EventType.MouseUp, x, y, bar);
        }

        public static void TappingAStepButtonStepsOnceTowardsItsEnd()
        {
            object[][] cases =
            {
                // value, left, right, pointer x, expected
                new object[] { 0f, 0f, 100f, 230f, 10f },
                new object[] { 90f, 0f, 100f, 230f, 90f },
                new object[] { 50f, 0f, 100f, 10f, 40f },
                // Reversed: the second button goes down, the value stays in [0, 90].
                new object[] { 50f, 100f, 0f, 230f, 40f },
                new object[] { 5f, 100f, 0f, 230f, 0f },
                new object[] { 90f, 100f, 0f, 10f, 90f },
            };
            try
            {
                foreach (object[] c in cases)
                {
                    GUI.valueChanged = false;
                    float value = Tap(Bar((float)c[0], 0, (float)c[1], (float)c[2]), (float)c[3], 10);
                    Expect.Equal(c[4], value, "a tap at " + c[3] + " from " + c[0] + " between " + c[1] + " and " + c[2]);
                    Expect.True(GUI.valueChanged, "changes the value");
                }
            }
            finally
            {
                LetGo();
            }
        }

        public static void AHeldStepButtonRepeatsAfter250MsThenEvery30()
        {
            try
            {
                float value = 0;
                ControlPass.Run(EventType.MouseDown, 230, 10, Bar(value, 0, 0, 100));
                value = ControlPass.Run(EventType.Repaint, 230, 10, Bar(value, 0, 0, 100));
                Expect.Equal(10f, value, "a step at once");
                EngineClock.Step(240);
                value = ControlPass.Run(EventType.Repaint, 230, 10, Bar(value, 0, 0, 100));
                Expect.Equal(10f, value, "none before 250 ms");
                EngineClock.Step(20);
                value = ControlPass.Run(EventType.Repaint, 230, 10, Bar(value, 0, 0, 100));
                Expect.Equal(20f, value, "the first repeat");
                EngineClock.Step(20);
                value = ControlPass.Run(EventType.Repaint, 230, 10, Bar(value, 0, 0, 100));
                Expect.Equal(20f, value, "none 20 ms later");
                for (int i = 0; i < 10; ++i)
                {
                    EngineClock.Step(31);
                    value = ControlPass.Run(EventType.Repaint, 230, 10, Bar(value, 0, 0, 100));
                }
                Expect.Equal(90f, value, "stopped at 100 - 10");
                ControlPass.Run(EventType.MouseUp, 230, 10, Bar(value, 0, 0, 100));
            }
            finally
            {
                LetGo();
            }
        }

        public static void AnotherScrollBarsButtonRestartsTheDelay()
        {
            float first = 0, second = 0;
            Func<float> both = () => {
                first = GUI.DoScroller(new Rect(0, 0, 240, 20), first, 10, 0, 100, s_Track, s_Thumb, s_Button, s_Button, true);
                second = GUI.DoScroller(new Rect(0, 40, 240, 20), second, 10, 0, 100, s_Track, s_Thumb, s_Button, s_Button, true);
                return 0;
            };
            try
            {
                ControlPass.Run(EventType.MouseDown, 230, 10, both);
                ControlPass.Run(EventType.Repaint, 230, 10, both);
                EngineClock.Step(260);
                ControlPass.Run(EventType.Repaint, 230, 10, both);
                Expect.Equal(20f, first, "the first bar repeats");
                // Let go away from the button: its repeat is not cleared.
                ControlPass.Run(EventType.MouseUp, 500, 500, both);
                ControlPass.Run(EventType.MouseDown, 230, 50, both);
                ControlPass.Run(EventType.Repaint, 230, 50, both);
                Expect.Equal(10f, second, "the second bar steps at once");
                EngineClock.Step(40);
                ControlPass.Run(EventType.Repaint, 230, 50, both);
                Expect.Equal(10f, second, "and waits 250 ms again");
                EngineClock.Step(220);
                ControlPass.Run(EventType.Repaint, 230, 50, both);
                Expect.Equal(20f, second, "then repeats");
                ControlPass.Run(EventType.MouseUp, 230, 50, both);
            }
            finally
            {
                LetGo();
            }
        }

        // A 100 x 100 view; bars 10 wide and high named after the skin's slots, so the skin
        // answers their thumbs and buttons.
        static GUIStyle Bar(string name, float fixedWidth, float fixedHeight)
        {
            GUIStyle style = ControlPass.Style(fixedWidth, fixedHeight);
            style.name = name;
            return style;
        }

        static readonly GUIStyle s_HorizontalBar = Bar("horizontalscrollbar", 0, 10);
        static readonly GUIStyle s_VerticalBar = Bar("verticalscrollbar", 10, 0);
        static readonly Rect kView = new Rect(30, 40, 100, 100);

        struct Opened
        {
            public Vector2 scroll;
            public Vector2 origin;
            public int nextID;
        }

        static Opened Open(EventType type, Vector2 scroll, Rect content)
        {
            Opened opened = new Opened();
            GUIPassDriver.Run(GUIPassDriver.NewEvent(type, 0, 0), () => {
                opened.scroll = GUI.OpenScrollView(kView, scroll, content, false, false, s_HorizontalBar, s_VerticalBar);
                opened.origin = GUIClip.Unclip(Vector2.zero);
                GUI.CloseScrollView();
                opened.nextID = GUIUtility.AllocateControlID(77, FocusKind.Passive);
            });
            return opened;
        }

        public static void FittingContentShowsNoBarsAndScrollsNowhere()
        {
            Vector2 given = new Vector2(5, 7);
            Rect content = new Rect(10, 20, 50, 50);
            Opened layout = Open(EventType.Layout, given, content);
            Expect.Equal(given, layout.scroll, "layout answers the position given");
            foreach (EventType type in new[] { EventType.MouseDown, EventType.Repaint })
            {
                Opened opened = Open(type, given, content);
                Expect.Equal(Vector2.zero, opened.scroll, "no bars on " + type);
                Expect.Equal(new Vector2(20, 20), opened.origin, "the content's origin at the view's, less its own offset, on " + type);
            }
        }

        public static void TallContentBringsTheVerticalBarAndCanBringTheHorizontal()
        {
            Vector2 given = new Vector2(30, 50);
            object[][] cases =
            {
                // content width, expected scroll
                new object[] { 80f, new Vector2(0, 50) },
                // 95 fits 100 but not the 90 the vertical bar leaves.
                new object[] { 95f, new Vector2(5, 50) },
            };
            foreach (object[] c in cases)
            {
                Opened opened = Open(EventType.Repaint, given, new Rect(0, 0, (float)c[0], 300));
                Expect.Equal(c[1], opened.scroll, "content " + c[0] + " wide, clamped by the bars");
                Vector2 scroll = (Vector2)c[1];
                Expect.Equal(new Vector2(30 - scroll.x, 40 - scroll.y), opened.origin, "the content moved by the scroll position");
            }
        }

        public static void ControlIDsAfterAScrollViewStayPutWithOrWithoutBars()
        {
            int expected = Open(EventType.Layout, Vector2.zero, new Rect(0, 0, 50, 50)).nextID;
            foreach (Rect content in new[] { new Rect(0, 0, 50, 50), new Rect(0, 0, 50, 300), new Rect(0, 0, 300, 300) })
                foreach (EventType type in new[] { EventType.Layout, EventType.MouseDown, EventType.Repaint })
                    Expect.Equal(expected, Open(type, Vector2.zero, content).nextID, "after a view of " + content + " on " + type);
        }

        public static void TheWheelMovesTheStoredPositionWhichTheNextOpeningTakes()
        {
            Rect content = new Rect(0, 0, 50, 130);
            Event wheel = GUIPassDriver.NewEvent(EventType.ScrollWheel, 50, 60);
            typeof(Event).GetField("m_Delta", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(wheel, new Vector2(0, 3));
            GUIPassDriver.Run(wheel, () => {
                GUI.OpenScrollView(kView, Vector2.zero, content, false, false, s_HorizontalBar, s_VerticalBar);
                GUI.CloseScrollView();
            });
            Expect.Equal(EventType.Used, wheel.type, "the wheel over the view is used");
            Expect.Equal(new Vector2(0, 30), Open(EventType.Repaint, Vector2.zero, content).scroll, "60 down, clamped to 130 - 100");
        }

        public static void ClosingAScrollViewThatIsNotOpenRaises()
        {
            bool raised = false;
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Repaint, 0, 0), () => {
                try
                {
                    GUI.CloseScrollView();
                }
                catch (InvalidOperationException)
                {
                    raised = true;
                }
            });
            Expect.True(raised, "an empty stack");
        }

        // The manager records mouse use only in its repaint, where groups draw instead.
        public static void AGroupPlacesItsControlsRelativeToItself()
        {
            Vector2 inside = new Vector2(-1, -1), after = new Vector2(-1, -1);
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Repaint, 0, 0), () => {
                GUI.OpenGroup(new Rect(30, 40, 50, 50), new GUIStyle());
                inside = GUIClip.Unclip(Vector2.zero);
                GUI.CloseGroup();
                after = GUIClip.Unclip(Vector2.zero);
            });
            Expect.Equal(new Vector2(30, 40), inside, "inside the group");
            Expect.Equal(Vector2.zero, after, "after it closes");
        }
    }
}
