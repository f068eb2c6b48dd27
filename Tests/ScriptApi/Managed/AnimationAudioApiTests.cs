using System;
using System.Collections;
using System.Reflection;
using System.Runtime.Serialization;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class AnimationAudioApiTests
    {
        private const BindingFlags kPrivate = BindingFlags.Instance | BindingFlags.NonPublic;

        private static object PrivateField(object target, string name)
        {
            return target.GetType().GetField(name, kPrivate).GetValue(target);
        }

        private static void CallPrivate(object target, string name, object argument)
        {
            target.GetType().GetMethod(name, kPrivate).Invoke(target, new object[] { argument });
        }

        // The index of the state that Current asked for.
        private static int IndexAskedByCurrent(IEnumerator states)
        {
            GC.KeepAlive(states.Current);
            return SubsystemStandIns.LastStateIndex();
        }

        // The count is asked at every step, so a state added mid-loop is visited; Reset starts over.
        public static void StateEnumeratorReadsTheCountAtEveryStep()
        {
            Animation animation = (Animation)FormatterServices.GetUninitializedObject(typeof(Animation));
            SubsystemStandIns.SetAnimationStateCount(1);
            SubsystemStandIns.TakeStateCountReads();
            IEnumerator states = animation.GetEnumerator();

            Expect.True(states.MoveNext(), "first step within one state");
            Expect.Equal(0, IndexAskedByCurrent(states), "first state asked at index 0");
            Expect.True(!states.MoveNext(), "one state: the second step ends");

            SubsystemStandIns.SetAnimationStateCount(3);
            Expect.True(states.MoveNext(), "a state added after the end is stepped onto");
            Expect.Equal(2, IndexAskedByCurrent(states), "the index went on counting");
            Expect.Equal(3, SubsystemStandIns.TakeStateCountReads(), "count read once per step");

            states.Reset();
            Expect.True(states.MoveNext(), "after Reset");
            Expect.Equal(0, IndexAskedByCurrent(states), "Reset goes back before the first state");
            Expect.Equal(1, SubsystemStandIns.TakeStateCountReads(), "count read by the step after Reset");
        }

        private static void ExpectKeys(float[] expected, AnimationCurve curve, string what)
        {
            float[] keys = SubsystemStandIns.CurveKeys(curve);
            Expect.Equal(expected.Length, keys.Length, what + ": key values");
            for (int i = 0; i < expected.Length; ++i)
                Expect.Equal(expected[i], keys[i], string.Format("{0}: key {1} field {2}", what, i / 4, i % 4));
        }

        public static void LinearAndEaseInOutMakeTheirTwoKeys()
        {
            // time, value, in tangent, out tangent per key
            ExpectKeys(new float[] { 1, 2, 0, 1.5F, 3, 5, 1.5F, 0 }, AnimationCurve.Linear(1, 2, 3, 5), "rising line");
            ExpectKeys(new float[] { 0, 4, 0, -0.5F, 8, 0, -0.5F, 0 }, AnimationCurve.Linear(0, 4, 8, 0), "falling line");
            ExpectKeys(new float[] { 1, 2, 0, 0, 3, 5, 0, 0 }, AnimationCurve.EaseInOut(1, 2, 3, 5), "flat ends");
        }

        public static void CreatedClipsHoldOnlyTheHandlersGiven()
        {
            float[] readInto = null;
            int movedTo = -1;
            AudioClip.PCMReaderCallback reader = data => readInto = data;
            AudioClip.PCMSetPositionCallback setPosition = position => movedTo = position;

            AudioClip plain = AudioClip.Create("plain", 100, 1, 44100, false, false);
            Expect.Equal("plain", plain.name, "set up under its name");
            Expect.Equal(null, PrivateField(plain, "m_PCMReaderCallback"), "no reader");
            Expect.Equal(null, PrivateField(plain, "m_PCMSetPositionCallback"), "no set-position handler");
            CallPrivate(plain, "InvokePCMReaderCallback_Internal", new float[2]);
            CallPrivate(plain, "InvokePCMSetPositionCallback_Internal", 5);

            AudioClip nullReader = AudioClip.Create("null reader", 100, 1, 44100, false, true, null);
            Expect.Equal(null, PrivateField(nullReader, "m_PCMReaderCallback"), "a null reader leaves the field null");

            AudioClip readOnly = AudioClip.Create("reader", 100, 2, 22050, true, true, reader);
            Expect.Equal(reader, PrivateField(readOnly, "m_PCMReaderCallback"), "reader in the first field");
            Expect.Equal(null, PrivateField(readOnly, "m_PCMSetPositionCallback"), "second field left empty");

            AudioClip both = AudioClip.Create("both", 100, 2, 22050, false, true, reader, setPosition);
            Expect.Equal(setPosition, PrivateField(both, "m_PCMSetPositionCallback"), "set-position handler in the second field");
            float[] samples = new float[4];
            CallPrivate(both, "InvokePCMReaderCallback_Internal", samples);
            CallPrivate(both, "InvokePCMSetPositionCallback_Internal", 7);
            Expect.True(object.ReferenceEquals(samples, readInto), "the reader gets the engine's array");
            Expect.Equal(7, movedTo, "the handler gets the new position");
        }

        private static int LiveGameObjectCount()
        {
            return Resources.FindObjectsOfTypeAll(typeof(GameObject)).Length;
        }

        public static void PlayingANullClipAtAPointMakesNoObject()
        {
            int before = LiveGameObjectCount();
            Expect.Raises<NullReferenceException>(() => AudioSource.PlayClipAtPoint(null, new Vector3(1, 2, 3)), "short form");
            Expect.Raises<NullReferenceException>(() => AudioSource.PlayClipAtPoint(null, Vector3.zero, 0.5F), "with a volume");
            Expect.Equal(before, LiveGameObjectCount(), "no temporary object left behind");
        }
    }
}
