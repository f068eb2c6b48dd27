using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Plain field sequences identical to the native types: internal calls and the field
    // serializer exchange them as raw blocks, so the field order is fixed.

    // The bit set of layers 0 to 31; the engine serialises it as one 32-bit mask.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask { private int m_Mask; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        private int m_Width;
        private int m_Height;
        private int m_RefreshRate;
    }

    // The key of an animation curve.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        private float m_Time;
        private float m_Value;
        private float m_InTangent;
        private float m_OutTangent;

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }
    }

    // Layouts of these follow with their APIs.
    public struct Particle {}
    public struct CacheIndex {}
}
