using System.Reflection;
using CorvidEngine;

namespace CorvidTests
{
    // A label, a push button, a hold button and a toggle; what they answer goes to the step log.
    public class GUIControlProbe : MonoBehaviour
    {
        public static bool controlsEnabled = true;
        public static bool toggle;
        // Further rows of a label and a button each, below the controls above.
        public static int rows;
        const int kMaxRows = 40;
        static readonly string[] s_RowTexts = RowTexts();

        static string[] RowTexts()
        {
            string[] texts = new string[kMaxRows];
            for (int i = 0; i < kMaxRows; ++i)
                texts[i] = "Row " + i;
            return texts;
        }

        void OnGUI()
        {
            GUI.controlsEnabled = controlsEnabled;
            GUI.DrawLabel(new Rect(10, 10, 200, 30), "Label");
            if (GUI.PushButton(new Rect(10, 50, 200, 40), "Button"))
                StepLog.Note("pushed");
            if (GUI.HoldButton(new Rect(10, 150, 100, 40), "Hold"))
                StepLog.Note("held");
            bool toggled = GUI.CheckToggle(new Rect(10, 100, 100, 30), toggle, "Toggle");
            if (GUI.valueChanged)
                StepLog.Note("toggled " + toggled);
            toggle = toggled;
            for (int i = 0; i < rows; ++i)
            {
                GUI.DrawLabel(new Rect(300, 10 + i * 12, 100, 12), s_RowTexts[i]);
                if (GUI.PushButton(new Rect(400, 10 + i * 12, 100, 12), s_RowTexts[i]))
                    StepLog.Note("row pushed");
            }
        }

        public static long AllocatedBytes() { return System.GC.GetAllocatedBytesForCurrentThread(); }

        public static int HotControl() { return GUIUtility.HotControl; }

        // Styles outside a pass: defaults, setters that re-apply, the skin's lookups.
        public static string StyleDefaults()
        {
            CorvidEngine.GUIStyle style = new CorvidEngine.GUIStyle();
            return style.name.Length + " " + style.clipping + " " + style.stretchWidth + " " + style.stretchHeight + " " + style.normal.textColor + " " + (style.normal.background == null);
        }

        public static string SkinLookups()
        {
            GUISkin skin = new GUISkin();
            CorvidEngine.GUIStyle button = skin.FindStyle("BuTtOn");
            CorvidEngine.GUIStyle missing = skin.FindStyle("nothing");
            CorvidEngine.GUIStyle error = skin.GetStyle("nothing");
            return (button == skin.button) + " " + button.name + " " + (missing == null) + " " + (error == GUISkin.ErrorStyle) + " " + error.normal.textColor + " " + error.stretchHeight;
        }

        public static string FlashSpeeds()
        {
            GUISettings settings = new GUISettings();
            float platform = settings.CursorFlashSpeed;
            typeof(GUISettings).GetField("m_CursorFlashSpeed", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(settings, 0.0f);
            return platform + " " + settings.CursorFlashSpeed;
        }
    }
}
