using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    // Loops the transform benchmarks time from native code. The baselines' internal
    // calls are bound by the benchmark: empty ones of the property's shape, and the
    // transform's own three that Translate composes.
    public static class TransformBenchLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void EmptyGet(Transform self, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void EmptySet(Transform self, ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetPosition(Transform self, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetPosition(Transform self, ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);

        public static void PositionGetSet(Transform t, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = t.position;
                t.position = p;
            }
        }

        public static void EmptyGetSet(Transform t, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector3 p;
                EmptyGet(t, out p);
                EmptySet(t, ref p);
            }
        }

        public static void TranslateSelf(Transform t, int count)
        {
            Vector3 step = new Vector3(0, 0, 1e-3f);
            for (int i = 0; i < count; ++i)
                t.Translate(step);
        }

        public static void TranslateByCalls(Transform t, int count)
        {
            Vector3 step = new Vector3(0, 0, 1e-3f);
            for (int i = 0; i < count; ++i)
            {
                Vector3 p;
                Vector3 d;
                GetPosition(t, out p);
                TransformDirection(t, ref step, out d);
                p = new Vector3(p.x + d.x, p.y + d.y, p.z + d.z);
                SetPosition(t, ref p);
            }
        }
    }
}
