using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Plain field sequences identical to the native types: internal calls and the field
    // serializer exchange them as raw blocks, so the field order is fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2 { public float x; public float y; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3 { public float x; public float y; public float z; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4 { public float x; public float y; public float z; public float w; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion { public float x; public float y; public float z; public float w; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color { public float r; public float g; public float b; public float a; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color32 { public byte r; public byte g; public byte b; public byte a; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin;
        private float m_YMin;
        private float m_Width;
        private float m_Height;
    }

    // Column-major, the engine's order.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask { private int m_Mask; }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        private int m_Width;
        private int m_Height;
        private int m_RefreshRate;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        private float m_Time;
        private float m_Value;
        private float m_InTangent;
        private float m_OutTangent;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        private float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        private int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }

    // Layouts of these follow with their APIs.
    public struct Particle {}
    public struct RaycastHit {}
    public struct CacheIndex {}
}
