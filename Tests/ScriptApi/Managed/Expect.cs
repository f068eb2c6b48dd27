using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public class ExpectationFailed : Exception
    {
        public ExpectationFailed(string message) : base(message) {}
    }

    // Checks that raise on the first failure, naming the case.
    public static class Expect
    {
        public static void Equal(object expected, object actual, string what)
        {
            if (!object.Equals(expected, actual))
                throw new ExpectationFailed(string.Format("{0}: expected {1}, got {2}", what, Show(expected), Show(actual)));
        }

        public static void Near(float expected, float actual, float tolerance, string what)
        {
            if (!(Math.Abs((double)expected - actual) <= tolerance))
                throw new ExpectationFailed(string.Format("{0}: expected {1:R} within {2}, got {3:R}", what, expected, tolerance, actual));
        }

        public static void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Near(expected.x, actual.x, tolerance, what + " x");
            Near(expected.y, actual.y, tolerance, what + " y");
            Near(expected.z, actual.z, tolerance, what + " z");
        }

        public static void True(bool condition, string what)
        {
            if (!condition)
                throw new ExpectationFailed(what);
        }

        public static void Raises<T>(Action action, string what) where T : Exception
        {
            Raises<T>(action, null, what);
        }

        // A null message accepts any.
        public static void Raises<T>(Action action, string message, string what) where T : Exception
        {
            try
            {
                action();
            }
            catch (T e)
            {
                if (message != null && e.Message != message)
                    throw new ExpectationFailed(string.Format("{0}: expected the message \"{1}\", got \"{2}\"", what, message, e.Message));
                return;
            }
            catch (Exception e)
            {
                throw new ExpectationFailed(string.Format("{0}: expected {1}, got {2}", what, typeof(T).Name, e.GetType().Name));
            }
            throw new ExpectationFailed(string.Format("{0}: expected {1}, nothing raised", what, typeof(T).Name));
        }

        private static string Show(object value)
        {
            if (value == null)
                return "null";
            if (value is float)
                return ((float)value).ToString("R");
            if (value is Vector3)
            {
                Vector3 v = (Vector3)value;
                return string.Format("({0:R}, {1:R}, {2:R})", v.x, v.y, v.z);
            }
            if (value is Rect)
            {
                Rect r = (Rect)value;
                return string.Format("({0:R}, {1:R}, {2:R}, {3:R})", r.x, r.y, r.width, r.height);
            }
            return value.ToString();
        }
    }
}
