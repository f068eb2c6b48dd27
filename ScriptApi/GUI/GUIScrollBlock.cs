namespace CorvidEngine
{
    // A group whose content may be larger than itself: it measures as small as 32 units in
    // a scrolling direction, and when placed narrower or shorter than its content it keeps
    // the content's measured size and makes room for a scroll bar.
    public class GUIScrollBlock : GUILayoutBlock
    {
        public GUIStyle hBarStyle;
        public GUIStyle vBarStyle;
        public float measuredMinWidth;
        public float measuredMaxWidth;
        public float measuredMinHeight;
        public float measuredMaxHeight;
        public float clientWidth;
        public float clientHeight;
        public bool scrollsHorizontally = true;
        public bool scrollsVertically = true;
        public bool needsHBar;
        public bool needsVBar;

        private const float kSmallestScrollingSize = 32;

        public GUIScrollBlock(GUIStyle hBarStyle, GUIStyle vBarStyle)
        {
            this.hBarStyle = hBarStyle;
            this.vBarStyle = vBarStyle;
        }

        public override void MeasureWidth()
        {
            float givenMin = minWidth;
            float givenMax = maxWidth;
            if (scrollsHorizontally)
                minWidth = maxWidth = 0;
            base.MeasureWidth();
            measuredMinWidth = minWidth;
            measuredMaxWidth = maxWidth;
            if (!scrollsHorizontally)
                return;
            if (minWidth > kSmallestScrollingSize)
                minWidth = kSmallestScrollingSize;
            if (givenMin != 0)
                minWidth = givenMin;
            if (givenMax != 0)
            {
                maxWidth = givenMax;
                widthStretch = 0;
            }
        }

        public override void MeasureHeight()
        {
            float givenMin = minHeight;
            float givenMax = maxHeight;
            if (scrollsVertically)
                minHeight = maxHeight = 0;
            base.MeasureHeight();
            measuredMinHeight = minHeight;
            measuredMaxHeight = maxHeight;
            if (needsHBar)
            {
                float bar = hBarStyle.fixedHeight + hBarStyle.margin.top;
                minHeight += bar;
                maxHeight += bar;
            }
            if (!scrollsVertically)
                return;
            if (minHeight > kSmallestScrollingSize)
                minHeight = kSmallestScrollingSize;
            if (givenMin != 0)
                minHeight = givenMin;
            if (givenMax != 0)
            {
                maxHeight = givenMax;
                heightStretch = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            float client = width;
            if (needsVBar)
                client -= vBarStyle.fixedWidth + vBarStyle.margin.left;
            if (scrollsHorizontally && client < measuredMinWidth)
            {
                needsHBar = true;
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
                base.PlaceHorizontally(x, measuredMinWidth);
                rect.width = width;
                clientWidth = measuredMinWidth;
                return;
            }
            needsHBar = false;
            if (scrollsHorizontally)
            {
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
            }
            base.PlaceHorizontally(x, client);
            rect.width = width;
            clientWidth = client;
        }

        public override void PlaceVertically(float y, float height)
        {
            float client = height;
            if (needsHBar)
                client -= hBarStyle.fixedHeight + hBarStyle.margin.top;
            if (scrollsVertically && client < measuredMinHeight)
            {
                if (!needsHBar && !needsVBar)
                {
                    // The vertical bar takes width: place the children again beside it.
                    clientWidth = rect.width - vBarStyle.fixedWidth - vBarStyle.margin.left;
                    if (clientWidth < measuredMinWidth)
                        clientWidth = measuredMinWidth;
                    float width = rect.width;
                    PlaceHorizontally(rect.x, clientWidth);
                    MeasureHeight();
                    rect.width = width;
                }
                float givenMin = minHeight;
                float givenMax = maxHeight;
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
                base.PlaceVertically(y, measuredMinHeight);
                minHeight = givenMin;
                maxHeight = givenMax;
                rect.height = height;
                clientHeight = measuredMinHeight;
                return;
            }
            if (scrollsVertically)
            {
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
            }
            base.PlaceVertically(y, client);
            rect.height = height;
            clientHeight = client;
        }
    }
}
