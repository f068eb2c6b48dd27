using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Column by column, the engine's order: element index = row + 4 * column.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m00;
                    case 1: return m10;
                    case 2: return m20;
                    case 3: return m30;
                    case 4: return m01;
                    case 5: return m11;
                    case 6: return m21;
                    case 7: return m31;
                    case 8: return m02;
                    case 9: return m12;
                    case 10: return m22;
                    case 11: return m32;
                    case 12: return m03;
                    case 13: return m13;
                    case 14: return m23;
                    case 15: return m33;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m00 = value; break;
                    case 1: m10 = value; break;
                    case 2: m20 = value; break;
                    case 3: m30 = value; break;
                    case 4: m01 = value; break;
                    case 5: m11 = value; break;
                    case 6: m21 = value; break;
                    case 7: m31 = value; break;
                    case 8: m02 = value; break;
                    case 9: m12 = value; break;
                    case 10: m22 = value; break;
                    case 11: m32 = value; break;
                    case 12: m03 = value; break;
                    case 13: m13 = value; break;
                    case 14: m23 = value; break;
                    case 15: m33 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
        }

        public float this[int row, int column]
        {
            get { return this[row + column * 4]; }
        }

        public Vector4 GetColumn(int i)
        {
            return new Vector4(this[0, i], this[1, i], this[2, i], this[3, i]);
        }

        public static Matrix4x4 identity
        {
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = 1;
                m.m11 = 1;
                m.m22 = 1;
                m.m33 = 1;
                return m;
            }
        }

        public Vector3 MultiplyPoint(Vector3 v)
        {
            float w = (float)(1.0 / ((double)m30 * v.x + (double)m31 * v.y + (double)m32 * v.z + m33));
            Vector3 result;
            result.x = (float)(((double)m00 * v.x + (double)m01 * v.y + (double)m02 * v.z + m03) * w);
            result.y = (float)(((double)m10 * v.x + (double)m11 * v.y + (double)m12 * v.z + m13) * w);
            result.z = (float)(((double)m20 * v.x + (double)m21 * v.y + (double)m22 * v.z + m23) * w);
            return result;
        }

        public Vector3 MultiplyVector(Vector3 v)
        {
            Vector3 result;
            result.x = (float)((double)m00 * v.x + (double)m01 * v.y + (double)m02 * v.z);
            result.y = (float)((double)m10 * v.x + (double)m11 * v.y + (double)m12 * v.z);
            result.z = (float)((double)m20 * v.x + (double)m21 * v.y + (double)m22 * v.z);
            return result;
        }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    result[row + column * 4] = (float)(
                        (double)lhs[row, 0] * rhs[0, column] + (double)lhs[row, 1] * rhs[1, column] +
                        (double)lhs[row, 2] * rhs[2, column] + (double)lhs[row, 3] * rhs[3, column]);
                }
            }
            return result;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            return new Vector4(
                (float)((double)lhs.m00 * v.x + (double)lhs.m01 * v.y + (double)lhs.m02 * v.z + (double)lhs.m03 * v.w),
                (float)((double)lhs.m10 * v.x + (double)lhs.m11 * v.y + (double)lhs.m12 * v.z + (double)lhs.m13 * v.w),
                (float)((double)lhs.m20 * v.x + (double)lhs.m21 * v.y + (double)lhs.m22 * v.z + (double)lhs.m23 * v.w),
                (float)((double)lhs.m30 * v.x + (double)lhs.m31 * v.y + (double)lhs.m32 * v.z + (double)lhs.m33 * v.w));
        }

        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 value;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out value);
            return value;
        }

        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 value;
            INTERNAL_CALL_Inverse(ref m, out value);
            return value;
        }

        public Matrix4x4 inverse { get { return Inverse(this); } }

        public static Matrix4x4 Transpose(Matrix4x4 m)
        {
            Matrix4x4 value;
            INTERNAL_CALL_Transpose(ref m, out value);
            return value;
        }

        public Matrix4x4 transpose { get { return Transpose(this); } }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^ (GetColumn(3).GetHashCode() >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            for (int i = 0; i < 4; ++i)
            {
                if (!GetColumn(i).Equals(m.GetColumn(i)))
                    return false;
            }
            return true;
        }

        public override string ToString()
        {
            object[] rows = {
                m00, m01, m02, m03,
                m10, m11, m12, m13,
                m20, m21, m22, m23,
                m30, m31, m32, m33
            };
            return string.Format(
                "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n" +
                "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n", rows);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 value);
    }
}
