namespace CorvidEngine
{
    // What a thumb drag of one slider keeps between events: where it began and from which value.
    public sealed class SliderDragState
    {
        public float pressOffset;
        public float pressValue;
        public bool dragging;
    }

    // The pointer handling and drawing of one slider track and its thumb for the current
    // event. Plain sliders have a thumb span of 0; scroll bars pass the visible part of
    // their content and step a page towards a press beside the thumb, repeating while held.
    // Lives for one call: what outlives it is the drag state and the GUI's repeat fields.
    internal struct SliderHandler
    {
        private const int kMinimumHitSize = 12;
        private const float kPageFraction = 0.9f;

        private readonly Rect trackRect;
        private readonly float inputValue;
        private readonly float thumbSpan;
        private readonly float rangeStart;
        private readonly float rangeEnd;
        private readonly GUIStyle trackStyle;
        private readonly GUIStyle thumbStyle;
        private readonly bool horizontal;
        private readonly int controlId;
        private Rect thumbRectCache;
        private bool hasThumbRect;

        public SliderHandler(Rect trackRect, float inputValue, float thumbSpan, float rangeStart, float rangeEnd, GUIStyle trackStyle,
            GUIStyle thumbStyle, bool horizontal, int controlId)
        {
            this.trackRect = trackRect;
            this.inputValue = inputValue;
            this.thumbSpan = thumbSpan;
            this.rangeStart = rangeStart;
            this.rangeEnd = rangeEnd;
            this.trackStyle = trackStyle;
            this.thumbStyle = thumbStyle;
            this.horizontal = horizontal;
            this.controlId = controlId;
            thumbRectCache = new Rect();
            hasThumbRect = false;
        }

        public float ProcessCurrentEvent()
        {
            if (trackStyle == null || thumbStyle == null)
                return inputValue;
            switch (EventTypeForControl())
            {
            case EventType.MouseDown:
                return HandlePress();
            case EventType.MouseUp:
                return HandleRelease();
            case EventType.MouseDrag:
                return HandleDrag();
            case EventType.Repaint:
                return HandleRepaint();
            default:
                return inputValue;
            }
        }

        private float HandlePress()
        {
            Event evt = EventInProgress();
            if (!trackRect.Contains(evt.mousePosition) || HasEmptyRange())
                return inputValue;
            GUI.repeatSide = 0;
            GUIUtility.HotControl = controlId;
            evt.Consume();
            if (ThumbHitRect().Contains(evt.mousePosition))
            {
                BeginThumbDrag(ClampedValue());
                return inputValue;
            }
            GUI.valueChanged = true;
            if (UsesPageSteps())
            {
                FetchDragState().dragging = false;
                GUI.nextRepeatTime = WallClock.now.AddMilliseconds(GUI.kFirstRepeatDelay);
                GUI.repeatSide = PointerSideOfThumb();
                return NextPageValue();
            }
            // A plain slider's thumb jumps under the pointer and a drag starts from there.
            float value = ValueAtPointer();
            BeginThumbDrag(value);
            return ClampToRange(value);
        }

        private float HandleDrag()
        {
            // An empty range has no pixels per unit: its value never changes.
            if (GUIUtility.HotControl != controlId || HasEmptyRange())
                return inputValue;
            SliderDragState state = FetchDragState();
            if (!state.dragging)
                return inputValue;
            GUI.valueChanged = true;
            EventInProgress().Consume();
            return ClampToRange(state.pressValue + (PointerOffset() - state.pressOffset) / PixelsPerUnit());
        }

        private float HandleRelease()
        {
            if (GUIUtility.HotControl == controlId)
            {
                EventInProgress().Consume();
                GUIUtility.HotControl = 0;
            }
            return inputValue;
        }

        private float HandleRepaint()
        {
            trackStyle.Draw(trackRect, GUILabelContent.none, controlId);
            thumbStyle.Draw(CachedThumbRect(), GUILabelContent.none, controlId);
            Vector2 pointer = EventInProgress().mousePosition;
            if (GUIUtility.HotControl != controlId || !trackRect.Contains(pointer) || HasEmptyRange())
                return inputValue;
            if (CachedThumbRect().Contains(pointer))
            {
                // A page repeat ends when the thumb has reached the held pointer.
                if (GUI.repeatSide != 0)
                    GUIUtility.HotControl = 0;
                return inputValue;
            }
            GUI.InternalRepaintEditorWindow();
            if (WallClock.now < GUI.nextRepeatTime)
                return inputValue;
            if (PointerSideOfThumb() != GUI.repeatSide)
                return inputValue;
            GUI.nextRepeatTime = WallClock.now.AddMilliseconds(GUI.kRepeatInterval);
            if (UsesPageSteps())
            {
                FetchDragState().dragging = false;
                GUI.valueChanged = true;
                return NextPageValue();
            }
            return ClampedValue();
        }

        private EventType EventTypeForControl()
        {
            return Event.activeEvent.TypeForControl(controlId);
        }

        private bool HasEmptyRange()
        {
            return rangeStart == rangeEnd;
        }

        private bool UsesPageSteps()
        {
            return thumbSpan != 0 && GUI.usePageScrollbars;
        }

