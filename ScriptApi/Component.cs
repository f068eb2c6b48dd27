using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public class Component : Object
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Rigidbody rigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Camera camera
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Renderer renderer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern AudioSource audio
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Collider collider
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern GameObject gameObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public Component GetComponentInChildren(Type t)
        {
            return gameObject.GetComponentInChildren(t);
        }

        public Component[] GetComponentsInChildren(Type t)
        {
            return GetComponentsInChildren(t, false);
        }

        public Component[] GetComponentsInChildren(Type t, bool includeInactive)
        {
            return gameObject.GetComponentsInChildren(t, includeInactive);
        }
    }

    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public class MonoBehaviour : Behaviour
    {
#pragma warning disable 824
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();
#pragma warning restore 824

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);
    }

    // Component classes whose members arrive with their subsystems.
    public sealed class Light : Behaviour {}
    public sealed class ConstantForce : Behaviour {}
    public sealed class GUIText : GUIElement {}
    public sealed class NetworkView : Behaviour {}
    public sealed class HingeJoint : Joint {}
    public class ParticleEmitter : Component {}
    public sealed class EllipsoidParticleEmitter : ParticleEmitter {}
    public sealed class AnimationClip : Object {}
}
