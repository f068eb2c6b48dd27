using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Filled field by field by the physics casts: keep the order and widths.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private int m_FaceID;
        private float m_Distance;
        private Vector2 m_UV;
        private Collider m_Collider;

        public Vector3 point
        {
            get { return m_Point; }
            set { m_Point = value; }
        }

        public float distance { get { return m_Distance; } }
    }
}
