using System;
using System.Reflection;

namespace CorvidEngine
{
    // The engine's fallback when an argument does not fit a method's parameter exactly:
    // reflection does the conversion the native side does not.
    internal static class SetupCoroutine
    {
        private const BindingFlags kInvokeFlags =
            BindingFlags.InvokeMethod | BindingFlags.Public | BindingFlags.NonPublic;

        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, kInvokeFlags | BindingFlags.Instance, null, behaviour, args, null, null, null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return klass.InvokeMember(name, kInvokeFlags | BindingFlags.Static, null, null, args, null, null, null);
        }
    }
}
