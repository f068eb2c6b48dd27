using CorvidEngine;

// On a 960 x 640 screen: a window with a label that a touch drags by (300, 200); a field
// drawn by the text editor with its first word selected and a drop cursor after its text;
// a masked field beside two plain ones showing the mask and the password.
public class GUIWindowProbe : MonoBehaviour
{
    Rect m_Window = new Rect(100, 100, 300, 200);
    readonly GUITextFieldEditor m_Editor = new GUITextFieldEditor();

    void OnGUI()
    {
        m_Window = GUI.DeclareWindow(1, m_Window, DrawWindow, "Window");

        Rect field = new Rect(560, 40, 360, 44);
        int id = GUIUtility.AllocateControlID(FocusKind.Keyboard, field);
        if (Event.activeEvent.type == EventType.Repaint)
        {
            GUIUtility.KeyboardControl = id;
            m_Editor.content.text = "Selected rest   ";
            m_Editor.rect = field;
            m_Editor.style = GUI.skin.textField;
            m_Editor.controlID = id;
            m_Editor.cursorIndex = 0;
            m_Editor.selectIndex = 8;
            m_Editor.dropIndex = m_Editor.content.text.Length;
            m_Editor.DrawWithCursor(m_Editor.content.text);
        }

        GUI.MaskedField(new Rect(560, 110, 360, 44), "secret", '*');
        GUI.EditField(new Rect(560, 180, 360, 44), "******");
        GUI.EditField(new Rect(560, 250, 360, 44), "secret");
    }

    void DrawWindow(int windowId)
    {
        GUI.DrawLabel(new Rect(20, 60, 260, 40), "Label in the window");
        GUI.DragCurrentWindow();
    }
}
