using System;

namespace CorvidEngine
{
    // Every formula runs in double precision and narrows where it stores: the runtime may
    // otherwise keep float intermediates in single precision and round differently.
    public struct Mathf
    {
        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Acos(float f) { return (float)Math.Acos(f); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }

        public static float Abs(float f) { return f < 0 ? -f : f; }

        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        public static float Floor(float f) { return (float)Math.Floor((double)f); }

        // Halves go to the even neighbour.
        public static float Round(float f) { return (float)Math.Round((double)f, MidpointRounding.ToEven); }

        public static float Sign(float f) { return f >= 0 ? 1.0f : -1.0f; }

        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float Clamp01(float value)
        {
            if (value < 0)
                return 0;
            if (value > 1)
                return 1;
            return value;
        }

        public static float Lerp(float from, float to, float t)
        {
            return (float)((double)from + ((double)to - (double)from) * (double)Clamp01(t));
        }

        public static float Repeat(float t, float length)
        {
            float turns = Floor((float)((double)t / (double)length));
            return (float)((double)t - (double)turns * (double)length);
        }

        public static float DeltaAngle(float current, float target)
        {
            return WrapHalfTurn((float)((double)target - (double)current));
        }

        public static float LerpAngle(float a, float b, float t)
        {
            float delta = WrapHalfTurn((float)((double)b - (double)a));
            return (float)((double)a + (double)delta * (double)Clamp01(t));
        }

        // Into (-180, 180].
        private static float WrapHalfTurn(float angle)
        {
            float d = Repeat(angle, 360.0f);
            if (d > 180.0f)
                d = (float)((double)d - 360.0);
            return d;
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, float.PositiveInfinity, Time.deltaTime);
        }

        // A critically damped spring that never passes the target.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Max(0.0001f, smoothTime);
            float omega = (float)(2.0 / (double)smoothTime);
            float x = (float)((double)omega * (double)deltaTime);
            double dx = x;
            float e = (float)(1.0 / (1.0 + dx + (double)0.48f * dx * dx * dx + (double)0.235f * dx * dx * dx * dx * dx));
            float change = (float)((double)current - (double)target);
            float goal = target;
            float maxChange = (float)((double)maxSpeed * (double)smoothTime);
            change = Clamp(change, -maxChange, maxChange);
            target = (float)((double)current - (double)change);
            float temp = (float)(((double)currentVelocity + (double)omega * (double)change) * (double)deltaTime);
            currentVelocity = (float)(((double)currentVelocity - (double)omega * (double)temp) * (double)e);
            float output = (float)((double)target + ((double)change + (double)temp) * (double)e);
            if (((double)goal - (double)current > 0) == (output > goal))
            {
                output = goal;
                currentVelocity = (float)(((double)output - (double)goal) / (double)deltaTime);
            }
            return output;
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, float.PositiveInfinity, Time.deltaTime);
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            float unwrapped = (float)((double)current + (double)DeltaAngle(current, target));
            return SmoothDamp(current, unwrapped, ref currentVelocity, smoothTime, maxSpeed, deltaTime);
        }
    }
}
