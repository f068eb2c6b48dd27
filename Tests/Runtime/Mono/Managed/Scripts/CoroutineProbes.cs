using System;
using System.Collections;
using CorvidEngine;

namespace CorvidTests
{
    public class HitRecord {}

    // One shared log of calls and coroutine steps; the test adds the frame's marks to it.
    public static class StepLog
    {
        public static string log = "";

        public static void Note(string entry)
        {
            log += (log.Length == 0 ? "" : " ") + entry;
        }

        public static string TakeLog()
        {
            string taken = log;
            log = "";
            return taken;
        }
    }

    // Methods called by name with one argument or none.
    public class CallProbe : MonoBehaviour
    {
        void TakesInt(int value) { StepLog.Note("int " + value); }
        // In hundredths: the runtime's float formatting is not available to the tests.
        void TakesFloat(float value) { StepLog.Note("float " + Hundredths(value)); }
        void TakesDouble(double value) { StepLog.Note("double " + Hundredths(value)); }
        void TakesLong(long value) { StepLog.Note("long " + value); }
        void TakesString(string value) { StepLog.Note("string " + value); }
        void TakesObject(object value) { StepLog.Note("object " + value); }
        void TakesVector(Vector3 value) { StepLog.Note("vector " + Hundredths(value.y)); }
        void TakesComponent(Component value) { StepLog.Note("component " + (value == null ? "null" : value.GetType().Name)); }
        void TakesTwo(int a, int b) { StepLog.Note("two"); }
        void NoArguments() { StepLog.Note("none"); }

        void OnWillRenderObject() { StepLog.Note("OnWillRenderObject"); }
        void OnApplicationPause(bool paused) { StepLog.Note("OnApplicationPause " + paused); }
        void OnApplicationFocus(object focused) { StepLog.Note("OnApplicationFocus " + focused); }
        void OnLevelWasLoaded(int level) { StepLog.Note("OnLevelWasLoaded " + level); }
        IEnumerator OnControllerColliderHit(HitRecord hit)
        {
            StepLog.Note("OnControllerColliderHit " + (hit == null ? "null" : "hit"));
            yield return null;
            StepLog.Note("OnControllerColliderHit resumed");
        }

        static long Hundredths(double value)
        {
            return (long)Math.Round(value * 100);
        }

        public static Vector3 MakeVector(float y)
        {
            Vector3 v;
            v.x = 0;
            v.y = y;
            v.z = 0;
            return v;
        }
    }

    public class GUIProbe : MonoBehaviour
    {
        void Start() { StepLog.Note("Start"); }
        void OnGUI() { StepLog.Note("OnGUI"); }
    }

    public class StartAsCoroutine : MonoBehaviour
    {
        IEnumerator Start()
        {
            StepLog.Note("start a");
            yield return null;
            StepLog.Note("start b");
        }
    }

    // Starts the coroutine named in toStart from its next Update, by name.
    public class CoroutineProbe : MonoBehaviour
    {
        public static string toStart;
        public static AsyncOperation operation;
        public static AsyncOperation secondOperation;
        public static WWW download;
        static Coroutine awaited;

        void Update()
        {
            StepLog.Note("U");
            if (toStart == null)
                return;
            string name = toStart;
            toStart = null;
            StartCoroutine(name, null);
        }

        IEnumerator YieldNull() { StepLog.Note("a"); yield return null; StepLog.Note("b"); }
        IEnumerator YieldZeroSeconds() { StepLog.Note("a"); yield return new WaitForSeconds(0); StepLog.Note("b"); }
        IEnumerator YieldHalfSecond() { StepLog.Note("a"); yield return new WaitForSeconds(0.5f); StepLog.Note("b"); }
        IEnumerator YieldFixedUpdate() { StepLog.Note("a"); yield return new WaitForFixedUpdate(); StepLog.Note("b"); }
        IEnumerator YieldEndOfFrame() { StepLog.Note("a"); yield return new WaitForEndOfFrame(); StepLog.Note("b"); }
        IEnumerator YieldOther() { StepLog.Note("a"); yield return 5; StepLog.Note("b"); }
        IEnumerator YieldOperation() { StepLog.Note("a"); yield return operation; StepLog.Note("b"); }
        IEnumerator YieldTwoOperations()
        {
            StepLog.Note("a");
            yield return operation;
            StepLog.Note("b");
            yield return secondOperation;
            StepLog.Note("c");
        }
        IEnumerator YieldOperationTwice()
        {
            StartCoroutine(WaitForOperation("first"));
            StartCoroutine(WaitForOperation("second"));
            yield break;
        }
        // A download whose request was never made.
        IEnumerator YieldDownload()
        {
            StepLog.Note("a");
            yield return System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(WWW));
            StepLog.Note("b");
        }
        IEnumerator YieldRequest() { StepLog.Note("a"); yield return download; StepLog.Note("b"); }
        IEnumerator ThrowInMoveNext()
        {
            StepLog.Note("a");
            yield return null;
            throw new InvalidOperationException("stepping failed");
        }
        IEnumerator Forever()
        {
            while (true)
            {
                StepLog.Note("tick");
                yield return null;
            }
        }
        IEnumerator Counted(int times)
        {
            for (int i = 0; i < times; ++i)
            {
                StepLog.Note("count " + i);
                yield return null;
            }
        }

