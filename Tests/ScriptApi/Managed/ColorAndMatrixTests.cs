using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class ColorAndMatrixTests
    {
        public static void Color32QuantisesClampedChannelsTowardsZero()
        {
            Color32 c = new Color(1.5f, -0.2f, 0.5f, 1);
            Expect.Equal("255 0 127 255", c.r + " " + c.g + " " + c.b + " " + c.a, "channels");
        }

        public static void EqualsOfAnotherTypeIsFalse()
        {
            Expect.True(!Color.red.Equals(new Vector4(1, 0, 0, 1)), "a Color against a Vector4");
            Expect.True(!new Bounds().Equals(Vector3.zero), "Bounds against a Vector3");
            Expect.True(!Matrix4x4.identity.Equals(null), "a matrix against null");
            Color nan = new Color(float.NaN, 0, 0, 1);
            Expect.True(nan.Equals(nan), "a NaN colour equals itself");
        }

        public static void MatrixIndexersAreBoundedAndColumnMajor()
        {
            Matrix4x4 m = new Matrix4x4();
            for (int i = 0; i < 16; ++i)
                m[i] = i;
            Expect.Equal(13.0f, m.m13, "index 13 is row 1, column 3");
            Expect.Equal(6.0f, m[2, 1], "row 2, column 1");
            Expect.Equal(new Vector4(12, 13, 14, 15), m.GetColumn(3), "column 3");

            foreach (int index in new[] { -1, 16 })
            {
                Expect.Raises<IndexOutOfRangeException>(() => { float unused = m[index]; }, "get [" + index + "]");
                Expect.Raises<IndexOutOfRangeException>(() => { m[index] = 1; }, "set [" + index + "]");
            }
            Expect.Raises<IndexOutOfRangeException>(() => { float unused = m[0, 4]; }, "column 4");
        }

        public static void MatrixProductsAndPoints()
        {
            Matrix4x4 translate = Matrix4x4.identity;
            translate.m03 = 1;
            translate.m13 = 2;
            translate.m23 = 3;
            Matrix4x4 scale = Matrix4x4.identity;
            scale.m00 = 2;
            scale.m11 = 2;
            scale.m22 = 2;

            Vector3 p = new Vector3(1, 1, 1);
            Expect.Equal(p, Matrix4x4.identity.MultiplyPoint(p), "identity keeps the point");
            Expect.Equal(new Vector3(3, 4, 5), (translate * scale).MultiplyPoint(p), "scale, then translate");
            Expect.Equal(new Vector3(4, 6, 8), (scale * translate).MultiplyPoint(p), "translate, then scale");
            Expect.Equal(new Vector3(2, 2, 2), (translate * scale).MultiplyVector(p), "vectors ignore translation");
            Expect.Equal(new Vector4(2, 3, 4, 1), translate * new Vector4(1, 1, 1, 1), "matrix times Vector4");
        }
    }
}
