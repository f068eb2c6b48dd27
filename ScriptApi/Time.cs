using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class Time
    {
        public static extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float fixedDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float realtimeSinceStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int frameCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