        IEnumerator OneFrame() { yield return null; StepLog.Note("inner done"); }
        IEnumerator TwoFrames() { yield return null; yield return null; StepLog.Note("awaited done"); }
        IEnumerator WaitFor(string name)
        {
            StepLog.Note(name + " waits");
            yield return awaited;
            StepLog.Note(name + " resumed");
        }
        IEnumerator WaitForOperation(string name)
        {
            StepLog.Note(name + " waits");
            yield return operation;
            StepLog.Note(name + " resumed");
        }

        IEnumerator AwaitFinished()
        {
            Coroutine inner = StartCoroutine(OneFrame());
            yield return null;
            yield return null;
            StepLog.Note("a");
            yield return inner;
            StepLog.Note("b");
        }

        IEnumerator TwoWaiters()
        {
            awaited = StartCoroutine(TwoFrames());
            StartCoroutine(WaitFor("first"));
            StartCoroutine(WaitFor("second"));
            yield break;
        }

        IEnumerator Empty() { yield break; }

        public void StartResults()
        {
            StepLog.Note(StartCoroutine(Empty()) == null ? "null" : "coroutine");
            StepLog.Note(StartCoroutine(OneFrame()) == null ? "null" : "coroutine");
        }

        public void StartNullEnumerator()
        {
            try
            {
                StartCoroutine_Auto(null);
                StepLog.Note("no exception");
            }
            catch (NullReferenceException e)
            {
                StepLog.Note(e.GetType().Name + " " + e.Message);
            }
        }

        // Coroutines whose wrappers nobody keeps: the collector finalises them.
        public void StartUnreferenced(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(OneFrame());
        }

        public static void Collect()
        {
            GC.Collect();
        }

        public static void WaitForFinalisers()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public static void DropOperation()
        {
            operation = null;
            secondOperation = null;
        }
    }

    // A plain managed loop over the same kind of enumerators, for comparison.
    public static class EnumeratorLoop
    {
        static IEnumerator[] enumerators;

        static IEnumerator YieldForever()
        {
            while (true)
                yield return null;
        }

        public static void Make(int count)
        {
            enumerators = new IEnumerator[count];
            for (int i = 0; i < count; ++i)
                enumerators[i] = YieldForever();
        }

        public static void StepAll()
        {
            foreach (IEnumerator e in enumerators)
            {
                try
                {
                    if (e.MoveNext() && e.Current != null)
                        throw new InvalidOperationException();
                }
                catch (Exception ex)
                {
                    Console.WriteLine(ex);
                }
            }
        }
    }

    public class ForeverProbe : MonoBehaviour
    {
        IEnumerator Forever()
        {
            while (true)
                yield return null;
        }

        public void StartMany(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(Forever());
        }
    }

    // The render manager's OnRenderObject walk: the caller switches the other two
    // while it runs.
    public class RenderObjectCaller : MonoBehaviour
    {
        public static Behaviour joiner;
        public static Behaviour leaver;

        void OnRenderObject()
        {
            StepLog.Note("caller");
            if (joiner != null)
                joiner.enabled = true;
            if (leaver != null)
                leaver.enabled = false;
            joiner = null;
            leaver = null;
        }
    }

    public class RenderObjectJoiner : MonoBehaviour
    {
        void OnRenderObject() { StepLog.Note("joiner"); }
    }

    public class RenderObjectLeaver : MonoBehaviour
    {
        void OnRenderObject() { StepLog.Note("leaver"); }
    }
}
