using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class VectorTests
    {
        public static void Vector2EqualityToleranceIsStrictlyBelowTheBound()
        {
            Expect.True(Vector2.zero == new Vector2(9e-6f, 0), "(9e-6, 0) is within the tolerance");
            Expect.True(!(Vector2.zero == new Vector2(1e-5f, 0)), "(1e-5, 0) squares to the bound itself");
            Expect.True(Vector2.zero != new Vector2(1e-5f, 0), "!= agrees");
            Vector2 nan = new Vector2(float.NaN, 0);
            Vector2 nanCopy = nan;
            Expect.True(!(nan == nanCopy), "NaN is never tolerantly equal");
            Expect.True(nan.Equals(nan), "but Equals holds NaN equal to NaN");
            Expect.True(new Vector2(0, 0).Equals(new Vector2(-0.0f, 0)), "+0 Equals -0");
            Expect.True(!new Vector2(1, 2).Equals(new Vector3(1, 2, 0)), "a Vector3 is not a Vector2");
        }

        public static void HashesAreTheRawBitPatterns()
        {
            Expect.Equal(1065353216, new Vector2(1, 0).GetHashCode(), "(1, 0)");
            Expect.Equal(-33554432, new Vector2(0, 1).GetHashCode(), "(0, 1)");
            // -0 and 0 hash apart even though they compare equal.
            Expect.Equal(int.MinValue, new Vector2(-0.0f, 0).GetHashCode(), "(-0, 0)");
            Expect.Equal(1065353216 >> 2, new Vector3(0, 0, 1).GetHashCode(), "Vector3 z shifts right");
            Expect.Equal(-1082130432 >> 1, new Vector4(0, 0, 0, -1).GetHashCode(), "Vector4 w shifts right keeping the sign");
        }

        public static void NormalizeDropsVectorsAtOrBelowTheThreshold()
        {
            object[,] cases = {
                { new Vector3(0, 0, 0), Vector3.zero },
                { new Vector3(1e-5f, 0, 0), Vector3.zero },
                { new Vector3(2e-5f, 0, 0), new Vector3(1, 0, 0) },
                { new Vector3(3, 4, 0), new Vector3(0.6f, 0.8f, 0) },
                { new Vector3(float.NaN, 0, 0), Vector3.zero },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Vector3 input = (Vector3)cases[i, 0];
                Expect.Equal(cases[i, 1], Vector3.Normalize(input), "Normalize case " + i);
                Expect.Equal(cases[i, 1], input.normalized, "normalized case " + i);
                input.Normalize();
                Expect.Equal(cases[i, 1], input, "in place case " + i);
            }
        }

        public static void ConversionsCrossAndIndexer()
        {
            Vector3 v = new Vector3(1, 2);
            Expect.Equal(0.0f, v.z, "two-argument constructor");
            Vector2 flat = new Vector3(1, 2, 7);
            Vector3 back = flat;
            Expect.Equal(new Vector3(1, 2, 0), back, "Vector3 -> Vector2 -> Vector3 drops z");
            Expect.Equal(Vector3.forward, Vector3.Cross(Vector3.right, Vector3.up), "right x up");

            Vector3 indexed = new Vector3(4, 5, 6);
            indexed[1] = 9;
            Expect.Equal(new Vector3(4, 9, 6), indexed, "indexer set");
            foreach (int index in new[] { 3, -1 })
            {
                Expect.Raises<IndexOutOfRangeException>(() => { float unused = indexed[index]; }, "get [" + index + "]");
                Expect.Raises<IndexOutOfRangeException>(() => { indexed[index] = 1; }, "set [" + index + "]");
            }
            Expect.Equal(new Vector3(4, 9, 6), indexed, "a bad set changes nothing");
        }
    }
}
