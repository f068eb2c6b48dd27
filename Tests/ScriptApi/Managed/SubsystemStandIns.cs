using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    // Steers and reads the test program's stand-ins for the animation component's states,
    // and reads a curve's native keys.
    public static class SubsystemStandIns
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAnimationStateCount(int count);

        // How often the state count was asked since the last call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TakeStateCountReads();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LastStateIndex();

        // Time, value, in and out tangent of each key, in order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] CurveKeys(AnimationCurve curve);
    }
}
