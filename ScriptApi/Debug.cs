using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class Debug
    {
        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", null);
        }

        // No null test: a null message raises in the caller.
        public static void LogWarning(object message)
        {
            Internal_Log(1, message.ToString(), null);
        }

        public static void LogError(object message)
        {
            Internal_Log(2, message.ToString(), null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_Log(int level, string message, Object context);
    }
}
