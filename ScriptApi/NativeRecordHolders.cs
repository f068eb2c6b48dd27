using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // How a curve continues outside its keys.
    public enum WrapMode
    {
        Loop = 2,
        PingPong = 4,
        ClampForever = 8
    }

    // Classes that own one native record through the pointer right after the object header.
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

        // A straight line between the two points: the tangent leaves the first key and enters the second.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float tangent = (float)(((double)valueEnd - (double)valueStart) / ((double)timeEnd - (double)timeStart));
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0F, tangent), new Keyframe(timeEnd, valueEnd, tangent, 0.0F));
        }

        // Flat at both ends.
        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0.0F, 0.0F), new Keyframe(timeEnd, valueEnd, 0.0F, 0.0F));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);

        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        public Keyframe this[int index]
        {
            get { return GetKey_Internal(index); }
        }

        public extern int length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The key's index, or -1 when a key with exactly that time exists.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int AddKey(float time, float value);

        public int AddKey(Keyframe key)
        {
            return AddKey_Internal(key);
        }

        private int AddKey_Internal(Keyframe key)
        {
            return INTERNAL_CALL_AddKey_Internal(this, ref key);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);

        public int MoveKey(int index, Keyframe key)
        {
            return INTERNAL_CALL_MoveKey(this, index, ref key);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveKey(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothTangents(int index, float weight);

        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        private Keyframe GetKey_Internal(int index)
        {
            Keyframe key;
            GetKey_Internal(index, out key);
            return key;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetKey_Internal(int index, out Keyframe key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Keyframe[] GetKeys();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetKeys(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init(Keyframe[] keys);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }

    // Made by the engine for the events of its clips; script code only sees them.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal IntPtr m_Ptr;

        ~AnimationEvent()
        {
            if (m_Ptr != IntPtr.Zero)
                Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();
    }
}
