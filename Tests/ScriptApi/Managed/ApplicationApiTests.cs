using System;
using System.Collections.Generic;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class ApplicationApiTests
    {
        private static List<string> s_Logged = new List<string>();

        private static void Remember(string condition, string stackTrace, LogType type)
        {
            lock (s_Logged)
                s_Logged.Add(type + ":" + condition);
        }

        private static string[] TakeLogged()
        {
            lock (s_Logged)
            {
                string[] taken = s_Logged.ToArray();
                s_Logged.Clear();
                return taken;
            }
        }

        public static void LevelsOfTheBuildSettings()
        {
            Expect.Equal(2, Application.levelCount, "level count");
            object[][] cases =
            {
                new object[] { -1, 0.0f, false },
                new object[] { 0, 1.0f, true },
                new object[] { 1, 1.0f, true },
                new object[] { 2, 0.0f, false },
            };
            foreach (object[] c in cases)
            {
                int index = (int)c[0];
                Expect.Equal(c[1], Application.GetStreamProgressForLevel(index), "stream progress of " + index);
                Expect.Equal(c[2], Application.CanStreamedLevelBeLoaded(index), "can load " + index);
            }
            Expect.Equal(1.0f, Application.GetStreamProgressForLevel("anything"), "by name every level is there");
            Expect.True(Application.isPlaying && !Application.isEditor && Application.isNotEditor && Application.platform == RuntimePlatform.IPhonePlayer, "player constants");
            Expect.Equal("3.5.1f2", Application.corvidVersion, "version");
            Expect.True(Application.dataPath.EndsWith("/Data") && Application.streamingAssetsPath == Application.dataPath + "/Raw", "data paths");
        }

        public static void HostPageTextsReachTheLog()
        {
            Application.RegisterLogCallback(Remember);
            TakeLogged();
            Application.ExternalEval("");
            Application.ExternalEval("go();");
            Application.ExternalEval("go()");
            Application.ExternalCall("f");
            Application.ExternalCall("f", 1, "a\"b", null, new object[] { 2, new int[] { 3, 4 } }, 'x', '"', 1.5f);
            Application.RegisterLogCallback(null);
            Application.ExternalEval("after");
            string[] expected =
            {
                "Log:External Call: ",
                "Log:External Call: go();",
                "Log:External Call: go();",
                "Log:External Call: f();",
                "Log:External Call: f(1, \"a\\\"b\", null, new Array(2, new Array(3, 4)), \"x\", \"\\\"\", 1.5);",
            };
            string[] logged = TakeLogged();
            Expect.Equal(expected.Length, logged.Length, "one entry a call, none once the hook is removed");
            for (int i = 0; i < expected.Length; ++i)
                Expect.Equal(expected[i], logged[i], "entry " + i);
        }

        // The worker is not attached to the runtime: its entry waits for the main thread.
        public static void ThreadedHookHearsUnattachedThreadsOnTheMainThread()
        {
            Application.RegisterLogCallbackThreaded(Remember);
            TakeLogged();
            EngineClock.LogFromUnattachedThread("from a worker");
            Expect.Equal(0, TakeLogged().Length, "not delivered on the worker");
            EngineClock.Step(10);
            string[] logged = TakeLogged();
            Application.RegisterLogCallback(null);
            Expect.Equal(1, logged.Length, "delivered at the next frame");
            Expect.Equal("Log:from a worker", logged[0], "the entry");
        }
    }
}
