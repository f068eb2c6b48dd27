using System;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public class TextAsset : Object
    {
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public override string ToString()
        {
            return text;
        }
    }

    public sealed class SpringJoint : Joint
    {
        public extern float spring
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float damper
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float maxDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // The GUI's repeat timing: the local time at start-up moved on by the engine's real-time
    // clock, so setting the wall clock back cannot stall a held button (and tests run it on
    // the virtual clock).
    internal static class WallClock
    {
        private static readonly DateTime s_StartUp = DateTime.Now.AddTicks(-Ticks(Time.realtimeSinceStartup));

        public static DateTime now
        {
            get { return s_StartUp.AddTicks(Ticks(Time.realtimeSinceStartup)); }
        }

        private static long Ticks(float seconds)
        {
            return (long)((double)seconds * TimeSpan.TicksPerSecond);
        }
    }
}
