using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // The managed side of an engine object. The native code reads and writes these two
    // fields at fixed offsets right after the object header: keep them first and in order.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }
    }

    public class Component : Object {}
    public class Behaviour : Component {}
    public class MonoBehaviour : Behaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);
    }
    public class ScriptableObject : Object {}
    public sealed class GameObject : Object {}
    public class Transform : Component {}
    public sealed class Camera : Behaviour {}
    public class Texture : Object {}
    public sealed class RenderTexture : Texture {}
    public sealed class Mesh : Object {}
    public class Collider : Component {}
    public sealed class AnimationState : Object {}
    public class Joint : Component {}
}
