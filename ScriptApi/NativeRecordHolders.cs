using System;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Classes that own one native record through the pointer right after the object header.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class IDList
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal IntPtr m_Ptr;
    }
}
