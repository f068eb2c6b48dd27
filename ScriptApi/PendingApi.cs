using System;
using System.Runtime.CompilerServices;

// Members the engine looks up by name at load time whose behaviour arrives with their
// own subsystems. Until then calling one fails loudly instead of pretending to work.
namespace CorvidEngine
{
    public class GUIUtility
    {
        internal static void SetBeginGUIArguments(Event evt, int skinMode, int instanceID, bool useGUILayout, IDList idList)
        {
            throw new NotImplementedException("GUIUtility.SetBeginGUIArguments");
        }

        internal static void BeginGUI()
        {
            throw new NotImplementedException("GUIUtility.BeginGUI");
        }

        internal static void EndGUI()
        {
            throw new NotImplementedException("GUIUtility.EndGUI");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetKeyboardControl(int value);
    }

    public class GUI
    {
        internal static void BeginWindows(int skinMode, IDList idList, int instanceID)
        {
            throw new NotImplementedException("GUI.BeginWindows");
        }

        internal static void EndWindows(IDList idList)
        {
            throw new NotImplementedException("GUI.EndWindows");
        }
    }

    public sealed class WWW {}
    public class Collision {}
}

namespace CorvidEngine.SocialPlatforms.GameCenter
{
    public class GameCenterPlatform {}
    public struct GcAchievementData {}
    public struct GcAchievementDescriptionData {}
    public struct GcScoreData {}
    public struct GcUserProfileData {}
}
