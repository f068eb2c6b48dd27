using System;
using System.Collections;

namespace CorvidTests
{
    public static class Thrower
    {
        public static void ThrowFromScript()
        {
            throw new InvalidOperationException("thrown by a script");
        }

        public static void ThrowWithInnerExceptions()
        {
            try
            {
                try
                {
                    throw new ArgumentException("innermost");
                }
                catch (Exception inner)
                {
                    throw new InvalidOperationException("middle", inner);
                }
            }
            catch (Exception middle)
            {
                throw new ApplicationException("   ", middle);
            }
        }
    }

    public class Receiver
    {
        public static string lastCall = "";

        public static string LastCall()
        {
            string call = lastCall;
            lastCall = "";
            return call;
        }

        public void NoArguments()
        {
            lastCall = "NoArguments";
        }

        public void TakesInt(int value)
        {
            lastCall = "TakesInt " + value;
        }

        public void TakesString(string value)
        {
            lastCall = "TakesString " + value;
        }

        public void TakesLong(long value)
        {
            lastCall = "TakesLong " + value;
        }

        public void TakesTwo(int a, int b)
        {
            lastCall = "TakesTwo";
        }

        public static void StaticTakesInt(int value)
        {
            lastCall = "StaticTakesInt " + value;
        }

        public static void StaticTakesLong(long value)
        {
            lastCall = "StaticTakesLong " + value;
        }

        public void Throws()
        {
            throw new InvalidOperationException("receiver threw");
        }
    }

    public static class Benchmarks
    {
        private static int calls;

        public static void Nothing()
        {
            calls++;
        }
    }

    // A script behaviour as the Update pass benchmark runs it, and the managed loop it is measured against.
    public class PassProbe : CorvidEngine.MonoBehaviour
    {
        private static readonly System.Collections.Generic.List<PassProbe> made = new System.Collections.Generic.List<PassProbe>();
        private static PassProbe[] baseline = new PassProbe[0];
        private int count;

        public PassProbe()
        {
            made.Add(this);
        }

        public void Update()
        {
            count++;
        }

        // The loop calls the first n probes made.
        public static void TakeBaseline(int n)
        {
            baseline = made.GetRange(0, n).ToArray();
        }

        public static void RunBaseline()
        {
            PassProbe[] probes = baseline;
            for (int i = 0; i < probes.Length; i++)
                probes[i].Update();
        }

        public static long AllocatedBytes()
        {
            return GC.GetAllocatedBytesForCurrentThread();
        }
    }
}
