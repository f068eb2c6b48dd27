namespace CorvidEngine
{
    // Text fields edited through the on-screen keyboard: a press inside opens the keyboard
    // with the field's text, each repaint takes the keyboard's text, and the repaint that
    // finds the keyboard done reports the change. Also naming controls and focusing them.
    public static partial class GUI
    {
        private static readonly GUILabelContent s_MaskedContent = new GUILabelContent();

        public static string EditField(Rect rect, string text) { return DoTextField(rect, text, false, -1, s_CurrentSkin.textField); }
        public static string EditField(Rect rect, string text, int maxLength) { return DoTextField(rect, text, false, maxLength, s_CurrentSkin.textField); }
        public static string EditField(Rect rect, string text, GUIStyle style) { return DoTextField(rect, text, false, -1, style); }
        public static string EditField(Rect rect, string text, int maxLength, GUIStyle style) { return DoTextField(rect, text, false, maxLength, style); }

        public static string EditArea(Rect rect, string text) { return DoTextField(rect, text, true, -1, s_CurrentSkin.textArea); }
        public static string EditArea(Rect rect, string text, int maxLength) { return DoTextField(rect, text, true, maxLength, s_CurrentSkin.textArea); }
        public static string EditArea(Rect rect, string text, GUIStyle style) { return DoTextField(rect, text, true, -1, style); }
        public static string EditArea(Rect rect, string text, int maxLength, GUIStyle style) { return DoTextField(rect, text, true, maxLength, style); }

        // Works on a copy of the content's text and image.
        public static string EditFieldFromContent(Rect rect, GUILabelContent content, int maxLength, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            GUILabelContent copy = GUILabelContent.ForTextAndImage(content.text, content.image);
            int id = GUIUtility.AllocateControlID(FocusKind.Keyboard, rect);
            DoEditField(rect, id, copy, false, maxLength, style, null, '\0');
            return copy.text;
        }

        public static string MaskedField(Rect rect, string password, char maskChar) { return MaskedField(rect, password, maskChar, -1, s_CurrentSkin.textField); }
        public static string MaskedField(Rect rect, string password, char maskChar, int maxLength) { return MaskedField(rect, password, maskChar, maxLength, s_CurrentSkin.textField); }
        public static string MaskedField(Rect rect, string password, char maskChar, GUIStyle style) { return MaskedField(rect, password, maskChar, -1, style); }

        // The caller's password comes back until the keyboard is done; then the typed one.
        public static string MaskedField(Rect rect, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            GUILabelContent.tempText.text = MaskedDisplayText(password, maskChar);
            bool wasChanged = s_ValueChanged;
            s_ValueChanged = false;
            int id = GUIUtility.AllocateControlID(FocusKind.Keyboard);
            DoEditField(rect, id, GUILabelContent.tempText, false, maxLength, style, password, maskChar);
            string result = s_ValueChanged ? GUILabelContent.tempText.text : password;
            s_ValueChanged |= wasChanged;
            return result;
        }

        public static void NameNextControl(string name)
        {
            GUIUtility.SetNameForNextControl(name);
        }

        public static string FocusedControlName()
        {
            return GUIUtility.NameOfFocusedControl();
        }

        public static void FocusNamedControl(string name)
        {
            GUIUtility.FocusControlByName(name);
        }

        private static string DoTextField(Rect rect, string text, bool multiline, int maxLength, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            GUILabelContent content = GUILabelContent.ForText(text);
            int id = GUIUtility.AllocateControlID(FocusKind.Keyboard, rect);
            DoEditField(rect, id, content, multiline, maxLength, style, null, '\0');
            return content.text;
        }

        private static string MaskedDisplayText(string password, char maskChar)
        {
            EventType type = Event.activeEvent.effectiveType;
            if (type == EventType.Repaint || type == EventType.MouseDown)
                return new string(maskChar, password.Length);
            return password;
        }

        // maskedText is the real password of a masked field, null for a plain one.
        internal static void DoEditField(Rect rect, int id, GUILabelContent content, bool multiline, int maxLength, GUIStyle style, string maskedText, char maskChar)
        {
            CutToLength(content, maxLength);
            GUIUtility.RequireGUIPass();
            GUITextFieldEditor editor = EditorOf(id);
            editor.content.text = content.text;
            editor.SaveBackup();
            editor.rect = rect;
            editor.style = style;
            editor.isMultiline = multiline;
            editor.controlID = id;
            editor.ClampIndices();

            Event evt = Event.activeEvent;
            switch (evt.effectiveType)
            {
            case EventType.MouseDown:
                if (!rect.Contains(evt.mousePosition))
                    return;
                // The capture stays with the field until another control takes it.
                GUIUtility.HotControl = id;
                if (keyboardFieldControl != -1 && keyboardFieldControl != id)
                    EditorOf(keyboardFieldControl).keyboard = null;
                keyboardFieldControl = id;
                if (GUIUtility.KeyboardControl != id)
                    GUIUtility.KeyboardControl = id;
                editor.keyboard = TouchScreenKeyboard.Open(maskedText != null ? maskedText : content.text,
                    TouchScreenKeyboardType.Default, true, multiline, maskedText != null, false, string.Empty);
                evt.Consume();
                break;
            case EventType.Repaint:
                if (editor.keyboard != null)
                {
                    content.text = editor.keyboard.text;
                    CutToLength(content, maxLength);
                    if (editor.keyboard.done)
                    {
                        editor.keyboard = null;
                        s_ValueChanged = true;
                    }
                }
                if (maskedText != null)
                {
                    s_MaskedContent.text = new string(maskChar, content.text.Length);
                    style.Draw(rect, s_MaskedContent, id, false);
                }
                else
                    style.Draw(rect, content, id, false);
                break;
            }
        }

        private static GUITextFieldEditor EditorOf(int id)
        {
            return (GUITextFieldEditor)GUIUtility.FetchStateObject(typeof(GUITextFieldEditor), id);
        }

        // A negative length is no limit.
        private static void CutToLength(GUILabelContent content, int maxLength)
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
            {
                // A cut through a surrogate pair would leave half a character: drop the whole pair.
                int end = maxLength;
                if (end > 0 && char.IsHighSurrogate(content.text[end - 1]) && char.IsLowSurrogate(content.text[end]))
                    --end;
                content.text = content.text.Substring(0, end);
            }
        }
    }
}
