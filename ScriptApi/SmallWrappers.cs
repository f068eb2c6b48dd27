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

    // The GUI's key-repeat timing reads the local wall clock.
    internal static class WallClock
    {
        public static DateTime now
        {
            get { return DateTime.Now; }
        }
    }
}
