using CorvidEngine;

// A scroll view of the default skin at (100, 100, 300, 176) over ten 20-unit rows of push
// buttons, 200 units in all: the content does not fit, so the vertical bar shows and the
// ninth row is cut at the view's bottom edge.
public class GUIScrollViewProbe : MonoBehaviour
{
    Vector2 scroll = Vector2.zero;

    void OnGUI()
    {
        scroll = GUI.OpenScrollView(new Rect(100, 100, 300, 176), scroll, new Rect(0, 0, 260, 200));
        for (int row = 0; row < 10; ++row)
            GUI.PushButton(new Rect(0, row * 20, 260, 20), "");
        GUI.CloseScrollView();
    }
}
