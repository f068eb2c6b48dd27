using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // The player draws no gizmos: the calls are accepted and ignored.
    public static class Gizmos
    {
        public static void DrawWireCube(Vector3 center, Vector3 size)
        {
            INTERNAL_CALL_DrawWireCube(ref center, ref size);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DrawWireCube(ref Vector3 center, ref Vector3 size);

        public static Color color
        {
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_color(ref Color value);

        public static Matrix4x4 matrix
        {
            set { INTERNAL_set_matrix(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_matrix(ref Matrix4x4 value);
    }
}
