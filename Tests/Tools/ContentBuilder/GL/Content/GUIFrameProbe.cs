using CorvidEngine;

// Controls of the default skin at known places of a 960 x 640 screen: a label, a push
// button, a disabled button and a button drawn under a GUI matrix scaled twice.
public class GUIFrameProbe : MonoBehaviour
{
    void OnGUI()
    {
        GUI.DrawLabel(new Rect(40, 40, 400, 40), "Label in the default skin");
        if (GUI.PushButton(new Rect(40, 200, 300, 80), "Button"))
            Debug.Log("GUIFrameProbe pushed");
        GUI.controlsEnabled = false;
        GUI.PushButton(new Rect(400, 200, 200, 80), "Disabled");
        GUI.controlsEnabled = true;
        GUI.matrix = Matrix4x4.TRS(Vector3.zero, Quaternion.identity, new Vector3(2, 2, 1));
        GUI.PushButton(new Rect(320, 160, 100, 40), "");
        GUI.matrix = Matrix4x4.identity;
    }
}
