using System.Collections.Generic;
using CorvidEngine;

namespace CorvidApiTests
{
    // Collects the log entries made on the main thread between Start and Stop as "Type:message".
    public static class LogRecorder
    {
        private static readonly List<string> s_Entries = new List<string>();

        private static void Remember(string condition, string stackTrace, LogType type)
        {
            s_Entries.Add(type + ":" + condition);
        }

        public static void Start()
        {
            s_Entries.Clear();
            Application.RegisterLogCallback(Remember);
        }

        public static string[] Stop()
        {
            Application.RegisterLogCallback(null);
            string[] taken = s_Entries.ToArray();
            s_Entries.Clear();
            return taken;
        }

        // Runs the action and checks that it logged exactly the given entries.
        public static void Expects(System.Action action, string what, params string[] expected)
        {
            Start();
            try
            {
                action();
            }
            finally
            {
                string[] logged = Stop();
                Expect.Equal(string.Join(" | ", expected), string.Join(" | ", logged), what);
            }
        }
    }
}
