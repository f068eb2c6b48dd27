using CorvidEngine;


namespace CorvidApiTests
{
    // A GUI behaviour with 25 controls that read the event through the type filter.
    public class GUIBenchControls : MonoBehaviour
    {
        public const int kControls = 25;
        internal static readonly int hint = "GUIBenchControls".GetHashCode();
        public static int pressesSeen;

        void OnGUI()
        {
            Event evt = Event.activeEvent;
            for (int i = 0; i < kControls; ++i)
            {
                int id = GUIUtility.AllocateControlID(hint, FocusKind.Button);
                if (evt.TypeForControl(id) == EventType.MouseDown)
                    ++pressesSeen;
            }
        }
    }

    public static class GUIBenchLoops
    {
        public static GUIBenchControls[] MakeBehaviours(int count)
        {
            GUIBenchControls[] made = new GUIBenchControls[count];
            for (int i = 0; i < count; ++i)
                made[i] = new GameObject("gui " + i, typeof(GUIBenchControls)).GetComponent<GUIBenchControls>();
            return made;
        }

        // The requests of one frame's passes (each event's layout pass and the event
        // itself), made from one method.
        public static void SameRequests(IDList[] lists, Event[] passes)
        {
            foreach (Event evt in passes)
                Requests(lists, evt);
            Event.activeEvent = null;
        }

        public static long AllocatedBytes()
        {
            return System.GC.GetAllocatedBytesForCurrentThread();
        }

        static void Requests(IDList[] lists, Event evt)
        {
            Event.activeEvent = evt;
            bool layout = evt.type == EventType.Layout;
            foreach (IDList list in lists)
            {
                list.ResetForPass(layout);
                for (int i = 0; i < GUIBenchControls.kControls; ++i)
                {
                    int id = list.AllocateControlID(GUIBenchControls.hint, FocusKind.Button);
                    if (evt.TypeForControl(id) == EventType.MouseDown)
                        ++GUIBenchControls.pressesSeen;
                }
            }
        }
    }
}
