using CorvidEngine;

namespace CorvidApiTests
{
    public static class MathfTests
    {
        public static void AnglesWrapIntoTheHalfOpenHalfTurn()
        {
            float[,] deltas = {
                // current, target, delta
                { 10, 350, -20 },
                { 350, 10, 20 },
                { 0, 180, 180 },
                { 0, -180, 180 },
                { 0, 540, 180 },
            };
            for (int i = 0; i < deltas.GetLength(0); ++i)
                Expect.Equal(deltas[i, 2], Mathf.DeltaAngle(deltas[i, 0], deltas[i, 1]), "DeltaAngle(" + deltas[i, 0] + ", " + deltas[i, 1] + ")");

            Expect.Equal(360.0f, Mathf.LerpAngle(350, 10, 0.5f), "LerpAngle crosses 360 the short way");
            Expect.Equal(359.0f, Mathf.Repeat(-1, 360), "Repeat of a negative value");
            Expect.Equal(0.0f, Mathf.Repeat(720, 360), "Repeat of a whole multiple");
            Expect.Equal(10.0f, Mathf.Lerp(0, 10, 2), "Lerp clamps t above 1");
            Expect.Equal(0.0f, Mathf.Lerp(0, 10, -1), "Lerp clamps t below 0");
        }

        public static void RoundingAndSign()
        {
            float[,] rounds = { { 2.5f, 2 }, { 3.5f, 4 }, { -2.5f, -2 }, { 0.49999997f, 0 }, { -0.5f, 0 } };
            for (int i = 0; i < rounds.GetLength(0); ++i)
                Expect.Equal(rounds[i, 1], Mathf.Round(rounds[i, 0]), "Round(" + rounds[i, 0].ToString("R") + ")");

            Expect.Equal(1.0f, Mathf.Sign(0), "Sign(0)");
            Expect.Equal(1.0f, Mathf.Sign(-0.0f), "Sign(-0)");
            Expect.Equal(-1.0f, Mathf.Sign(float.NaN), "Sign(NaN)");
            Expect.True(float.IsNaN(Mathf.Clamp(float.NaN, 0, 1)), "Clamp passes NaN through");
            Expect.Equal(1.0f, Mathf.Min(float.NaN, 1), "Min takes the second when either is NaN");
        }

        public static void SmoothDampNeverPassesTheTarget()
        {
            float velocity = 0;
            float position = 0;
            for (int frame = 0; frame < 200; ++frame)
            {
                position = Mathf.SmoothDamp(position, 10, ref velocity, 0.3f, float.PositiveInfinity, 0.02f);
                Expect.True(position <= 10, "frame " + frame + " passed the target: " + position.ToString("R"));
            }
            Expect.Near(10, position, 1e-3f, "settles on the target");

            // A step long enough to cross lands on the target with the overshoot's velocity, zero.
            velocity = 50;
            float crossed = Mathf.SmoothDamp(9, 10, ref velocity, 0.5f, float.PositiveInfinity, 1);
            Expect.Equal(10.0f, crossed, "a crossing step stops at the target");
            Expect.Equal(0.0f, velocity, "velocity after a crossing step");

            // Coming from above mirrors it.
            velocity = -50;
            Expect.Equal(10.0f, Mathf.SmoothDamp(11, 10, ref velocity, 0.5f, float.PositiveInfinity, 1), "crossing from above");
        }

        public static void SmoothDampWithZeroSmoothTimeActsAsTheSmallestOne()
        {
            float zeroVelocity = 2;
            float tinyVelocity = 2;
            float fromZero = Mathf.SmoothDamp(0, 1, ref zeroVelocity, 0, 100, 0.00001f);
            float fromTiny = Mathf.SmoothDamp(0, 1, ref tinyVelocity, 0.0001f, 100, 0.00001f);
            Expect.Equal(fromTiny, fromZero, "position");
            Expect.Equal(tinyVelocity, zeroVelocity, "velocity");
            Expect.True(fromZero > 0 && fromZero < 1, "moves part of the way: " + fromZero.ToString("R"));
        }

        public static void SmoothDampRespectsTheSpeedLimit()
        {
            float velocity = 0;
            // maxSpeed 1 with smoothTime 1 limits the considered change to 1.
            float limited = Mathf.SmoothDamp(0, 100, ref velocity, 1, 1, 0.1f);
            float velocityFree = 0;
            float free = Mathf.SmoothDamp(0, 1, ref velocityFree, 1, float.PositiveInfinity, 0.1f);
            Expect.Equal(free, limited, "a far target moves as a target one maxChange away");
        }
    }
}
