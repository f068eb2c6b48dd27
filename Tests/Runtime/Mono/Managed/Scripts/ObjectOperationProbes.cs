using System;
using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidTests
{
    // Script-side object operations, reached through internal calls the test program registers.
    public static class ObjectOperationProbes
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(CorvidEngine.Object target, float delay);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(CorvidEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component GetComponent(GameObject gameObject, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component[] GetComponents(GameObject gameObject, Type type, bool typed, bool recursive, bool includeInactive);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component GetComponentByName(GameObject gameObject, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SendMessage(GameObject gameObject, string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SendMessageUpwards(GameObject gameObject, string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool BroadcastMessage(GameObject gameObject, string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern CorvidEngine.Object[] FindObjectsOfType(Type type, int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TagFromString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BindConstructed(ScriptableObject value);

        public static string TypeNames(Array items)
        {
            if (items == null)
                return "null";
            string text = items.GetType().GetElementType().Name + ":";
            foreach (object item in items)
                text += " " + (item == null ? "null" : item.GetType().Name);
            return text;
        }

        public static string ComponentsOf(GameObject gameObject, bool typed, bool recursive, bool includeInactive)
        {
            return TypeNames(GetComponents(gameObject, typeof(Mover), typed, recursive, includeInactive));
        }

        public static string FindAll(int mode)
        {
            return TypeNames(FindObjectsOfType(typeof(MonoBehaviour), mode));
        }

        public static bool SameComponent(GameObject gameObject, CorvidEngine.Object expected)
        {
            return (object)GetComponent(gameObject, typeof(Mover)) == (object)expected
                && (object)GetComponentByName(gameObject, "Mover") == (object)expected;
        }

        public static string TagOf(string name)
        {
            try
            {
                return TagFromString(name).ToString();
            }
            catch (CorvidException e)
            {
                return e.Message;
            }
        }

        public static bool ConstructSettings()
        {
            var settings = new ProbeSettings();
            BindConstructed(settings);
            return settings.GetInstanceID() != 0;
        }

        public static void DestroyNow(CorvidEngine.Object target)
        {
            Destroy(target, 0.0f);
        }

        public static bool Send(GameObject gameObject, string methodName, object value)
        {
            return SendMessage(gameObject, methodName, value);
        }

        public static bool Upwards(GameObject gameObject, string methodName)
        {
            return SendMessageUpwards(gameObject, methodName, null);
        }

        public static bool Broadcast(GameObject gameObject, string methodName)
        {
            return BroadcastMessage(gameObject, methodName, null);
        }
    }

    // A script component that records the messages it receives.
    public class Mover : MonoBehaviour
    {
        public static string Received = "";

        public void Ping()
        {
            Received += "Ping" + GetInstanceID() + ";";
        }

        public void Take(int value)
        {
            Received += "Take" + value + ";";
        }

        public void TwoParameters(int a, int b)
        {
            Received += "TwoParameters;";
        }

        public static string TakeReceived()
        {
            string text = Received;
            Received = "";
            return text;
        }
    }

    public class FastMover : Mover {}

    // Destroys its target at once when pinged, as a message receiver may.
    public class Demolisher : MonoBehaviour
    {
        public static CorvidEngine.Object Target;

        public static void Aim(CorvidEngine.Object target)
        {
            Target = target;
        }

        public void Ping()
        {
            ObjectOperationProbes.DestroyImmediate(Target);
        }
    }

    public class Other : MonoBehaviour
    {
        public void Ping()
        {
            Mover.Received += "OtherPing;";
        }
    }

    // Destroys its aim at once from OnDisable, as a script tidying up may.
    public class DisableDestroyer : MonoBehaviour
    {
        static CorvidEngine.Object s_Aim;
        public static void Aim(CorvidEngine.Object aim) { s_Aim = aim; }

        void OnDisable()
        {
            CorvidEngine.Object aim = s_Aim;
            s_Aim = null;
            if (aim != null)
                ObjectOperationProbes.DestroyImmediate(aim);
        }
    }

    public class ProbeSettings : ScriptableObject {}
}
