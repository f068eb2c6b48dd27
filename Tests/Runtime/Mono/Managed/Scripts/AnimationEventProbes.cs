using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;
using CorvidEngine;

namespace CorvidTests
{
    public enum EventStrength { Weak = 1, Strong = 12 }

    // Handlers of animation events; each notes what it received in the step log.
    public class EventHandlerProbe : MonoBehaviour
    {
        // Set by the test: where the firing state's pointer lies in the native event.
        public static int senderOffset;
        public static IntPtr eventDuringCall;
        public static IntPtr senderDuringCall;
        public static AnimationEvent keptEvent;

        public static IntPtr NativePointerOf(AnimationEvent animationEvent)
        {
            FieldInfo pointer = typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            return (IntPtr)pointer.GetValue(animationEvent);
        }

        public static IntPtr KeptEventPointer() { return NativePointerOf(keptEvent); }

        void NoArgument() { StepLog.Note("none"); }
        void TakesInt(int value) { StepLog.Note("int " + value); }
        void TakesFloat(float value) { StepLog.Note("float " + value); }
        void TakesString(string value) { StepLog.Note("string " + value); }
        void TakesEnum(EventStrength value) { StepLog.Note("enum " + value); }
        void TakesObject(CorvidEngine.Object value) { StepLog.Note("object " + (value == null ? "null" : value.name)); }
        void TakesGameObject(GameObject value) { StepLog.Note("game object " + (value == null ? "null" : value.name)); }
        void TakesEvent(AnimationEvent value)
        {
            eventDuringCall = NativePointerOf(value);
            senderDuringCall = eventDuringCall == IntPtr.Zero ? IntPtr.Zero : Marshal.ReadIntPtr(eventDuringCall, senderOffset);
            keptEvent = value;
            StepLog.Note("event");
        }
        void Flag(bool value) { StepLog.Note("bool"); }
        void Pair(int a, int b) { StepLog.Note("pair"); }
        void Throws() { throw new InvalidOperationException("handler failed"); }
        IEnumerator Routine()
        {
            StepLog.Note("routine started");
            yield return null;
            StepLog.Note("routine resumed");
        }
    }

    // A second script on the same object: its handlers take what the first one refuses.
    public class SecondEventHandlerProbe : MonoBehaviour
    {
        void NoArgument() { StepLog.Note("second none"); }
        void Flag() { StepLog.Note("second flag"); }
        void Throws() { StepLog.Note("second after the throw"); }
    }
}
