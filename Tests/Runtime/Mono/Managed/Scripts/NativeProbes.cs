using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using CorvidEngine;

namespace CorvidTests
{
    // Calls into native code registered by the test program.
    public static class NativeProbes
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Add(int a, int b);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Scale(ref Vector3 value, float factor, out Vector3 result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern string Echo(string text);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void RaiseEngine(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void RaiseLongEngine();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int InstanceIDOf(CorvidEngine.Object target);

        [DllImport("CorvidPlugins", EntryPoint = "_corvidTestTriple")]
        private static extern int PluginTriple(int value);

        [DllImport("CorvidPlugins", EntryPoint = "_corvidTestMissing")]
        private static extern int PluginMissing();

        public static int CallAdd(int a, int b)
        {
            return Add(a, b);
        }

        public static float CallScale(float x, float y, float z, float factor)
        {
            Vector3 value;
            value.x = x;
            value.y = y;
            value.z = z;
            Vector3 result;
            INTERNAL_CALL_Scale(ref value, factor, out result);
            return result.x + result.y + result.z;
        }

        public static string CallEcho(string text)
        {
            return Echo(text);
        }

        // The exception's class and message, or "" when nothing was raised.
        public static string CatchEngineException(int value)
        {
            try
            {
                RaiseEngine(value);
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
            return "";
        }

        public static int LongEngineExceptionLength()
        {
            try
            {
                RaiseLongEngine();
            }
            catch (CorvidException e)
            {
                return e.Message.Length;
            }
            return -1;
        }

        public static string CatchInstanceIDOf(CorvidEngine.Object target)
        {
            try
            {
                return InstanceIDOf(target).ToString();
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
        }

        public static int CallPluginTriple(int value)
        {
            return PluginTriple(value);
        }

        public static string CallPluginMissing()
        {
            try
            {
                PluginMissing();
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
            return "";
        }
    }
}
