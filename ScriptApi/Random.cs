using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // The engine's script random generator.
    public sealed class Random
    {
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RandomRangeInt(int min, int max);
    }
}
