using System;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The field order is the native layout: internal calls and the field serializer copy the floats as a block.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        private const float kNormalizeThreshold = 1e-05f;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            this.z = 0;
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3 index!");
                }
            }
        }

        public static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(
                (float)((double)lhs.y * rhs.z - (double)lhs.z * rhs.y),
                (float)((double)lhs.z * rhs.x - (double)lhs.x * rhs.z),
                (float)((double)lhs.x * rhs.y - (double)lhs.y * rhs.x));
        }

        public static float Dot(Vector3 lhs, Vector3 rhs)
        {
            return (float)((double)lhs.x * rhs.x + (double)lhs.y * rhs.y + (double)lhs.z * rhs.z);
        }

        public static float Magnitude(Vector3 a)
        {
            return Mathf.Sqrt((float)((double)a.x * a.x + (double)a.y * a.y + (double)a.z * a.z));
        }

        public float magnitude { get { return Magnitude(this); } }

        // Too short (or NaN) gives zero rather than a blown-up direction.
        public static Vector3 Normalize(Vector3 value)
        {
            float m = Magnitude(value);
            if (m > kNormalizeThreshold)
                return value / m;
            return zero;
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector3 normalized { get { return Normalize(this); } }

        public static Vector3 zero { get { return new Vector3(0, 0, 0); } }
        public static Vector3 one { get { return new Vector3(1, 1, 1); } }
        public static Vector3 forward { get { return new Vector3(0, 0, 1); } }
        public static Vector3 up { get { return new Vector3(0, 1, 0); } }
        public static Vector3 right { get { return new Vector3(1, 0, 0); } }

        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            return new Vector3((float)((double)a.x + b.x), (float)((double)a.y + b.y), (float)((double)a.z + b.z));
        }

        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            return new Vector3((float)((double)a.x - b.x), (float)((double)a.y - b.y), (float)((double)a.z - b.z));
        }

        public static Vector3 operator -(Vector3 a)
        {
            return new Vector3(-a.x, -a.y, -a.z);
        }

        public static Vector3 operator *(Vector3 a, float d)
        {
            return new Vector3((float)((double)a.x * d), (float)((double)a.y * d), (float)((double)a.z * d));
        }

        public static Vector3 operator /(Vector3 a, float d)
        {
            return new Vector3((float)((double)a.x / d), (float)((double)a.y / d), (float)((double)a.z / d));
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1}, {2:F1})", x, y, z);
        }
    }
}
