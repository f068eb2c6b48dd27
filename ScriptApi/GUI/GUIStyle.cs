using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // How a control looks and how the layout sizes it. Owns one native style record
    // through the pointer right after the object header.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        private string m_Name = string.Empty;
        private EdgeOffsets m_Padding = new EdgeOffsets();
        private EdgeOffsets m_Margin = new EdgeOffsets();
        private float m_FixedWidth;
        private float m_FixedHeight;
        private bool m_StretchWidth = true;
        private bool m_StretchHeight;

        private static GUIStyle s_EmptyStyle;

        public string name
        {
            get { return m_Name; }
            set { m_Name = value; }
        }

        public EdgeOffsets padding { get { return m_Padding; } }
        public EdgeOffsets margin { get { return m_Margin; } }
        // 0: not fixed.
        public float fixedWidth { get { return m_FixedWidth; } }
        public float fixedHeight { get { return m_FixedHeight; } }
        public bool stretchWidth { get { return m_StretchWidth; } }
        public bool stretchHeight { get { return m_StretchHeight; } }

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

        // Whether any finger or button is down.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_AnyTouchesOnScreen();

        // When the last input came: the text cursor's flash phase starts there.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern float Internal_GetCursorFlashOffset();
    }
}
