using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4
    }

    public sealed class GameObject : Object
    {
        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type t in components)
                AddComponent(t);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateGameObject(GameObject mono, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(PrimitiveType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Component GetComponentByName(string type);

        // An inactive game object is skipped itself, but its children are still searched.
        public Component GetComponentInChildren(Type type)
        {
            if (active)
            {
                Component found = GetComponent(type);
                if (found != null)
                    return found;
            }
            Transform t = transform;
            if (t != null)
            {
                foreach (Transform child in t)
                {
                    Component found = child.gameObject.GetComponentInChildren(type);
                    if (found != null)
                        return found;
                }
            }
            return null;
        }

        public T GetComponentInChildren<T>() where T : Component
        {
            return GetComponentInChildren(typeof(T)) as T;
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true);
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsInternal(typeof(T), true, false, true);
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return GetComponentsInChildren(type, false);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive) where T : Component
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive);
        }

        public T[] GetComponentsInChildren<T>() where T : Component
        {
            return GetComponentsInChildren<T>(false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Array GetComponentsInternal(Type type, bool isGenericTypeArray, bool recursive, bool includeInactive);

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

        public extern Light light
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Animation animation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern ConstantForce constantForce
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

        public extern GUIText guiText
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern NetworkView networkView
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern GUIElement guiElement
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern GUITexture guiTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Collider collider
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern HingeJoint hingeJoint
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern ParticleEmitter particleEmitter
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal extern bool isStaticBatchable
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);

        public extern bool isStatic
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, int options);

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, 0);
        }

        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, 0);
        }

        public void SendMessageUpwards(string methodName, int options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, int options);

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, 0);
        }

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, 0);
        }

        public void SendMessage(string methodName, int options)
        {
            SendMessage(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object value, int options);

        public void BroadcastMessage(string methodName, object value)
        {
            BroadcastMessage(methodName, value, 0);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, 0);
        }

        public void BroadcastMessage(string methodName, int options)
        {
            BroadcastMessage(methodName, null, options);
        }

        public Component AddComponent(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Component Internal_AddComponentWithType(Type componentType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component AddComponent(string className);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(AnimationClip animation, float time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayAnimation(Object animation);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAnimation();
    }
}
