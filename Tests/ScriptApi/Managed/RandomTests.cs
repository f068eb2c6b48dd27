using CorvidEngine;

namespace CorvidApiTests
{
    public static class RandomTests
    {
        public static void RangesStayInsideTheirBounds()
        {
            Random.seed = 7;
            for (int i = 0; i < 200; ++i)
            {
                int up = Random.Range(0, 10);
                Expect.True(up >= 0 && up <= 9, "Range(0, 10) gave " + up);
                int down = Random.Range(10, 0);
                Expect.True(down >= 1 && down <= 10, "Range(10, 0) gave " + down);
                int wide = Random.Range(int.MinValue, int.MaxValue);
                Expect.True(wide != int.MaxValue, "Range(min, max) excludes max");
            }
            Expect.Equal(5, Random.Range(5, 5), "equal bounds");
        }

        public static void EqualBoundsDrawNothing()
        {
            Random.seed = 3;
            int first = Random.Range(0, 1000000);
            Random.seed = 3;
            Random.Range(5, 5);
            Expect.Equal(first, Random.Range(0, 1000000), "the sequence did not advance");
        }

        // The seeded sequence is the plain xorshift128 one.
        public static void SeedOneGivesTheXorshiftSequence()
        {
            uint x = 1;
            uint y = unchecked(x * 1812433253u + 1);
            uint z = unchecked(y * 1812433253u + 1);
            uint w = unchecked(z * 1812433253u + 1);
            Random.seed = 1;
            for (int i = 0; i < 8; ++i)
            {
                uint t = x ^ (x << 11);
                x = y;
                y = z;
                z = w;
                w = w ^ (w >> 19) ^ t ^ (t >> 8);
                // Over the full int range the draw comes back offset by int.MinValue.
                uint drawn = unchecked((uint)(Random.Range(int.MinValue, int.MaxValue) - int.MinValue));
                Expect.Equal(w % 0xFFFFFFFFu, drawn, "draw " + i);
            }
        }
    }
}
