using CorvidEngine;

namespace CorvidApiTests
{
    // A push control: takes the pointer on a press inside and fires on the release inside.
    public class TapControl : MonoBehaviour
    {
        public static int fired;
        public static int hot;
        static readonly Rect s_Area = new Rect(0, 0, 100, 100000);
        static readonly int s_Hint = "TapControl".GetHashCode();

        void OnGUI()
        {
            Event evt = Event.activeEvent;
            int id = GUIUtility.AllocateControlID(s_Hint, FocusKind.Button, s_Area);
            switch (evt.TypeForControl(id))
            {
                case EventType.MouseDown:
                    if (s_Area.Contains(evt.mousePosition))
                    {
                        GUIUtility.HotControl = id;
                        hot = id;
                        evt.Consume();
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.HotControl == id)
                    {
                        GUIUtility.HotControl = 0;
                        evt.Consume();
                        if (s_Area.Contains(evt.mousePosition))
                            ++fired;
                    }
                    break;
            }
        }
    }

    public static class GUITapTests
    {
        static void Frame(string input)
        {
            EngineClock.Step(20);
            EngineClock.PlayInput(input);
            EngineClock.RunGUI();
        }


        // Each timeline is read afresh, so a touch still down is named again before it ends;
        // its end reaches the GUI as a release in the frame after.
        static void Release(float x)
        {
            Frame("0 touch 1 began 50 50 1\n0 touch 1 ended " + x + " 50 1\n");
            Frame("");
        }

        public static void AScriptedTapFiresTheControlOnce()
        {
            GameObject holder = new GameObject("tap", typeof(TapControl));
            TapControl.fired = 0;
            try
            {
                Frame("0 touch 1 began 50 50 1\n");
                Expect.True(TapControl.hot != 0 && GUIUtility.HotControl == TapControl.hot, "the press takes the pointer");
                Release(50);
                Expect.Equal(1, TapControl.fired, "fired once, on the release inside");
                Expect.Equal(0, GUIUtility.HotControl, "the release lets go");

                Frame("0 touch 1 began 50 50 1\n");
                Release(500);
                Expect.Equal(1, TapControl.fired, "a press released outside never fires");
                Expect.Equal(0, GUIUtility.HotControl, "and lets go too");
            }
            finally
            {
                Object.DestroyObject(holder);
                EngineClock.Step(10);
            }
        }
    }
}
