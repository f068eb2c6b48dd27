using System;
using System.Reflection;

namespace CorvidEngine
{
    // Runs a pass method for a run of script behaviours in one call from the engine.
    // Each behaviour's pass method is bound once to a delegate in a slot of this table;
    // the engine lists the slots of a run in pass order and writes -1 over the entry of
    // a behaviour that leaves the pass before its turn.
    internal static class BehaviourPassDispatcher
    {
        // Logged stack traces end before this class's frames.
        internal const string kFrameMarker = "CorvidEngine.BehaviourPassDispatcher";

        private static Action[] s_Calls = new Action[256];
        private static int[] s_FreeSlots = new int[256];
        private static int s_FreeCount;
        private static int s_Used;

        // The slot of a new delegate for the method on the target, -1 when it cannot be bound.
        internal static int Bind(object target, MethodInfo method)
        {
            Action call = Delegate.CreateDelegate(typeof(Action), target, method, false) as Action;
            if (call == null)
                return -1;
            int slot;
            if (s_FreeCount != 0)
                slot = s_FreeSlots[--s_FreeCount];
            else
            {
                if (s_Used == s_Calls.Length)
                {
                    Array.Resize(ref s_Calls, s_Calls.Length * 2);
                    Array.Resize(ref s_FreeSlots, s_FreeSlots.Length * 2);
                }
                slot = s_Used++;
            }
            s_Calls[slot] = call;
            return slot;
        }

        internal static void Release(int slot)
        {
            s_Calls[slot] = null;
            s_FreeSlots[s_FreeCount++] = slot;
        }

        // Calls the run's entries from start on; stops at the first that raises and
        // returns its position with the exception, or returns the end.
        internal static int Run(int[] slots, int start, int end, out Exception raised)
        {
            Action[] calls = s_Calls;
            raised = null;
            for (int i = start; i < end; i++)
            {
                int slot = slots[i];
                if (slot < 0)
                    continue;
                try
                {
                    calls[slot]();
                }
                catch (Exception exception)
                {
                    raised = exception;
                    return i;
                }
                // A call may have bound new delegates and grown the table.
                calls = s_Calls;
            }
            return end;
        }

        // The part of an exception's stack text above the dispatcher: the script's own frames.
        internal static string WithoutDispatcherFrames(string stackTrace)
        {
            if (stackTrace == null)
                return null;
            int marker = stackTrace.IndexOf(kFrameMarker, StringComparison.Ordinal);
            if (marker < 0)
                return stackTrace;
            int end = stackTrace.LastIndexOf('\n', marker);
            // The delegate's invoke wrapper sits right above the dispatcher's frame.
            int previous = end > 0 ? stackTrace.LastIndexOf('\n', end - 1) : -1;
            if (previous >= 0 && stackTrace.IndexOf("(wrapper delegate-invoke)", previous, end - previous, StringComparison.Ordinal) >= 0)
                end = previous;
            return end < 0 ? "" : stackTrace.Substring(0, end);
        }
    }
}
