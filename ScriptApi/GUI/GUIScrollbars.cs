namespace CorvidEngine
{
    // Sliders and scroll bars. A scroll bar is a slider whose thumb spans the visible part
    // of its content, between two step buttons that repeat while held.
    public static partial class GUI
    {
        // A held step button or track repeats after this many milliseconds, then at this interval.
        internal const int kFirstRepeatDelay = 250;
        internal const int kRepeatInterval = 30;

        // The one-style scroll-bar forms find the others in the skin by these suffixes.
        private const string kThumbSuffix = "thumb";
        private const string kLeftButtonSuffix = "leftbutton";
        private const string kRightButtonSuffix = "rightbutton";
        private const string kUpButtonSuffix = "upbutton";
        private const string kDownButtonSuffix = "downbutton";

        public static float HorizontalValueSlider(Rect rect, float value, float leftValue, float rightValue)
        {
            GUISkin current = skin;
            return HorizontalValueSlider(rect, value, leftValue, rightValue, current.horizontalSlider, current.horizontalSliderThumb);
        }

        public static float HorizontalValueSlider(Rect rect, float value, float leftValue, float rightValue, GUIStyle sliderStyle, GUIStyle thumbStyle)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(sliderHint, FocusKind.Button, rect);
            return DoValueSlider(rect, value, 0, leftValue, rightValue, sliderStyle, thumbStyle, true, id);
        }

        public static float VerticalValueSlider(Rect rect, float value, float topValue, float bottomValue)
        {
            GUISkin current = skin;
            return VerticalValueSlider(rect, value, topValue, bottomValue, current.verticalSlider, current.verticalSliderThumb);
        }

        public static float VerticalValueSlider(Rect rect, float value, float topValue, float bottomValue, GUIStyle sliderStyle, GUIStyle thumbStyle)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(sliderHint, FocusKind.Button, rect);
            return DoValueSlider(rect, value, 0, topValue, bottomValue, sliderStyle, thumbStyle, false, id);
        }

        public static float DoValueSlider(Rect rect, float value, float size, float start, float end, GUIStyle sliderStyle, GUIStyle thumbStyle,
            bool horizontal, int id)
        {
            GUIUtility.RequireGUIPass();
            return new SliderHandler(rect, value, size, start, end, sliderStyle, thumbStyle, horizontal, id).ProcessCurrentEvent();
        }

        public static float HorizontalScroller(Rect rect, float value, float size, float leftValue, float rightValue)
        {
            GUISkin current = skin;
            return DoScroller(rect, value, size, leftValue, rightValue, current.horizontalScrollbar, current.horizontalScrollbarThumb,
                current.horizontalScrollbarLeftButton, current.horizontalScrollbarRightButton, true);
        }

        public static float HorizontalScroller(Rect rect, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            GUISkin current = skin;
            return DoScroller(rect, value, size, leftValue, rightValue, style, current.GetStyle(style.name + kThumbSuffix),
                current.GetStyle(style.name + kLeftButtonSuffix), current.GetStyle(style.name + kRightButtonSuffix), true);
        }

        public static float VerticalScroller(Rect rect, float value, float size, float topValue, float bottomValue)
        {
            GUISkin current = skin;
            return DoScroller(rect, value, size, topValue, bottomValue, current.verticalScrollbar, current.verticalScrollbarThumb,
                current.verticalScrollbarUpButton, current.verticalScrollbarDownButton, false);
        }

        public static float VerticalScroller(Rect rect, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            GUISkin current = skin;
            return DoScroller(rect, value, size, topValue, bottomValue, style, current.GetStyle(style.name + kThumbSuffix),
                current.GetStyle(style.name + kUpButtonSuffix), current.GetStyle(style.name + kDownButtonSuffix), false);
        }

        // The track between the two buttons is a slider with a thumb of the given size; each
        // button steps by scrollStep towards its end. The value ends clamped so the thumb fits.
        public static float DoScroller(Rect rect, float value, float size, float leftValue, float rightValue, GUIStyle track, GUIStyle thumb,
            GUIStyle leftButton, GUIStyle rightButton, bool horizontal)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(sliderHint, FocusKind.Passive, rect);
            Rect trackRect, firstButton, secondButton;
            if (horizontal)
            {
                float lw = leftButton.fixedWidth;
                float rw = rightButton.fixedWidth;
                trackRect = new Rect(rect.x + lw, rect.y, rect.width - lw - rw, rect.height);
                firstButton = new Rect(rect.x, rect.y, lw, rect.height);
                secondButton = new Rect(rect.x + rect.width - rw, rect.y, rw, rect.height);
            }
            else
            {
                float th = leftButton.fixedHeight;
                float bh = rightButton.fixedHeight;
                trackRect = new Rect(rect.x, rect.y + th, rect.width, rect.height - th - bh);
                firstButton = new Rect(rect.x, rect.y, rect.width, th);
                secondButton = new Rect(rect.x, rect.y + rect.height - bh, rect.width, bh);
            }
            value = DoValueSlider(trackRect, value, size, leftValue, rightValue, track, thumb, horizontal, id);
            bool wasRelease = Event.activeEvent.effectiveType == EventType.MouseUp;
            float direction = leftValue < rightValue ? 1 : -1;
            if (ScrollerStepButton(id, firstButton, leftButton))
                value -= scrollStep * direction;
            if (ScrollerStepButton(id, secondButton, rightButton))
                value += scrollStep * direction;
            // A release over a button ends its repeat, so the next press steps at once.
            if (wasRelease && Event.activeEvent.effectiveType == EventType.Used)
                scrollRepeatControl = 0;
            if (leftValue < rightValue)
                return ClampLowerThenUpper(value, leftValue, rightValue - size);
            return ClampLowerThenUpper(value, rightValue, leftValue - size);
        }

        // The lower bound first, then the upper: when a thumb longer than the range crosses
        // the bounds, the upper one wins.
        internal static float ClampLowerThenUpper(float value, float lower, float upper)
        {
            if (value < lower)
                value = lower;
            if (value > upper)
                value = upper;
            return value;
        }

        // Whether a held step button steps now: on its first report, then 250 ms later, then
        // every 30 ms. The repeat state is shared by all scroll bars.
        public static bool ScrollerStepButton(int scrollerID, Rect rect, GUIStyle style)
        {
            bool step = false;
            if (DoHoldButton(rect, GUILabelContent.none, style, FocusKind.Passive))
            {
                bool first = scrollRepeatControl != scrollerID;
                scrollRepeatControl = scrollerID;
                if (first)
                {
                    step = true;
                    s_ValueChanged = true;
                    nextRepeatTime = WallClock.now.AddMilliseconds(kFirstRepeatDelay);
                }
                else if (WallClock.now >= nextRepeatTime)
                {
                    step = true;
                    s_ValueChanged = true;
                    nextRepeatTime = WallClock.now.AddMilliseconds(kRepeatInterval);
                }
                if (Event.activeEvent.type == EventType.Repaint)
                    InternalRepaintEditorWindow();
            }
            return step;
        }
    }
}
