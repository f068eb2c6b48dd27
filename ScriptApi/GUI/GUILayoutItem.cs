namespace CorvidEngine
{
    // One entry of the automatic layout: measured bottom-up, placed top-down.
    public class GUILayoutItem
    {
        private GUIStyle m_Style;
        // A maximum of 0 means none was given.
        public float minWidth;
        public float maxWidth;
        public float minHeight;
        public float maxHeight;
        public Rect rect;
        // Stretch weights; 0 does not stretch.
        public int widthStretch;
        public int heightStretch;
        // The indent of the debug text form, raised for each level of groups.
        internal static int debugDepth;

        public GUILayoutItem(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            rect = new Rect(0, 0, 0, 0);
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            SetStyle(style != null ? style : GUIStyle.EmptyStyle);
        }

        public GUIStyle GetStyle()
        {
            return m_Style;
        }

        public void SetStyle(GUIStyle style)
        {
            m_Style = style;
            AdoptStyle(style);
        }

        // A value of the wrong boxed type raises the invalid-cast error; the parameters
        // before it stay applied.
        public virtual void ApplyParams(GUILayoutParam[] parameters)
        {
            if (parameters == null)
                return;
            foreach (GUILayoutParam parameter in parameters)
            {
                switch (parameter.kind)
                {
                    case GUILayoutParamKind.FixedWidth:
                        minWidth = maxWidth = (float)parameter.value;
                        widthStretch = 0;
                        break;
                    case GUILayoutParamKind.FixedHeight:
                        minHeight = maxHeight = (float)parameter.value;
                        heightStretch = 0;
                        break;
                    case GUILayoutParamKind.MinWidth:
                        minWidth = (float)parameter.value;
                        if (maxWidth < minWidth)
                            maxWidth = minWidth;
                        break;
                    case GUILayoutParamKind.MaxWidth:
                        maxWidth = (float)parameter.value;
                        if (maxWidth < minWidth)
                            minWidth = maxWidth;
                        widthStretch = 0;
                        break;
                    case GUILayoutParamKind.MinHeight:
                        minHeight = (float)parameter.value;
                        if (maxHeight < minHeight)
                            maxHeight = minHeight;
                        break;
                    case GUILayoutParamKind.MaxHeight:
                        maxHeight = (float)parameter.value;
                        if (maxHeight < minHeight)
                            minHeight = maxHeight;
                        heightStretch = 0;
                        break;
                    case GUILayoutParamKind.StretchWidth:
                        widthStretch = (int)parameter.value;
                        break;
                    case GUILayoutParamKind.StretchHeight:
                        heightStretch = (int)parameter.value;
                        break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        public virtual void AdoptStyle(GUIStyle style)
        {
            widthStretch = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            heightStretch = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void PlaceVertically(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        public virtual void PlaceHorizontally(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void MeasureHeight() {}

        public virtual void MeasureWidth() {}

        public virtual EdgeOffsets GetMargin()
        {
            return m_Style.margin;
        }

        // One line: style, class and rectangle, then the width and height bounds with a
        // mark where the entry stretches.
        public override string ToString()
        {
            return new string(' ', debugDepth)
                + string.Format("{0} {1}: x {2}-{3}, y {4}-{5}", m_Style.name.Length > 0 ? m_Style.name : "none", GetType(), rect.x, rect.x + rect.width, rect.y, rect.y + rect.height)
                + "   w " + minWidth + "-" + maxWidth + (widthStretch != 0 ? "+" : "")
                + ", h " + minHeight + "-" + maxHeight + (heightStretch != 0 ? "+" : "");
        }
    }
}
