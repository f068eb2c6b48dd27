using CorvidEngine;

namespace CorvidTests
{
    // One group at (20, 20, 100, 100): with a style of its own or with nothing to show.
    public class GUIGroupProbe : MonoBehaviour
    {
        public static bool styled;
        static readonly CorvidEngine.GUIStyle s_Style = new CorvidEngine.GUIStyle();

        void OnGUI()
        {
            Rect area = new Rect(20, 20, 100, 100);
            if (styled)
                GUI.OpenGroup(area, s_Style);
            else
                GUI.OpenGroup(area);
            GUI.CloseGroup();
        }
    }
}
