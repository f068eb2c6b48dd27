using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    // One event as the GUI manager hands it to the windows and to one owner whose pass
    // closes them: the windows' step, then the owner's pass.
    public static class GUIWindowDriver
    {
        const BindingFlags kStatic = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;

        public static void Run(Event evt, Action ownerBody)
        {
            IDList list = GUIUtility.GetInGameWindowsIDList();
            GUIPassDriver.CallUtility("SetBeginGUIArguments", evt, 0, 0, true, list);
            GUIPassDriver.CallUtility("BeginGUI");
            try
            {
                typeof(GUI).GetMethod("BeginWindows", kStatic).Invoke(null, new object[] { 0, list, 0 });
            }
            catch (TargetInvocationException e)
            {
                GUIPassDriver.CallUtility("EndGUIFromException", e.InnerException);
                throw e.InnerException;
            }
            GUIPassDriver.CallUtility("SetBeginGUIArguments", evt, 0, 0, true, list);
            GUIPassDriver.CallUtility("BeginGUI");
            ownerBody();
            GUIPassDriver.CallUtility("EndGUI", true, true, list);
        }

        public static Event NewEvent(EventType type, float x, float y)
        {
            return GUIPassDriver.NewEvent(type, x, y);
        }

        public static void ClearWindows()
        {
            Run(NewEvent(EventType.Layout, 0, 0), () => {});
            typeof(GUI).GetField("focusedWindowId", kStatic).SetValue(null, -1);
            typeof(GUI).GetField("windowOrderChanged", kStatic).SetValue(null, false);
            GUIUtility.HotControl = 0;
        }
    }
}
