using System;
using System.Runtime.CompilerServices;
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

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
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

    // Not a record holder: the native GUI event's plain fields lie inline, in its order,
    // and the engine copies them in before a GUI call and back after it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal int m_Type;
        internal Vector2 m_MousePosition;
        internal Vector2 m_Delta;
        internal int m_Button;
        internal int m_Modifiers;
        internal float m_Pressure;
        internal int m_ClickCount;
        internal ushort m_Character;
        internal ushort m_KeyCode;
    }
}
