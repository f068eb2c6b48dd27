using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Runtime.Serialization;

namespace CorvidEngine
{
    // The text fields' cursor and selection colours and the cursor's flash speed.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUISettings
    {
        [SerializeField] private bool m_Option1 = true;
        [SerializeField] private bool m_Option2 = true;
        [SerializeField] private Color m_CursorColor = Color.white;
        [SerializeField] private float m_CursorFlashSpeed = -1;
        [SerializeField] private Color m_SelectionColor = new Color(0.5f, 0.5f, 1.0f, 1.0f);

        public Color CursorColor { get { return m_CursorColor; } }
        public Color SelectionColor { get { return m_SelectionColor; } }

        // Seconds per blink period; negative (or not a number) takes the platform's.
        public float CursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float Internal_GetCursorFlashSpeed();
    }

    // A stored set of styles: one per kind of built-in control, custom styles found by
    // name, a font that becomes the default font while the skin is current, and the
    // text-field settings. The GUI makes one current for every pass.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] private Font m_Font;
        [SerializeField] private GUIStyle m_BoxStyle;
        [SerializeField] private GUIStyle m_ButtonStyle;
        [SerializeField] private GUIStyle m_ToggleStyle;
        [SerializeField] private GUIStyle m_LabelStyle;
        [SerializeField] private GUIStyle m_TextFieldStyle;
        [SerializeField] private GUIStyle m_TextAreaStyle;
        [SerializeField] private GUIStyle m_WindowStyle;
        [SerializeField] private GUIStyle m_HorizontalSliderStyle;
        [SerializeField] private GUIStyle m_HorizontalSliderThumbStyle;
        [SerializeField] private GUIStyle m_VerticalSliderStyle;
        [SerializeField] private GUIStyle m_VerticalSliderThumbStyle;
        [SerializeField] private GUIStyle m_HorizontalScrollbarStyle;
        [SerializeField] private GUIStyle m_HorizontalScrollbarThumbStyle;
        [SerializeField] private GUIStyle m_HorizontalScrollbarLeftButtonStyle;
        [SerializeField] private GUIStyle m_HorizontalScrollbarRightButtonStyle;
        [SerializeField] private GUIStyle m_VerticalScrollbarStyle;
        [SerializeField] private GUIStyle m_VerticalScrollbarThumbStyle;
        [SerializeField] private GUIStyle m_VerticalScrollbarUpButtonStyle;
        [SerializeField] private GUIStyle m_VerticalScrollbarDownButtonStyle;
        [SerializeField] private GUIStyle m_ScrollViewStyle;
        [SerializeField] private GUIStyle[] m_CustomStyles = new GUIStyle[1];
        [SerializeField] private GUISettings m_Settings = new GUISettings();

        [NonSerialized] private Dictionary<string, GUIStyle> m_StyleTable;

        // The lookup names of the twenty slots, in field order.
        internal static readonly string[] slotNames = {
            "box", "button", "toggle", "label", "textfield", "textarea", "window",
            "horizontalslider", "horizontalsliderthumb", "verticalslider", "verticalsliderthumb",
            "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
            "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
            "scrollview",
        };

        private static GUIStyle s_ErrorStyle;
        public static Action skinChanged;

