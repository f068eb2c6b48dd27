using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The background image and text colour of one interaction state of a style.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStateLook
    {
        [SerializeField] private Texture m_Background;
        [SerializeField] private Color m_TextColor = Color.black;
        [NonSerialized] internal GUIStyle m_Owner;

        public Texture background
        {
            get { return m_Background; }
            set
            {
                m_Background = value;
                if (m_Owner != null)
                    m_Owner.Apply();
            }
        }

        public Color textColor
        {
            get { return m_TextColor; }
            set
            {
                m_TextColor = value;
                if (m_Owner != null)
                    m_Owner.Apply();
            }
        }
    }

    // How a control looks in each of its states and how its text and image are placed.
    // Owns one native style record through the pointer right after the object header;
    // every change that matters for drawing is pushed into it by Apply.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        [SerializeField] private string m_Name = string.Empty;
        [SerializeField] private GUIStateLook m_Normal = new GUIStateLook();
        [SerializeField] private GUIStateLook m_Hover = new GUIStateLook();
        [SerializeField] private GUIStateLook m_Active = new GUIStateLook();
        [SerializeField] private GUIStateLook m_Focused = new GUIStateLook();
        [SerializeField] private GUIStateLook m_OnNormal = new GUIStateLook();
        [SerializeField] private GUIStateLook m_OnHover = new GUIStateLook();
        [SerializeField] private GUIStateLook m_OnActive = new GUIStateLook();
        [SerializeField] private GUIStateLook m_OnFocused = new GUIStateLook();
        [SerializeField] private EdgeOffsets m_Border = new EdgeOffsets();
        [SerializeField] private EdgeOffsets m_Padding = new EdgeOffsets();
        [SerializeField] private EdgeOffsets m_Margin = new EdgeOffsets();
        [SerializeField] private EdgeOffsets m_Overflow = new EdgeOffsets();
        [SerializeField] private Font m_Font;
        [SerializeField] private int m_ImagePosition;
        [SerializeField] private int m_Alignment;
        [SerializeField] private bool m_WordWrap;
        [SerializeField] private int m_Clipping = 1;
        [SerializeField] private Vector2 m_ContentOffset;
        [SerializeField] private Vector2 m_ClipOffset;
        [SerializeField] private float m_FixedWidth;
        [SerializeField] private float m_FixedHeight;
        [SerializeField] private int m_FontSize;
        [SerializeField] private int m_FontStyle;
        [SerializeField] private bool m_StretchWidth = true;
        [SerializeField] private bool m_StretchHeight;

        private static GUIStyle s_EmptyStyle;
        // False while a window other than the focused one draws its controls.
        internal static bool showKeyboardFocus = true;

        public GUIStyle()
        {
            Init();
            GUIStateLook[] looks = { m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused };
            foreach (GUIStateLook look in looks)
                look.m_Owner = this;
            m_Border.m_Owner = this;
            m_Padding.m_Owner = this;
            m_Margin.m_Owner = this;
            m_Overflow.m_Owner = this;
            Apply();
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        // Copies the looks, offsets, font and placement into the native record.
        public void Apply()
        {
            Internal_ApplyToCache();
        }

        public string name
        {
            get { return m_Name; }
            set { m_Name = value; }
        }

        public GUIStateLook normal { get { return m_Normal; } }
        public GUIStateLook hover { get { return m_Hover; } }
        public GUIStateLook active { get { return m_Active; } }
        public GUIStateLook focused { get { return m_Focused; } }
        public GUIStateLook onNormal { get { return m_OnNormal; } }
        public GUIStateLook onHover { get { return m_OnHover; } }
        public GUIStateLook onActive { get { return m_OnActive; } }
        public GUIStateLook onFocused { get { return m_OnFocused; } }
        public EdgeOffsets border { get { return m_Border; } }
        public EdgeOffsets padding { get { return m_Padding; } }
        public EdgeOffsets margin { get { return m_Margin; } }
        public EdgeOffsets overflow { get { return m_Overflow; } }

        public Font font
        {
            get { return m_Font; }
            set { m_Font = value; Apply(); }
        }

        public int imagePosition
        {
            get { return m_ImagePosition; }
            set { m_ImagePosition = value; Apply(); }
        }

        public int alignment
        {
            get { return m_Alignment; }
            set { m_Alignment = value; Apply(); }
        }

        public bool wordWrap
        {
            get { return m_WordWrap; }
            set { m_WordWrap = value; Apply(); }
        }

        public int clipping
        {
            get { return m_Clipping; }
            set { m_Clipping = value; Apply(); }
        }

        public Vector2 contentOffset
        {
            get { return m_ContentOffset; }
            set { m_ContentOffset = value; Apply(); }
        }

        public Vector2 clipOffset
        {
            get { return m_ClipOffset; }
            set { m_ClipOffset = value; Apply(); }
        }

        // 0: not fixed.
        public float fixedWidth
        {
            get { return m_FixedWidth; }
            set { m_FixedWidth = value; Apply(); }
        }

        public float fixedHeight
        {
            get { return m_FixedHeight; }
            set { m_FixedHeight = value; Apply(); }
        }

        public int fontSize
        {
            get { return m_FontSize; }
            set { m_FontSize = value; Apply(); }
        }

        public int fontStyle
        {
            get { return m_FontStyle; }
            set { m_FontStyle = value; Apply(); }
        }

        public bool stretchWidth
        {
            get { return m_StretchWidth; }
            set { m_StretchWidth = value; Apply(); }
        }

        public bool stretchHeight
        {
            get { return m_StretchHeight; }
            set { m_StretchHeight = value; Apply(); }
        }

        // The shared style with no appearance.
        public static GUIStyle EmptyStyle
        {
            get
            {
                if (s_EmptyStyle == null)
                    s_EmptyStyle = new GUIStyle();
                return s_EmptyStyle;
            }
        }

        // The font's line spacing rounded to whole pixels, halves to the even neighbour.
        public float GetLineHeight()
        {
            return Mathf.Round(Internal_GetLineHeight(m_Ptr));
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            DrawArguments arguments = new DrawArguments(null, m_Ptr, position);
            Internal_Draw(ref arguments, null, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUILabelContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            DrawArguments arguments = new DrawArguments(content.image, m_Ptr, position);
            Internal_Draw(ref arguments, content.text, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUILabelContent content, int controlID)
        {
            Draw(position, content, controlID, false);
        }

        // Hover and active only while a finger is down inside the control and visible.
        public void Draw(Rect position, GUILabelContent content, int controlID, bool on)
        {
            Event evt = Event.activeEvent;
            bool pressedInside = position.Contains(evt.mousePosition) && Internal_AnyTouchesOnScreen();
            bool pointerInside = pressedInside && GUIClip.enabled;
            int hot = GUIUtility.HotControl;
            bool isHover = pointerInside && (hot == controlID || hot == 0);
            if (pointerInside)
                GUIUtility.MouseUsed = true;
            bool enabled = GUI.controlsEnabled;
            bool isActive = hot == controlID && enabled && pressedInside;
            bool hasKeyboardFocus = GUIUtility.KeyboardControl == controlID && enabled && showKeyboardFocus;
            DrawArguments arguments = new DrawArguments(content.image, m_Ptr, position);
            Internal_Draw(ref arguments, content.text, isHover, isActive, on, hasKeyboardFocus);
        }

        public void DrawCursor(Rect position, GUILabelContent content, int controlID, int characterIndex)
        {
            if (Event.activeEvent.type != EventType.Repaint)
                return;
            Apply();
            Color cursorColor = BlinkingCursorColor();
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content.text, content.image, characterIndex, ref cursorColor);
        }

        public void DrawWithTextSelection(Rect position, GUILabelContent content, int controlID, int firstSelected, int lastSelected)
        {
            DrawWithTextSelection(position, content, controlID, firstSelected, lastSelected, false);
        }

        public void DrawWithTextSelection(Rect position, GUILabelContent content, int controlID, int firstSelected, int lastSelected, bool drawSelectionAsComposition)
        {
            SelectionArguments arguments;
            arguments.style = m_Ptr;
            arguments.image = content.image;
            arguments.position = position;
            arguments.firstSelected = firstSelected;
            arguments.lastSelected = lastSelected;
            arguments.cursorColor = BlinkingCursorColor();
            arguments.selectionColor = GUI.skin.settings.SelectionColor;
            Event evt = Event.activeEvent;
            bool isHover = position.Contains(evt.mousePosition);
            bool isActive = GUIUtility.HotControl == controlID;
            bool hasKeyboardFocus = GUIUtility.KeyboardControl == controlID && showKeyboardFocus;
            Internal_DrawWithTextSelection(ref arguments, content.text, isHover, isActive, false, hasKeyboardFocus, drawSelectionAsComposition);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUILabelContent content, int cursorStringIndex)
        {
            Apply();
            Vector2 point;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content.text, content.image, cursorStringIndex, out point);
            return point;
        }

        public int GetCursorStringIndex(Rect position, GUILabelContent content, Vector2 cursorPixelPosition)
        {
            Apply();
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content.text, content.image, ref cursorPixelPosition);
        }

        // Measures with the native record as it stands: no Apply first.
        public Vector2 CalcSize(GUILabelContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content.text, content.image, out size);
            return size;
        }

        public override string ToString()
        {
            return string.Format("GUIStyle '{0}'", m_Name);
        }

        // Shown for the first half of each flash period after the last input; always with speed 0.
        private static Color BlinkingCursorColor()
        {
            GUISettings settings = GUI.skin.settings;
            float speed = settings.CursorFlashSpeed;
            double since = Time.realtimeSinceStartup - Internal_GetCursorFlashOffset();
            if (speed == 0 || (since % speed) / speed < 0.5)
                return settings.CursorColor;
            return new Color(0, 0, 0, 0);
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct DrawArguments
        {
            public Texture image;
            public IntPtr style;
            public Rect position;

            public DrawArguments(Texture image, IntPtr style, Rect position)
            {
                this.image = image;
                this.style = style;
                this.position = position;
            }
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct SelectionArguments
        {
            public IntPtr style;
            public Texture image;
            public Rect position;
            public int firstSelected;
            public int lastSelected;
            public Color cursorColor;
            public Color selectionColor;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_ApplyToCache();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDefaultFont(Font font);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float Internal_GetLineHeight(IntPtr style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CalcSize(IntPtr style, string text, Texture image, out Vector2 size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Draw(ref DrawArguments arguments, string text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawWithTextSelection(ref SelectionArguments arguments, string text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr style, ref Rect position, string text, Texture image, int characterIndex, ref Color cursorColor);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr style, ref Rect position, string text, Texture image, int cursorStringIndex, out Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr style, ref Rect position, string text, Texture image, ref Vector2 cursorPixelPosition);

        // Whether any finger or button is down.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_AnyTouchesOnScreen();

        // When the last input came: the text cursor's flash phase starts there.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern float Internal_GetCursorFlashOffset();
    }
}
