using System;
using CorvidEngine;

namespace CorvidTests
{
    public static class DebugProbes
    {
        public static void LogEach()
        {
            Debug.Log("plain");
            Debug.Log(null);
            Debug.Log(42);
            // Formatting a float needs the class library's native helper.
            Debug.LogWarning(1.5f);
            Debug.LogError("bad");
        }

        public static void LogWithContext(int level, CorvidEngine.Object context)
        {
            Debug.Internal_Log(level, "with context", context);
        }

        // The exception's class name, or "none".
        public static string NullMessageRaises(bool warning)
        {
            try
            {
                if (warning)
                    Debug.LogWarning(null);
                else
                    Debug.LogError(null);
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
            return "none";
        }
    }
}