        public Font font { get { return m_Font; } }
        public GUIStyle box { get { return m_BoxStyle; } }
        public GUIStyle button { get { return m_ButtonStyle; } }
        public GUIStyle toggle { get { return m_ToggleStyle; } }
        public GUIStyle label { get { return m_LabelStyle; } }
        public GUIStyle textField { get { return m_TextFieldStyle; } }
        public GUIStyle textArea { get { return m_TextAreaStyle; } }
        public GUIStyle window { get { return m_WindowStyle; } }
        public GUIStyle horizontalSlider { get { return m_HorizontalSliderStyle; } }
        public GUIStyle horizontalSliderThumb { get { return m_HorizontalSliderThumbStyle; } }
        public GUIStyle verticalSlider { get { return m_VerticalSliderStyle; } }
        public GUIStyle verticalSliderThumb { get { return m_VerticalSliderThumbStyle; } }
        public GUIStyle horizontalScrollbar { get { return m_HorizontalScrollbarStyle; } }
        public GUIStyle horizontalScrollbarThumb { get { return m_HorizontalScrollbarThumbStyle; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_HorizontalScrollbarLeftButtonStyle; } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_HorizontalScrollbarRightButtonStyle; } }
        public GUIStyle verticalScrollbar { get { return m_VerticalScrollbarStyle; } }
        public GUIStyle verticalScrollbarThumb { get { return m_VerticalScrollbarThumbStyle; } }
        public GUIStyle verticalScrollbarUpButton { get { return m_VerticalScrollbarUpButtonStyle; } }
        public GUIStyle verticalScrollbarDownButton { get { return m_VerticalScrollbarDownButtonStyle; } }
        public GUIStyle scrollView { get { return m_ScrollViewStyle; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } }
        public GUISettings settings { get { return m_Settings; } }

        // The style answered for a name that is not found: red text, stretching in height.
        public static GUIStyle ErrorStyle
        {
            get
            {
                if (s_ErrorStyle == null)
                    s_ErrorStyle = new GUIStyle();
                return s_ErrorStyle;
            }
        }

        // By name in any capitalisation; none when absent or when the skin was destroyed.
        public GUIStyle FindStyle(string name)
        {
            // A skin made without an engine object (the fallback) has none to lose.
            if (GetInstanceID() != 0 && this == null)
            {
                Debug.LogError("The GUI skin being searched for a style has been destroyed.");
                return null;
            }
            if (m_StyleTable == null)
                BuildStyleTable();
            GUIStyle style;
            return m_StyleTable.TryGetValue(name.ToLower(), out style) ? style : null;
        }

        // Never none: a name that is not found answers the error style, with a warning.
        public GUIStyle GetStyle(string name)
        {
            GUIStyle style = FindStyle(name);
            if (style != null)
                return style;
            Event evt = Event.activeEvent;
            string type = evt != null ? evt.type.ToString() : "none";
            string skinName = GetInstanceID() != 0 && this != null ? this.name : "default";
            Debug.LogWarning("Unable to find style '" + name + "' in skin '" + skinName + "' " + type);
            return ErrorStyle;
        }

        internal void MakeCurrent()
        {
            GUIStyle.SetDefaultFont(m_Font);
            if (skinChanged != null)
                skinChanged();
        }

        private static GUISkin s_FallbackSkin;

        // Twenty default styles, made once when the stored default skin is missing.
        internal static GUISkin FallbackSkin()
        {
            if (ReferenceEquals(s_FallbackSkin, null))
            {
                Debug.LogError("The default GUI skin is missing from the built-in resources; drawing with default styles.");
                // Managed only: there is no stored skin, and so no engine object, to make.
                s_FallbackSkin = (GUISkin)FormatterServices.GetUninitializedObject(typeof(GUISkin));
                s_FallbackSkin.m_CustomStyles = new GUIStyle[1];
                s_FallbackSkin.m_Settings = new GUISettings();
                s_FallbackSkin.BuildStyleTable();
            }
            return s_FallbackSkin;
        }

        private GUIStyle[] Slots()
        {
            return new GUIStyle[] {
                m_BoxStyle, m_ButtonStyle, m_ToggleStyle, m_LabelStyle, m_TextFieldStyle, m_TextAreaStyle, m_WindowStyle,
                m_HorizontalSliderStyle, m_HorizontalSliderThumbStyle, m_VerticalSliderStyle, m_VerticalSliderThumbStyle,
                m_HorizontalScrollbarStyle, m_HorizontalScrollbarThumbStyle, m_HorizontalScrollbarLeftButtonStyle,
                m_HorizontalScrollbarRightButtonStyle, m_VerticalScrollbarStyle, m_VerticalScrollbarThumbStyle,
                m_VerticalScrollbarUpButtonStyle, m_VerticalScrollbarDownButtonStyle, m_ScrollViewStyle,
            };
        }

        private void SetSlots(GUIStyle[] slots)
        {
            m_BoxStyle = slots[0]; m_ButtonStyle = slots[1]; m_ToggleStyle = slots[2]; m_LabelStyle = slots[3];
            m_TextFieldStyle = slots[4]; m_TextAreaStyle = slots[5]; m_WindowStyle = slots[6];
            m_HorizontalSliderStyle = slots[7]; m_HorizontalSliderThumbStyle = slots[8];
            m_VerticalSliderStyle = slots[9]; m_VerticalSliderThumbStyle = slots[10];
            m_HorizontalScrollbarStyle = slots[11]; m_HorizontalScrollbarThumbStyle = slots[12];
            m_HorizontalScrollbarLeftButtonStyle = slots[13]; m_HorizontalScrollbarRightButtonStyle = slots[14];
            m_VerticalScrollbarStyle = slots[15]; m_VerticalScrollbarThumbStyle = slots[16];
            m_VerticalScrollbarUpButtonStyle = slots[17]; m_VerticalScrollbarDownButtonStyle = slots[18];
            m_ScrollViewStyle = slots[19];
        }

        // Empty slots get default styles; custom styles override slots of the same lower-case name.
        private void BuildStyleTable()
        {
            GUIStyle[] slots = Slots();
            for (int i = 0; i < slots.Length; ++i)
            {
                if (slots[i] == null)
                    slots[i] = new GUIStyle();
            }
            SetSlots(slots);
            m_StyleTable = new Dictionary<string, GUIStyle>();
            for (int i = 0; i < slots.Length; ++i)
            {
                m_StyleTable[slotNames[i]] = slots[i];
                slots[i].name = slotNames[i];
            }
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style != null)
                        m_StyleTable[style.name.ToLower()] = style;
                }
            }
            ErrorStyle.stretchHeight = true;
            ErrorStyle.normal.textColor = Color.red;
        }
    }
}
