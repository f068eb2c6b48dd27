using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // A float's raw IEEE pattern as a signed int: unlike float.GetHashCode it keeps -0
    // and every NaN payload apart.
    [StructLayout(LayoutKind.Explicit)]
    internal struct FloatBits
    {
        [FieldOffset(0)] private float m_Float;
        [FieldOffset(0)] private int m_Int;

        public static int Of(float value)
        {
            FloatBits bits = new FloatBits();
            bits.m_Float = value;
            return bits.m_Int;
        }
    }
}
