using System.Runtime.InteropServices;

namespace CorvidEngine
{
    [System.Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class EdgeOffsets
    {
        [SerializeField] private int m_Left;
        [SerializeField] private int m_Right;
        [SerializeField] private int m_Top;
        [SerializeField] private int m_Bottom;
        // The style that re-applies itself when an edge changes; not stored.
        [System.NonSerialized] internal GUIStyle m_Owner;

        public EdgeOffsets() {}

        public int left { get { return m_Left; } set { m_Left = value; ApplyOwner(); } }
        public int right { get { return m_Right; } set { m_Right = value; ApplyOwner(); } }
        public int top { get { return m_Top; } set { m_Top = value; ApplyOwner(); } }
        public int bottom { get { return m_Bottom; } set { m_Bottom = value; ApplyOwner(); } }

        private void ApplyOwner()
        {
            if (m_Owner != null)
                m_Owner.Apply();
        }

        public int horizontal { get { return m_Left + m_Right; } }
        public int vertical { get { return m_Top + m_Bottom; } }

        public Rect Add(Rect rect)
        {
            return new Rect(
                (float)((double)rect.x - m_Left),
                (float)((double)rect.y - m_Top),
                (float)((double)rect.width + m_Left + m_Right),
                (float)((double)rect.height + m_Top + m_Bottom));
        }

        public Rect Remove(Rect rect)
        {
            return new Rect(
                (float)((double)rect.x + m_Left),
                (float)((double)rect.y + m_Top),
                (float)((double)rect.width - m_Left - m_Right),
                (float)((double)rect.height - m_Top - m_Bottom));
        }

        public override string ToString()
        {
            return string.Format("EdgeOffsets (l:{0} r:{1} t:{2} b:{3})", m_Left, m_Right, m_Top, m_Bottom);
        }
    }
}
