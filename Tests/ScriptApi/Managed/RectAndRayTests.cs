using CorvidEngine;

namespace CorvidApiTests
{
    public static class RectAndRayTests
    {
        public static void ContainsIsHalfOpen()
        {
            Rect r = new Rect(0, 0, 10, 10);
            object[,] points = {
                { new Vector2(0, 0), true },
                { new Vector2(9.999f, 5), true },
                { new Vector2(10, 5), false },
                { new Vector2(5, 10), false },
                { new Vector2(-0.001f, 5), false },
                { new Vector2(float.NaN, 5), false },
            };
            for (int i = 0; i < points.GetLength(0); ++i)
                Expect.Equal(points[i, 1], r.Contains((Vector2)points[i, 0]), "point " + points[i, 0]);
            Expect.True(r.Contains(new Vector3(5, 5, 100)), "a Vector3 is tested by x and y");
            Expect.True(!new Rect(0, 0, -10, 10).Contains(new Vector2(-5, 5)), "negative width contains nothing");
        }

        public static void EdgeSettersKeepTheOppositeEdge()
        {
            Rect r = new Rect(0, 0, 10, 10);
            r.leftEdge = 2;
            Expect.Equal(new Rect(2, 0, 8, 10), r, "left edge to 2");
            r.rightEdge = 4;
            Expect.Equal(new Rect(2, 0, 2, 10), r, "right edge to 4");
            r.topEdge = 3;
            Expect.Equal(new Rect(2, 3, 2, 7), r, "top edge to 3");
            r.bottomEdge = 5;
            Expect.Equal(new Rect(2, 3, 2, 2), r, "bottom edge to 5");
        }

        public static void RectEqualityAndHash()
        {
            Rect nan = new Rect(float.NaN, 0, 1, 1);
            Rect nanCopy = nan;
            Expect.True(nan != nanCopy, "!= compares floats, so NaN differs");
            Expect.True(nan.Equals(nan), "Equals holds NaN equal to NaN");
            // x and width hash at bits and bits << 2, y and height shift right.
            Expect.Equal(1065353216, new Rect(1, 0, 0, 0).GetHashCode(), "x");
            Expect.Equal(-33554432, new Rect(0, 0, 1, 0).GetHashCode(), "width");
            Expect.Equal(1065353216 >> 2, new Rect(0, 1, 0, 0).GetHashCode(), "y");
        }

        public static void EdgeOffsetsGrowAndShrinkRectangles()
        {
            EdgeOffsets offsets = new EdgeOffsets();
            offsets.left = 1;
            offsets.right = 2;
            offsets.top = 3;
            offsets.bottom = 4;
            Rect r = new Rect(10, 10, 100, 100);
            Expect.Equal(new Rect(9, 7, 103, 107), offsets.Add(r), "Add");
            Expect.Equal(new Rect(11, 13, 97, 93), offsets.Remove(r), "Remove");
            Expect.Equal(3, offsets.horizontal, "horizontal");
            Expect.Equal(7, offsets.vertical, "vertical");
        }

        public static void RayDirectionIsNormalised()
        {
            Ray ray = new Ray(new Vector3(1, 2, 3), new Vector3(0, 0, 5));
            Expect.Equal(new Vector3(0, 0, 1), ray.direction, "constructor");
            Expect.Equal(new Vector3(1, 2, 7), ray.GetPoint(4), "GetPoint");
            ray.direction = new Vector3(0, -3, 0);
            Expect.Equal(new Vector3(0, -1, 0), ray.direction, "setter");
            ray.direction = Vector3.zero;
            Expect.Equal(ray.origin, ray.GetPoint(100), "a zero direction stays at the origin");
        }
    }
}
