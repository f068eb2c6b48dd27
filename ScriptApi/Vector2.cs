using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The field order is the native layout: internal calls and the field serializer copy the floats as a block.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x;
        public float y;

        // The single-precision float just below 1e-10.
        private const float kEqualityBound = 9.99999944e-11f;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Vector2 zero { get { return new Vector2(0, 0); } }

        public float magnitude { get { return Mathf.Sqrt(squaredLength); } }

        public float squaredLength { get { return SquaredLength(this); } }

        public static float SquaredLength(Vector2 a)
        {
            return (float)((double)a.x * a.x + (double)a.y * a.y);
        }

        public static float Dot(Vector2 lhs, Vector2 rhs)
        {
            return (float)((double)lhs.x * rhs.x + (double)lhs.y * rhs.y);
        }

        public static Vector2 operator +(Vector2 a, Vector2 b)
        {
            return new Vector2((float)((double)a.x + b.x), (float)((double)a.y + b.y));
        }

        public static Vector2 operator -(Vector2 a, Vector2 b)
        {
            return new Vector2((float)((double)a.x - b.x), (float)((double)a.y - b.y));
        }

        public static Vector2 operator -(Vector2 a)
        {
            return new Vector2(-a.x, -a.y);
        }

        public static Vector2 operator *(Vector2 a, float d)
        {
            return new Vector2((float)((double)a.x * d), (float)((double)a.y * d));
        }

        public static Vector2 operator /(Vector2 a, float d)
        {
            return new Vector2((float)((double)a.x / d), (float)((double)a.y / d));
        }

        // Tolerant: a NaN anywhere makes the comparison false.
        public static bool operator ==(Vector2 a, Vector2 b)
        {
            return SquaredLength(a - b) < kEqualityBound;
        }

        public static bool operator !=(Vector2 a, Vector2 b)
        {
            return !(a == b);
        }

        public static implicit operator Vector2(Vector3 v)
        {
            return new Vector2(v.x, v.y);
        }

        public static implicit operator Vector3(Vector2 v)
        {
            return new Vector3(v.x, v.y, 0);
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1})", x, y);
        }
    }
}
