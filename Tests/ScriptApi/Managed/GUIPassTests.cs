using System;
using System.Collections.Generic;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUIPassTests
    {
        const int kHintA = 11;
        const int kHintB = 22;

        static Event Layout() { return GUIPassDriver.NewEvent(EventType.Layout, 0, 0); }

        public static void IDsFollowTheHintOrderOfEveryPass()
        {
            int[] first = new int[3];
            int[] second = new int[3];
            int[] skipped = new int[2];
            GUIPassDriver.Run(Layout(), () => {
                first[0] = GUIUtility.AllocateControlID(kHintA, FocusKind.Button);
                first[1] = GUIUtility.AllocateControlID(kHintB, FocusKind.Button);
                first[2] = GUIUtility.AllocateControlID(kHintA, FocusKind.Button);
            });
            GUIPassDriver.Run(Layout(), () => {
                for (int i = 0; i < 3; ++i)
                    second[i] = GUIUtility.AllocateControlID(i == 1 ? kHintB : kHintA, FocusKind.Button);
            });
            GUIPassDriver.Run(Layout(), () => {
                skipped[0] = GUIUtility.AllocateControlID(kHintB, FocusKind.Button);
                skipped[1] = GUIUtility.AllocateControlID(kHintA, FocusKind.Button);
            });
            Expect.True(first[1] == first[0] + 1 && first[2] == first[0] + 2, "A, B, A: three new IDs");
            Expect.True(second[0] == first[0] && second[1] == first[1] && second[2] == first[2], "the same hints again: the same IDs");
            Expect.True(skipped[0] == first[1] && skipped[1] == first[2], "B, A: the first A is not revisited");

            int afterSkip = 0;
            GUIPassDriver.Run(Layout(), () => {
                GUIUtility.SkipToControlID(-12345);
                afterSkip = GUIUtility.AllocateControlID(kHintA, FocusKind.Button);
            });
            Expect.Equal(first[0], afterSkip, "a skip to an absent ID leaves the position");

            int onUsed = 0;
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Used, 0, 0), () => { onUsed = GUIUtility.AllocateControlID(kHintA, FocusKind.Button); });
            Expect.Equal(-1, onUsed, "a used event gets ID -1");
        }

        public static void AListWithoutItsRecordRaises()
        {
            IDList orphan = new IDList();
            Event.activeEvent = Layout();
            try
            {
                Expect.Raises<NullReferenceException>(() => orphan.AllocateControlID(kHintA, FocusKind.Button),
                    "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour", "an ID");
                Expect.Raises<NullReferenceException>(() => orphan.SkipToControlID(3),
                    "SkipToControlID accessing GUI state from destroyed monobehaviour", "a skip");
                Expect.Raises<NullReferenceException>(() => orphan.ResetForPass(true),
                    "ResetIDx accessing GUI state from destroyed monobehaviour", "a reset");
            }
            finally
            {
                Event.activeEvent = null;
            }
        }

        struct TabCase
        {
            public int fields;
            public int keyboardOn;
            public int direction;
            public int expected;

            public TabCase(int fields, int keyboardOn, int direction, int expected)
            {
                this.fields = fields;
                this.keyboardOn = keyboardOn;
                this.direction = direction;
                this.expected = expected;
            }
        }

        // Fields A, B, C are indexes 0, 1, 2; -1 is a control that is no text field.
        public static void TabCyclesOverTheFocusableControls()
        {
            TabCase[] cases = {
                new TabCase(3, 1, 1, 2), new TabCase(3, 1, -1, 0), new TabCase(3, 0, -1, 2), new TabCase(3, 2, 1, 0),
                new TabCase(3, -1, 1, 0), new TabCase(3, -1, -1, 2), new TabCase(2, 1, -1, 0), new TabCase(2, 1, 1, 0),
            };
            foreach (TabCase c in cases)
            {
                int[] ids = new int[3];
                Action fields = () => {
                    GUIUtility.AllocateControlID(kHintB, FocusKind.Button, new Rect(0, 0, 10, 10));
                    for (int i = 0; i < c.fields; ++i)
                        ids[i] = GUIUtility.AllocateControlID(kHintA, FocusKind.Keyboard, new Rect(0, 20 * i, 10, 10));
                };
                GUIPassDriver.Run(Layout(), fields);
                GUIPassDriver.CallUtility("Internal_SetKeyboardControl", c.keyboardOn >= 0 ? ids[c.keyboardOn] : 999999);
                GUIPassDriver.CallUtility("BeginTabControlSearch");
                GUIPassDriver.Run(Event.KeyEventFromString("tab"), fields);
                GUIPassDriver.CallUtility("EndTabControlSearch", c.direction);
                Expect.Equal(ids[c.expected], GUIUtility.KeyboardControl,
                    string.Format("{0} fields, keyboard on {1}, direction {2}", c.fields, c.keyboardOn, c.direction));
            }
            GUIPassDriver.CallUtility("Internal_SetKeyboardControl", 0);
        }

        class Listener : KeyboardFocusListener
        {
            public static string log = "";
            public void OnFocus() { log += "gained "; }
            public void OnLostFocus() { log += "lost "; }
        }

        class DerivedListener : Listener {}

        public static void StateObjectsAndKeyboardNotifications()
        {
            const int id = 424242;
            object made = GUIUtility.FetchStateObject(typeof(DerivedListener), id);
            Expect.True(made is DerivedListener && GUIUtility.FetchStateObject(typeof(DerivedListener), id) == made, "made once, then found");
            Expect.True(GUIUtility.PeekStateObject(typeof(Listener), id) == made, "peeked by a base type");
            Expect.True(GUIUtility.PeekStateObject(typeof(string), id) == null, "not of another type");
            object replaced = GUIUtility.FetchStateObject(typeof(Listener), id);
            Expect.True(replaced != made && replaced.GetType() == typeof(Listener), "fetched by exact type: replaced");

            Listener.log = "";
            GUIUtility.KeyboardControl = id;
            GUIUtility.KeyboardControl = id;
            GUIUtility.KeyboardControl = 0;
            Expect.Equal("gained lost gained lost ", Listener.log, "the same ID again notifies lost, then gained");
        }

        public static void LeavingAPassEndsItQuietly()
        {
            Expect.True(GUIPassDriver.Run(Layout(), () => GUIUtility.LeaveGUIPass()), "LeaveGUIPass");
            Expect.True(GUIPassDriver.Run(Layout(), () => { throw new Exception("wrapped", new LeaveGUIPassException()); }), "a wrapped leave");
            Expect.True(!GUIPassDriver.Run(Layout(), () => { throw new InvalidOperationException("other"); }), "any other exception is not the script side's");
            Expect.True(!(bool)GUIPassDriver.CallUtility("EndGUIFromException", new object[] { null }), "no exception");
            // The failed pass left its state; the next pass starts over.
            GUIPassDriver.Run(Layout(), () => {});
            Expect.Raises<InvalidOperationException>(() => GUIUtility.RequireGUIPass(), "outside a pass");
            Expect.Raises<InvalidOperationException>(() => { GUISkin s = GUI.skin; }, "the skin outside a pass");
        }

        public static void NamedControls()
        {
            int first = 0;
            int second = 0;
            GUIPassDriver.Run(Layout(), () => {
                GUIUtility.SetNameForNextControl("first field");
                first = GUIUtility.AllocateControlID(kHintA, FocusKind.Keyboard);
                second = GUIUtility.AllocateControlID(kHintA, FocusKind.Keyboard);
            });
            GUIPassDriver.Run(Layout(), () => GUIUtility.FocusControlByName("first field"));
            Expect.Equal(first, GUIUtility.KeyboardControl, "focused by name");
            Expect.Equal("first field", GUIUtility.NameOfFocusedControl(), "the focused control's name");
            GUIUtility.KeyboardControl = second;
            Expect.Equal("", GUIUtility.NameOfFocusedControl(), "only the first control got the name");
            GUIUtility.KeyboardControl = -1;
            Expect.Equal("", GUIUtility.NameOfFocusedControl(), "a negative keyboard control");
            GUIUtility.KeyboardControl = 0;
        }

        public static void ScalingAboutAPointKeepsThePoint()
        {
            Vector2 pivot = Vector2.zero;
            Vector2 away = Vector2.zero;
            GUIPassDriver.Run(Layout(), () => {
                GUIUtility.ScaleGUIAboutPoint(new Vector2(2, 2), new Vector2(100, 100));
                pivot = GUIUtility.GUIPointToScreen(new Vector2(100, 100));
                away = GUIUtility.GUIPointToScreen(new Vector2(110, 100));
            });
            Expect.Equal(new Vector2(100, 100), pivot, "the pivot stays");
            Expect.Equal(new Vector2(120, 100), away, "distances from it double");
        }

        struct ScrollCase
        {
            public Rect target;
            public Vector2 expected;
            public ScrollCase(Rect target, Vector2 expected) { this.target = target; this.expected = expected; }
        }

        public static void ScrollToRectScrollsTheLeast()
        {
            ScrollCase[] cases = {
                new ScrollCase(new Rect(150, 10, 20, 20), new Vector2(70, 0)),
                new ScrollCase(new Rect(-30, 10, 20, 20), new Vector2(-30, 0)),
                new ScrollCase(new Rect(-50, 0, 300, 10), new Vector2(100, 0)),
                new ScrollCase(new Rect(10, 10, 20, 20), new Vector2(0, 0)),
                new ScrollCase(new Rect(10, 120, 20, 20), new Vector2(0, 40)),
                new ScrollCase(new Rect(float.NaN, 10, 20, 20), new Vector2(0, 0)),
            };
            foreach (ScrollCase c in cases)
            {
                ScrollAreaState state = new ScrollAreaState();
                state.visibleRect = new Rect(0, 0, 100, 100);
                state.ScrollToRect(c.target);
                Expect.Equal(c.expected, state.scrollPosition, "target " + c.target);
                Expect.True(state.apply && !state.hasScrollTarget, "applied, target cleared: " + c.target);
            }
            bool raised = false;
            GUIPassDriver.Run(Layout(), () => {
                try
                {
                    GUI.ScrollToRect(new Rect(0, 0, 1, 1));
                }
                catch (NullReferenceException)
                {
                    raised = true;
                }
            });
            Expect.True(raised, "no scroll view open");
        }

        public static void ContentAndItsSharedTemporaries()
        {
            GUILabelContent fresh = new GUILabelContent();
            Expect.True(fresh.text == "" && fresh.tooltip == "" && fresh.image == null, "a new content");
            Expect.Equal("", new GUILabelContent((Texture)null).text, "an image content has an empty text");
            Expect.Equal(0, fresh.GetTextHash(), "an empty text hashes 0");
            fresh.text = null;
            Expect.Equal(0, fresh.GetTextHash(), "so does none");
            Expect.Equal(unchecked("go".GetHashCode() * 37), new GUILabelContent("go").GetTextHash(), "a text");
            GUILabelContent one = GUILabelContent.ForText("one");
            Expect.True(GUILabelContent.ForText("two") == one && one.text == "two", "one shared object with the last text");
            GUILabelContent both = GUILabelContent.ForTextAndImage("x", null);
            both.tooltip = "kept";
            Expect.Equal("kept", GUILabelContent.ForTextAndImage("y", null).tooltip, "the tooltip stays");
            GUILabelContent[] list = GUILabelContent.ListForTexts(new string[] { "a", "b", "c" });
            Expect.True(list.Length == 3 && list[0] != list[1] && list[2].text == "c" && list[1].tooltip == "", "three new contents");
            Expect.Raises<NullReferenceException>(() => GUILabelContent.ListForTexts(null), "a null array");
        }

        public static void EmptyGroupsTakeTheirSizeFromPaddingAndParameters()
        {
            GUIPassDriver.Run(Layout(), () => {});
            Rect owner = GUILayoutSystem.current.topGroup.rect;
            Expect.Equal(new Rect(0, 0, 0, 0), owner, "an owner pass with no children");

            Event.activeEvent = Layout();
            try
            {
                GUILayoutSystem.BeginWindowPass(77, GUIStyle.EmptyStyle, new GUILayoutParam[] { GUIAutoLayout.Width(200), GUIAutoLayout.Height(120) });
                GUILayoutSystem.ComputeLayout();
                Rect window = GUILayoutSystem.current.topGroup.rect;
                Expect.True(window.width == 200 && window.height == 120, "fixed parameters win over the measured padding: " + window);

                GUILayoutBlock group = new GUILayoutBlock();
                group.ApplyParams(new GUILayoutParam[] { new GUILayoutParam(GUILayoutParamKind.MinWidth, 80f), new GUILayoutParam(GUILayoutParamKind.MaxWidth, 50f) });
                Expect.True(group.minWidth == 50 && group.maxWidth == 50 && group.widthStretch == 0, "max after min");
                group = new GUILayoutBlock();
                group.ApplyParams(new GUILayoutParam[] { new GUILayoutParam(GUILayoutParamKind.MaxWidth, 50f), new GUILayoutParam(GUILayoutParamKind.MinWidth, 80f) });
                Expect.True(group.minWidth == 80 && group.maxWidth == 80, "min after max");
                group = new GUILayoutBlock();
                GUILayoutBlock applied = group;
                Expect.Raises<InvalidCastException>(() => applied.ApplyParams(new GUILayoutParam[] {
                    new GUILayoutParam(GUILayoutParamKind.FixedHeight, 5f), new GUILayoutParam(GUILayoutParamKind.StretchWidth, 1f) }), "a float stretch");
                Expect.True(group.minHeight == 5, "the parameter before stays applied");
            }
            finally
            {
                Event.activeEvent = null;
            }
        }

        static int FocusableCount()
        {
            IDList list = GUIUtility.GetInGameWindowsIDList();
            object controls = typeof(IDList).GetProperty("focusableControls", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).GetValue(list, null);
            return ((List<int>)controls).Count;
        }

        public static void KeyDownPassesListTheFocusableControlsUntilTheNextLayout()
        {
            Action fields = () => {
                GUIUtility.AllocateControlID(kHintB, FocusKind.Passive);
                GUIUtility.AllocateControlID(kHintA, FocusKind.Keyboard);
                GUIUtility.AllocateControlID(kHintA, FocusKind.Keyboard);
            };
            GUIPassDriver.Run(Layout(), fields);
            Expect.Equal(0, FocusableCount(), "a layout pass starts the list over");
            GUIPassDriver.Run(Event.KeyEventFromString("a"), fields);
            Expect.Equal(2, FocusableCount(), "a key-down pass lists the fields in drawing order");
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Repaint, 0, 0), fields);
            Expect.Equal(2, FocusableCount(), "other passes list nothing");
            GUIPassDriver.Run(Layout(), fields);
            Expect.Equal(0, FocusableCount(), "until the next layout");
        }

        public static void NoSkinIsCurrentWithoutADefaultSkin()
        {
            foreach (int mode in new int[] { -1, 0, 1, 2, 3 })
                Expect.True(GUIUtility.LoadSkinForMode(mode) == null, "mode " + mode);
            GUISkin current = null;
            bool ran = GUIPassDriver.Run(Layout(), () => { current = GUI.skin; });
            Expect.True(ran && current == null, "the pass runs without a skin");
        }

        public static void EngineStateReachedThroughTheGUIClasses()
        {
            GUIUtility.MouseUsed = true;
            Expect.Equal(false, GUIUtility.MouseUsed, "the mouse-used flag is kept only while a repaint runs");
            GUIUtility.systemCopyBuffer = "copied {0}";
            Expect.Equal("copied {0}", GUIUtility.systemCopyBuffer, "the copy buffer");
            GUIUtility.systemCopyBuffer = null;
            Expect.Equal("", GUIUtility.systemCopyBuffer, "emptied");
            GUIUtility.textFieldInput = true;
            Expect.Equal(true, GUIUtility.textFieldInput, "the text-field-input flag");
            GUIUtility.textFieldInput = false;
            int depth = GUI.depth;
            GUI.depth = -3;
            Expect.Equal(-3, GUI.depth, "the depth");
            GUI.depth = depth;
            Expect.Equal(true, GUI.usePageScrollbars, "page scroll bars");
        }
    }
}
