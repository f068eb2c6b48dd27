using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidTests
{
    // A GUI behaviour whose OnGUI logs the events it sees as "tag type", declares its
    // depth, takes IDs and, as told, uses an event type, leaves the pass or throws.
    public class GUILogProbe : MonoBehaviour
    {
        public string label = "";
        public int depth = 1;
        public int useOn = -1;
        public int leaveOn = -1;
        public int throwOn = -1;
        public int idCount;
        public int firstID;
        public bool logRepaintPosition;
        public int windowID;
        public static bool plantCommandName;

        void OnGUI()
        {
            Event evt = Event.activeEvent;
            if (plantCommandName)
            {
                typeof(Event).GetField("m_CommandName", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(evt, new IntPtr(0x1234));
                plantCommandName = false;
            }
            GUI.depth = depth;
            StepLog.Note(label + " " + evt.type + (logRepaintPosition && evt.type == EventType.Repaint ? " " + evt.mousePosition.x + "," + evt.mousePosition.y : ""));
            for (int i = 0; i < idCount; ++i)
            {
                int id = GUIUtility.AllocateControlID(7, FocusKind.Keyboard, new Rect(0, 10 * i, 10, 10));
                if (i == 0)
                    firstID = id;
            }
            if (windowID != 0)
                GUI.DeclareWindow(windowID, new Rect(0, 0, 50, 50), LoggedWindow, "probe window");
            if ((int)evt.type == throwOn)
                throw new InvalidOperationException("thrown from OnGUI");
            if ((int)evt.type == leaveOn)
            {
                evt.Consume();
                GUIUtility.LeaveGUIPass();
            }
            if ((int)evt.type == useOn)
                evt.Consume();
        }

        static void LoggedWindow(int id)
        {
            Event evt = Event.activeEvent;
            StepLog.Note("w " + evt.type);
            if (evt.type == EventType.MouseDown)
                evt.Consume();
        }
    }
}

namespace CorvidTests
{
    public static class GUIPassProbes
    {
        public static int KeyboardControl()
        {
            return GUIUtility.KeyboardControl;
        }

        // The next pass's event gets a pointer of the script's in the native record's
        // command-name slot.
        public static void PlantCommandNameOnNextPass()
        {
            GUILogProbe.plantCommandName = true;
        }
    }
}
