using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The engine's bounding box layout: centre, then half the size.
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;

        public Vector3 center { get { return m_Center; } }
        public Vector3 extents { get { return m_Extents; } }

        public bool Contains(Vector3 point)
        {
            return Internal_Contains(this, point);
        }

        private static bool Internal_Contains(Bounds bounds, Vector3 point)
        {
            return INTERNAL_CALL_Internal_Contains(ref bounds, ref point);
        }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }

        public override string ToString()
        {
            return string.Format("Center: {0}, Extents: {1}", m_Center, m_Extents);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
    }
}
