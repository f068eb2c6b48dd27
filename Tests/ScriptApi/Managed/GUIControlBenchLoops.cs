using CorvidEngine;

namespace CorvidApiTests
{
    // One OnGUI of 50 labels and 50 push buttons, each with its own text.
    public class GUIControlBench : MonoBehaviour
    {
        public const int kControls = 50;
        static readonly string[] s_Labels = Texts("Label number ");
        static readonly string[] s_Buttons = Texts("Button ");
        public static int pushes;
        // Set by the benchmark: the buttons' nine-sliced background.
        public static Texture background;
        static GUIStyle s_Button;

        static string[] Texts(string prefix)
        {
            string[] texts = new string[kControls];
            for (int i = 0; i < kControls; ++i)
                texts[i] = prefix + i;
            return texts;
        }

        void OnGUI()
        {
            if (s_Button == null)
            {
                s_Button = new GUIStyle();
                s_Button.normal.background = background;
                s_Button.border.left = s_Button.border.right = s_Button.border.top = s_Button.border.bottom = 4;
                s_Button.alignment = 4;
            }
            for (int i = 0; i < kControls; ++i)
            {
                GUI.DrawLabel(new Rect(10, 10 + i * 12, 300, 30), s_Labels[i]);
                if (GUI.PushButton(new Rect(480, 10 + i * 12, 300, 30), s_Buttons[i], s_Button))
                    ++pushes;
            }
        }

        public static GUIControlBench Make()
        {
            return new GameObject("gui controls", typeof(GUIControlBench)).GetComponent<GUIControlBench>();
        }

        public static long AllocatedBytes()
        {
            return System.GC.GetAllocatedBytesForCurrentThread();
        }
    }
}
