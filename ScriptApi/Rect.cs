using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The field order is the native layout: internal calls and the field serializer copy the floats as a block.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin;
        private float m_YMin;
        private float m_Width;
        private float m_Height;

        public Rect(float left, float top, float width, float height)
        {
            m_XMin = left;
            m_YMin = top;
            m_Width = width;
            m_Height = height;
        }

        public Rect(Rect source)
        {
            this = source;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        // Moving the left or top edge keeps the opposite edge where it was.
        public float leftEdge
        {
            get { return m_XMin; }
            set
            {
                m_Width = (float)((double)(float)((double)m_XMin + m_Width) - value);
                m_XMin = value;
            }
        }

        public float topEdge
        {
            get { return m_YMin; }
            set
            {
                m_Height = (float)((double)(float)((double)m_YMin + m_Height) - value);
                m_YMin = value;
            }
        }

        public float rightEdge
        {
            get { return (float)((double)m_XMin + m_Width); }
            set { m_Width = (float)((double)value - m_XMin); }
        }

        public float bottomEdge
        {
            get { return (float)((double)m_YMin + m_Height); }
            set { m_Height = (float)((double)value - m_YMin); }
        }

        // Half-open: the left and top edges are inside, the right and bottom ones are not.
        public bool Contains(Vector2 point)
        {
            return point.x >= m_XMin && point.x < rightEdge && point.y >= m_YMin && point.y < bottomEdge;
        }

        public bool Contains(Vector3 point)
        {
            return Contains(new Vector2(point.x, point.y));
        }

        public static bool operator !=(Rect a, Rect b)
        {
            return a.m_XMin != b.m_XMin || a.m_YMin != b.m_YMin || a.m_Width != b.m_Width || a.m_Height != b.m_Height;
        }

        public static bool operator ==(Rect a, Rect b)
        {
            return !(a != b);
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(m_XMin) ^ (FloatBits.Of(m_Width) << 2) ^ (FloatBits.Of(m_YMin) >> 2) ^ (FloatBits.Of(m_Height) >> 1);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return m_XMin.Equals(r.m_XMin) && m_YMin.Equals(r.m_YMin) && m_Width.Equals(r.m_Width) && m_Height.Equals(r.m_Height);
        }

        public override string ToString()
        {
            return string.Format("(left:{0:F2}, top:{1:F2}, width:{2:F2}, height:{3:F2})", m_XMin, m_YMin, m_Width, m_Height);
        }
    }
}