        private static Event EventInProgress()
        {
            return Event.activeEvent;
        }

        private float LowerLimit()
        {
            return Mathf.Min(rangeStart, rangeEnd);
        }

        private float UpperLimit()
        {
            return Mathf.Max(rangeStart, rangeEnd) - thumbSpan;
        }

        private float ClampToRange(float value)
        {
            return GUI.ClampLowerThenUpper(value, LowerLimit(), UpperLimit());
        }

        private float ClampedValue()
        {
            return ClampToRange(inputValue);
        }

        private float ThumbExtent()
        {
            if (horizontal)
                return thumbStyle.fixedWidth != 0 ? thumbStyle.fixedWidth : thumbStyle.padding.horizontal;
            return thumbStyle.fixedHeight != 0 ? thumbStyle.fixedHeight : thumbStyle.padding.vertical;
        }

        // Negative for a reversed range; 0 for an empty one, which keeps the thumb at the track's start.
        private float PixelsPerUnit()
        {
            if (HasEmptyRange())
                return 0;
            EdgeOffsets p = trackStyle.padding;
            if (horizontal)
                return (trackRect.width - p.horizontal - ThumbExtent()) / (rangeEnd - rangeStart);
            return (trackRect.height - p.vertical - ThumbExtent()) / (rangeEnd - rangeStart);
        }

        private float PointerOffset()
        {
            Vector2 pointer = EventInProgress().mousePosition;
            return horizontal ? pointer.x - trackRect.x : pointer.y - trackRect.y;
        }

        private Rect CachedThumbRect()
        {
            if (!hasThumbRect)
            {
                thumbRectCache = horizontal ? ThumbRectAlongX() : ThumbRectAlongY();
                hasThumbRect = true;
            }
            return thumbRectCache;
        }

        private Rect ThumbRectAlongX()
        {
            float ppu = PixelsPerUnit();
            float extent = ThumbExtent();
            float value = ClampedValue();
            EdgeOffsets p = trackStyle.padding;
            if (rangeStart < rangeEnd)
                return new Rect(trackRect.x + p.left + (value - rangeStart) * ppu, trackRect.y + p.top, thumbSpan * ppu + extent,
                    trackRect.height - p.vertical);
            // Reversed (or empty): the track's top and bottom padding do not apply.
            return new Rect(trackRect.x + p.left + (value + thumbSpan - rangeStart) * ppu, trackRect.y, thumbSpan * -ppu + extent, trackRect.height);
        }

        private Rect ThumbRectAlongY()
        {
            float ppu = PixelsPerUnit();
            float extent = ThumbExtent();
            float value = ClampedValue();
            EdgeOffsets p = trackStyle.padding;
            if (rangeStart < rangeEnd)
                return new Rect(trackRect.x + p.left, trackRect.y + p.top + (value - rangeStart) * ppu, trackRect.width - p.horizontal,
                    thumbSpan * ppu + extent);
            return new Rect(trackRect.x + p.left, trackRect.y + p.top + (value + thumbSpan - rangeStart) * ppu, trackRect.width - p.horizontal,
                thumbSpan * -ppu + extent);
        }

        // At least 12 x 12 around the thumb, so a thin thumb can still be caught.
        private Rect ThumbHitRect()
        {
            Rect r = CachedThumbRect();
            if (r.width < kMinimumHitSize)
            {
                r.x -= (kMinimumHitSize - r.width) / 2;
                r.width = kMinimumHitSize;
            }
            if (r.height < kMinimumHitSize)
            {
                r.y -= (kMinimumHitSize - r.height) / 2;
                r.height = kMinimumHitSize;
            }
            return r;
        }

        private float ThumbFarEdgeOffset()
        {
            Rect thumb = CachedThumbRect();
            return horizontal ? thumb.x + thumb.width - trackRect.x : thumb.y + thumb.height - trackRect.y;
        }

        private int PointerSideOfThumb()
        {
            Vector2 pointer = EventInProgress().mousePosition;
            Rect thumb = CachedThumbRect();
            float along = horizontal ? pointer.x : pointer.y;
            float leading = horizontal ? thumb.x : thumb.y;
            return leading < along ? 1 : -1;
        }

        private float ValueAtPointer()
        {
            Rect thumb = CachedThumbRect();
            float length = horizontal ? thumb.width : thumb.height;
            return (PointerOffset() - length * 0.5f) / PixelsPerUnit() + rangeStart - thumbSpan * 0.5f;
        }

        private float NextPageValue()
        {
            float direction = rangeEnd < rangeStart ? -1 : 1;
            float step = thumbSpan * direction * kPageFraction;
            return ClampToRange(ThumbFarEdgeOffset() < PointerOffset() ? inputValue + step : inputValue - step);
        }

        private SliderDragState FetchDragState()
        {
            return (SliderDragState)GUIUtility.FetchStateObject(typeof(SliderDragState), controlId);
        }

        private void BeginThumbDrag(float value)
        {
            SliderDragState state = FetchDragState();
            state.pressOffset = PointerOffset();
            state.pressValue = value;
            state.dragging = true;
        }
    }
}
