using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    // Runs GUI passes from C# the way the engine does around OnGUI, on the in-game windows'
    // control-ID list, and makes events with given fields.
    public static class GUIPassDriver
    {
        const BindingFlags kStatic = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;
        const BindingFlags kInstance = BindingFlags.Instance | BindingFlags.NonPublic;

        public static Event NewEvent(EventType type, float x, float y)
        {
            Event evt = new Event();
            evt.type = type;
            typeof(Event).GetField("m_MousePosition", kInstance).SetValue(evt, new Vector2(x, y));
            return evt;
        }

        public static object CallUtility(string name, params object[] arguments)
        {
            return typeof(GUIUtility).GetMethod(name, kStatic).Invoke(null, arguments);
        }

        // One pass over body; a body that throws ends through EndGUIFromException, whose
        // answer is returned (true when the pass ended normally).
        public static bool Run(Event evt, Action body)
        {
            IDList list = GUIUtility.GetInGameWindowsIDList();
            CallUtility("SetBeginGUIArguments", evt, 0, 0, true, list);
            CallUtility("BeginGUI");
            try
            {
                body();
            }
            catch (Exception e)
            {
                return (bool)CallUtility("EndGUIFromException", e);
            }
            CallUtility("EndGUI", true, false, list);
            return true;
        }
    }
}
