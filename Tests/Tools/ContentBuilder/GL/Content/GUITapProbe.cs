using CorvidEngine;

// On a 960 x 640 screen, controls of the default skin a finger uses: a push button, a
// toggle, a slider from 0 to 100 and a text field. Each change is reported with the frame
// it came in; the first repaint reports the button style's border and the slider's numbers.
public class GUITapProbe : MonoBehaviour
{
    bool m_Toggle;
    float m_Slider;
    string m_Text = "";
    bool m_Reported;

    void OnGUI()
    {
        if (!m_Reported && Event.activeEvent.type == EventType.Repaint)
        {
            m_Reported = true;
            EdgeOffsets border = GUI.skin.button.border;
            Debug.Log("GUITapProbe border " + border.left + " " + border.right + " " + border.top + " " + border.bottom);
            GUIStyle track = GUI.skin.horizontalSlider, thumb = GUI.skin.horizontalSliderThumb;
            Debug.Log("GUITapProbe track padding " + track.padding.left + " " + track.padding.right + " thumb " + thumb.fixedWidth + " "
                + thumb.padding.left + " " + thumb.padding.right);
        }
        if (GUI.PushButton(new Rect(100, 100, 240, 80), ""))
            Debug.Log("GUITapProbe clicked at frame " + Time.frameCount);
        bool toggle = GUI.CheckToggle(new Rect(100, 300, 240, 60), m_Toggle, "Toggle");
        if (toggle != m_Toggle)
            Debug.Log("GUITapProbe toggle " + toggle + " at frame " + Time.frameCount);
        m_Toggle = toggle;
        float slider = GUI.HorizontalValueSlider(new Rect(500, 100, 400, 40), m_Slider, 0, 100);
        if (slider != m_Slider)
            Debug.Log("GUITapProbe slider " + slider.ToString("F2") + " at frame " + Time.frameCount);
        m_Slider = slider;
        string text = GUI.EditField(new Rect(500, 300, 400, 50), m_Text);
        if (text != m_Text)
            Debug.Log("GUITapProbe text [" + text + "] at frame " + Time.frameCount);
        m_Text = text;
    }
}
