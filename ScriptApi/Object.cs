using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The managed side of an engine object. The native code reads and writes these two
    // fields at fixed offsets right after the object header: keep them first and in order.
    // A wrapper whose engine object is gone is dead: it compares and tests like null.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        private const string kInstantiateNullMessage = "The object you want to instantiate is null.";

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public override bool Equals(object other)
        {
            return CompareBaseObjects(this, other as Object);
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CompareBaseObjects(Object lhs, Object rhs);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            return Internal_InstantiateSingle(original, position, rotation);
        }

        private static Object Internal_InstantiateSingle(Object data, Vector3 pos, Quaternion rot)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(data, ref pos, ref rot);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        // A dead wrapper is still an argument: only a null reference is refused.
        private static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
    }

    // The engine binds the objects it makes before their constructor runs; one made with
    // new gets its native side in the constructor's internal call.
    public class ScriptableObject : Object
    {
#pragma warning disable 824
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ScriptableObject();
#pragma warning restore 824
    }

    public class Texture : Object
    {
        public virtual int width { get { return Internal_GetWidth(this); } }
        public virtual int height { get { return Internal_GetHeight(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(Texture texture);
    }

    public sealed class Font : Object {}
    public sealed class AnimationState : Object {}
}
