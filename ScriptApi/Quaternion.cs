using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The field order is the native layout: internal calls and the field serializer copy the floats as a block.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        private const float kRadToDeg = 57.29578f;
        private const float kDegToRad = 0.017453292f;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0, 0, 0, 1); } }

        public static float Dot(Quaternion a, Quaternion b)
        {
            return (float)((double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z + (double)a.w * b.w);
        }

        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out value);
            return value;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out value);
            return value;
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            Vector3 up = Vector3.up;
            Quaternion value;
            INTERNAL_CALL_LookRotation(ref forward, ref up, out value);
            return value;
        }

        public static Quaternion Slerp(Quaternion from, Quaternion to, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Slerp(ref from, ref to, t, out value);
            return value;
        }

        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value;
            INTERNAL_CALL_Inverse(ref rotation, out value);
            return value;
        }

        public static float Angle(Quaternion a, Quaternion b)
        {
            float cosine = Mathf.Min(Mathf.Abs(Dot(a, b)), 1.0f);
            return (float)((double)Mathf.Acos(cosine) * 2.0 * (double)kRadToDeg);
        }

        public Vector3 eulerAngles { get { return Internal_ToEulerRad(this) * kRadToDeg; } }

        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * kDegToRad);
        }

        public static Quaternion Euler(Vector3 euler)
        {
            return Internal_FromEulerRad(euler * kDegToRad);
        }

        private static Vector3 Internal_ToEulerRad(Quaternion rotation)
        {
            Vector3 value;
            INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out value);
            return value;
        }

        private static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion value;
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, out value);
            return value;
        }

        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(
                (float)((double)lhs.w * rhs.x + (double)lhs.x * rhs.w + (double)lhs.y * rhs.z - (double)lhs.z * rhs.y),
                (float)((double)lhs.w * rhs.y + (double)lhs.y * rhs.w + (double)lhs.z * rhs.x - (double)lhs.x * rhs.z),
                (float)((double)lhs.w * rhs.z + (double)lhs.z * rhs.w + (double)lhs.x * rhs.y - (double)lhs.y * rhs.x),
                (float)((double)lhs.w * rhs.w - (double)lhs.x * rhs.x - (double)lhs.y * rhs.y - (double)lhs.z * rhs.z));
        }

        // Not normalised first: a non-unit quaternion scales the point too.
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = (float)((double)rotation.x * 2.0);
            float y2 = (float)((double)rotation.y * 2.0);
            float z2 = (float)((double)rotation.z * 2.0);
            float xx = (float)((double)rotation.x * x2);
            float yy = (float)((double)rotation.y * y2);
            float zz = (float)((double)rotation.z * z2);
            float xy = (float)((double)rotation.x * y2);
            float xz = (float)((double)rotation.x * z2);
            float yz = (float)((double)rotation.y * z2);
            float wx = (float)((double)rotation.w * x2);
            float wy = (float)((double)rotation.w * y2);
            float wz = (float)((double)rotation.w * z2);
            Vector3 result;
            result.x = (float)((1.0 - ((double)yy + zz)) * point.x + ((double)xy - wz) * point.y + ((double)xz + wy) * point.z);
            result.y = (float)(((double)xy + wz) * point.x + (1.0 - ((double)xx + zz)) * point.y + ((double)yz - wx) * point.z);
            result.z = (float)(((double)xz - wy) * point.x + ((double)yz + wx) * point.y + (1.0 - ((double)xx + yy)) * point.z);
            return result;
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2) ^ (FloatBits.Of(w) >> 1);
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", x, y, z, w);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_FromToRotation(ref Vector3 fromDirection, ref Vector3 toDirection, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 up, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Slerp(ref Quaternion from, ref Quaternion to, float t, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
    }
}
