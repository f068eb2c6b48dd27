using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // The immediate-mode GUI's class-wide state: skin, tints, enabled and changed flags,
    // tooltips, matrix and depth, open scroll views. Every pass starts from the same state
    // (ResetPassState); the controls live in the class's other files.
    public static partial class GUI
    {
        internal static float scrollStep = 10.0f;
        internal static int scrollRepeatControl;
        internal static int keyboardFieldControl = -1;

        private static GUISkin s_CurrentSkin;
        private static bool s_ValueChanged;
        private static Color s_Tint = Color.white;
        private static Color s_BackgroundTint = Color.white;
        private static Color s_ContentTint = Color.white;
        private static bool s_ControlsEnabled = true;
        private static string s_AssignedTooltip = string.Empty;
        internal static string s_PassTooltip = string.Empty;
        internal static string s_HoverTooltip = string.Empty;
        private static Rect s_TooltipRect;

        // Control-ID hints, one per control family.
        internal static readonly int boxHint = "Box".GetHashCode();
        internal static readonly int buttonHint = "Button".GetHashCode();
        internal static readonly int holdButtonHint = "HoldButton".GetHashCode();
        internal static readonly int toggleHint = "Toggle".GetHashCode();
        internal static readonly int gridHint = "ButtonGrid".GetHashCode();
        internal static readonly int sliderHint = "Slider".GetHashCode();
        internal static readonly int groupHint = "Group".GetHashCode();
        internal static readonly int scrollViewHint = "ScrollView".GetHashCode();

        // The open scroll views, innermost on top.
        internal static readonly Stack<ScrollAreaState> scrollViewStates = new Stack<ScrollAreaState>();

        // Every repeat sets it before it is compared, so it needs no clock before the first.
        private static DateTime s_NextRepeatTime = DateTime.MinValue;
        private static int s_RepeatSide;

        public static GUISkin skin
        {
            get
            {
                GUIUtility.RequireGUIPass();
                return s_CurrentSkin;
            }
            set
            {
                GUIUtility.RequireGUIPass();
                if (value == null)
                    value = GUIUtility.DefaultSkin();
                s_CurrentSkin = value;
                // The fallback skin has no engine object, so only a missing reference counts here.
                if (!ReferenceEquals(value, null))
                    value.MakeCurrent();
            }
        }

        public static Color tint
        {
            get { return s_Tint; }
            set
            {
                s_Tint = value;
                PushTints();
            }
        }

        public static Color backgroundTint
        {
            get { return s_BackgroundTint; }
            set
            {
                s_BackgroundTint = value;
                PushTints();
            }
        }

        public static Color contentTint
        {
            get { return s_ContentTint; }
            set
            {
                s_ContentTint = value;
                PushTints();
            }
        }

        public static bool controlsEnabled
        {
            get { return s_ControlsEnabled; }
            set
            {
                s_ControlsEnabled = value;
                Internal_SetEnabled(value);
            }
        }

        public static bool valueChanged
        {
            get { return s_ValueChanged; }
            set { s_ValueChanged = value; }
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set
            {
                Event evt = Event.activeEvent;
                GUIClip.SetMatrix(evt, (int)evt.effectiveType, value);
            }
        }

        // The running behaviour's GUI depth: lower is nearer the viewer.
        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static string tooltipText
        {
            get
            {
                if (!string.IsNullOrEmpty(s_HoverTooltip))
                    return s_HoverTooltip;
                if (!string.IsNullOrEmpty(s_AssignedTooltip))
                    return s_AssignedTooltip;
                return s_PassTooltip;
            }
            set
            {
                s_HoverTooltip = value;
                s_AssignedTooltip = value;
                s_PassTooltip = value;
            }
        }

        public static string hoverTooltip { get { return s_HoverTooltip; } }

        public static Rect tooltipRect
        {
            get { return s_TooltipRect; }
            set { s_TooltipRect = value; }
        }

        internal static DateTime nextRepeatTime
        {
            get { return s_NextRepeatTime; }
            set { s_NextRepeatTime = value; }
        }

        internal static int repeatSide
        {
            get { return s_RepeatSide; }
            set { s_RepeatSide = value; }
        }

        public static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static void ResetTooltipOfPass()
        {
            s_PassTooltip = string.Empty;
        }

        // Tints white, controls enabled, the tooltips of the last pass gone.
        internal static void ResetPassState()
        {
            s_Tint = Color.white;
            s_BackgroundTint = Color.white;
            s_ContentTint = Color.white;
            controlsEnabled = true;
            s_AssignedTooltip = string.Empty;
            s_HoverTooltip = string.Empty;
            PushTints();
        }

        // The native drawing tints with these.
        internal static void PushTints()
        {
            INTERNAL_CALL_Internal_UpdateColors(ref s_Tint, ref s_BackgroundTint, ref s_ContentTint);
        }

        public static ScrollAreaState GetInnermostScrollView()
        {
            return scrollViewStates.Count > 0 ? scrollViewStates.Peek() : null;
        }

        // Scrolls the innermost open scroll view so that rect (in local GUI coordinates) shows.
        public static void ScrollToRect(Rect rect)
        {
            GetInnermostScrollView().ScrollToRect(GUIClip.Unclip(rect));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InitializeGUIClipTexture();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalRepaintEditorWindow();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetEnabled(bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_UpdateColors(ref Color tint, ref Color backgroundTint, ref Color contentTint);
    }
}
