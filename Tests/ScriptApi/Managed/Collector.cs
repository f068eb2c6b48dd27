using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;

namespace CorvidApiTests
{
    // Waits on the collector by a condition rather than a number of collections: the
    // collector scans stacks conservatively, so an object dropped a moment ago may stay
    // reachable from a stale slot until the stack was written over.
    public static class Collector
    {
        const int kMostTries = 200;

        // Collects and finalises until the reference is dead; false if it never was.
        public static bool CollectUntilDead(WeakReference reference)
        {
            for (int i = 0; i < kMostTries && reference.IsAlive; ++i)
                CollectOnce();
            return !reference.IsAlive;
        }

        // Collects, finalises and lets step run until count stops changing, so that what
        // earlier code dropped is finalised and handled before a test counts.
        public static void Settle(Func<int> count, Action step)
        {
            int last = count();
            for (int i = 0; i < kMostTries; ++i)
            {
                CollectOnce();
                step();
                int now = count();
                if (now == last)
                    return;
                last = now;
            }
        }

        // Runs the object's finaliser on a thread of its own, as the collector's finaliser
        // thread would, without waiting for a collection to find the object unreachable.
        public static void FinaliseOffTheMainThread(object target)
        {
            MethodInfo finalise = target.GetType().GetMethod("Finalize", BindingFlags.NonPublic | BindingFlags.Instance);
            Thread thread = new Thread(() => finalise.Invoke(target, null));
            thread.Start();
            thread.Join();
            GC.SuppressFinalize(target);
        }

        static void CollectOnce()
        {
            ScrubStack(64);
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static long ScrubStack(int depth)
        {
            long a = 0, b = 0, c = 0, d = 0;
            return depth == 0 ? a + b + c + d : ScrubStack(depth - 1) + a;
        }
    }
}
