using System;
using System.Collections.Generic;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUIWindowTests
    {
        static readonly List<string> s_Log = new List<string>();
        static readonly Rect[] s_Rects = { new Rect(0, 0, 50, 50), new Rect(100, 0, 50, 50), new Rect(200, 0, 50, 50) };

        static void Logged(int id)
        {
            Event evt = Event.activeEvent;
            s_Log.Add("w" + id + " " + evt.type + (evt.type == EventType.MouseDown ? " " + evt.mousePosition.x + "," + evt.mousePosition.y : ""));
        }

        static string TakeLog()
        {
            string text = string.Join(" | ", s_Log.ToArray());
            s_Log.Clear();
            return text;
        }

        // Windows 1, 2 and 3 declared in that order, each logging the events it sees.
        static void Frame(EventType type, float x, float y)
        {
            GUIWindowDriver.Run(GUIWindowDriver.NewEvent(type, x, y), () => {
                for (int i = 0; i < 3; ++i)
                    GUI.DeclareWindow(i + 1, s_Rects[i], Logged, "window " + (i + 1));
            });
        }

        const BindingFlags kStatic = BindingFlags.Static | BindingFlags.NonPublic;

        static Dictionary<int, GUIWindowRecord> Windows()
        {
            GUIWindowList list = (GUIWindowList)typeof(GUIWindowList).GetField("currentList", kStatic).GetValue(null);
            return list.windows;
        }

        static int FocusedWindow()
        {
            return (int)typeof(GUI).GetField("focusedWindowId", kStatic).GetValue(null);
        }

        static string Depths()
        {
            string text = "";
            for (int id = 1; id <= 3; ++id)
                text += (id > 1 ? " " : "") + Windows()[id].depth;
            return text;
        }

        static void Start()
        {
            GUIWindowDriver.ClearWindows();
            Frame(EventType.Layout, 0, 0);
            TakeLog();
        }

        public static void WindowsDrawBackToFrontAndAPressRaisesAndFocuses()
        {
            Start();
            Expect.Equal("0 1 2", Depths(), "new windows go behind the others");
            Frame(EventType.Repaint, 0, 0);
            Expect.Equal("w3 Repaint | w2 Repaint | w1 Repaint", TakeLog(), "window 1 drawn last, in front");

            Frame(EventType.MouseDown, 210, 10);
            Expect.Equal("w3 MouseDown 10,10", TakeLog(), "window 3's function sees the press in its own coordinates");
            Expect.Equal("1 2 0", Depths(), "window 3 in front, the others behind in their order");
            Expect.Equal(3, FocusedWindow(), "and focused");

            Frame(EventType.MouseDown, 500, 300);
            Expect.Equal("", TakeLog(), "a press outside every window reaches none");
            Expect.Equal(-1, FocusedWindow(), "and takes the focus");
            Expect.Equal("1 2 0", Depths(), "with no change of order, no renumbering");
        }

        static void InPass(Action body)
        {
            GUIPassDriver.Run(GUIWindowDriver.NewEvent(EventType.Repaint, 0, 0), () => body());
        }

        public static void RaisingLoweringAndForgetting()
        {
            Start();
            InPass(() => GUI.RaiseWindow(3));
            Expect.Equal("0 1 -1", Depths(), "raised in front of depth 0");
            InPass(() => GUI.LowerWindow(1));
            Expect.Equal("2 1 -1", Depths(), "lowered behind the back-most");
            Frame(EventType.MouseDown, 500, 300);
            Expect.Equal("2 1 0", Depths(), "a press outside renumbers a changed order");

            // Only window 1 declared in a layout event: the others are gone.
            GUIWindowDriver.Run(GUIWindowDriver.NewEvent(EventType.Layout, 0, 0), () => GUI.DeclareWindow(1, s_Rects[0], Logged, "one"));
            Expect.Equal(1, Windows().Count, "undeclared windows are forgotten");
            LogRecorder.Expects(() => InPass(() => GUI.RaiseWindow(2)), "raising a forgotten window", "Error:No GUI window has the ID 2");
            Expect.Raises<InvalidOperationException>(() => GUI.RaiseWindow(1), "outside a GUI pass");
        }

        static Rect s_Dragged;

        static void Draggable(int id)
        {
            GUI.DragCurrentWindow();
        }

        static void DragFrame(EventType type, float x, float y, Rect declared)
        {
            GUIWindowDriver.Run(GUIWindowDriver.NewEvent(type, x, y), () => {
                s_Dragged = GUI.DeclareWindow(1, declared, Draggable, "drag me");
            });
        }

        public static void ADragMovesTheWindowUntilTheCallerTakesTheRectangle()
        {
            GUIWindowDriver.ClearWindows();
            Rect start = new Rect(100, 100, 50, 40);
            DragFrame(EventType.Layout, 0, 0, start);
            DragFrame(EventType.MouseDown, 148, 138, start);
            Expect.True(GUIUtility.HotControl != 0, "a press anywhere in the window starts the drag");
            DragFrame(EventType.MouseDrag, 158, 168, start);
            Rect dragged = new Rect(110, 130, 50, 40);
            Expect.Equal(dragged, s_Dragged, "the declaration after the drag answers the dragged rectangle over the caller's");
            DragFrame(EventType.MouseUp, 158, 168, s_Dragged);
            Expect.Equal(0, GUIUtility.HotControl, "the release ends the drag");
            DragFrame(EventType.Layout, 0, 0, s_Dragged);
            Expect.Equal(dragged, s_Dragged, "fed back, the rectangle stays");
            DragFrame(EventType.Layout, 0, 0, start);
            Expect.Equal(start, s_Dragged, "the dragged one came once: the caller's counts again");

            LogRecorder.Expects(() => InPass(() => GUI.DragCurrentWindow()), "a drag outside a window function",
                "Error:Windows can only be dragged from inside their own window function.");
        }

        static void Throwing(int id)
        {
            throw new InvalidOperationException("thrown from a window");
        }

        static object Internal(Type type, string name)
        {
            FieldInfo field = type.GetField(name, kStatic);
            return field != null ? field.GetValue(null) : type.GetProperty(name, kStatic).GetValue(null, null);
        }

        public static void EmptyStyledAndThrowingWindows()
        {
            GUIWindowDriver.ClearWindows();
            Action<EventType, GUIWindowFunction> frame = (type, function) => GUIWindowDriver.Run(GUIWindowDriver.NewEvent(type, 10, 10), () => {
                GUI.DeclareWindow(1, s_Rects[0], function, "no frame", GUIStyle.EmptyStyle);
            });
            frame(EventType.Layout, Logged);
            frame(EventType.Repaint, Logged);
            Expect.True(TakeLog().EndsWith("w1 Repaint"), "a window without a frame still runs its function");

            // Laid out unfocused: the function runs with keyboard focus hidden.
            Expect.Raises<TargetInvocationException>(() => frame(EventType.Layout, Throwing), "the exception reaches the pass");
            Expect.Equal(true, Internal(typeof(GUIStyle), "showKeyboardFocus"), "keyboard focus shows again");
            Expect.Equal(-1, Internal(typeof(GUI), "CurrentWindowID"), "no window function runs");

            // A press runs it from the windows' step: its clip is gone afterwards.
            IDList list = GUIUtility.GetInGameWindowsIDList();
            GUIPassDriver.CallUtility("SetBeginGUIArguments", GUIWindowDriver.NewEvent(EventType.MouseDown, 10, 10), 0, 0, true, list);
            GUIPassDriver.CallUtility("BeginGUI");
            Rect screen = GUIClip.GetVisibleRect();
            string thrown = null;
            try
            {
                typeof(GUI).GetMethod("BeginWindows", kStatic).Invoke(null, new object[] { 0, list, 0 });
            }
            catch (TargetInvocationException e)
            {
                thrown = e.InnerException.Message;
            }
            Rect visible = GUIClip.GetVisibleRect();
            GUIPassDriver.CallUtility("EndGUI", true, false, list);
            Expect.Equal("thrown from a window", thrown, "the window function threw");
            Expect.Equal(screen, visible, "its clip was popped");
        }
    }
}
