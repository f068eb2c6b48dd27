using System.Collections.Generic;
using System.Text;

namespace CorvidEngine
{
    // A group of layout entries stacked top to bottom (vertical) or left to right. Measuring
    // runs bottom-up from the children; placing hands each child its rectangle top-down,
    // sharing the length along the stacking direction and the breadth across it.
    public class GUILayoutBlock : GUILayoutItem
    {
        public readonly List<GUILayoutItem> children = new List<GUILayoutItem>();
        private readonly EdgeOffsets m_Margin = new EdgeOffsets();
        public bool vertical = true;
        public bool zeroOrigin;
        public float spacing;
        public bool isWindowGroup;
        // -1: an owner's top group, not a window's.
        public int windowId = -1;
        public int widthStretchTotal = 100;
        public int heightStretchTotal = 100;
        public bool heightParamsGiven;
        public bool widthParamsGiven;
        public float childMinWidth = 100;
        public float childMaxWidth = 100;
        public float childMinHeight = 100;
        public float childMaxHeight = 100;

        public GUILayoutBlock() : base(0, 0, 0, 0, GUIStyle.EmptyStyle) {}

        public override void ApplyParams(GUILayoutParam[] parameters)
        {
            if (parameters == null)
                return;
            base.ApplyParams(parameters);
            foreach (GUILayoutParam parameter in parameters)
            {
                switch (parameter.kind)
                {
                    case GUILayoutParamKind.FixedWidth:
                    case GUILayoutParamKind.MinWidth:
                    case GUILayoutParamKind.MaxWidth:
                        widthParamsGiven = true;
                        break;
                    case GUILayoutParamKind.FixedHeight:
                    case GUILayoutParamKind.MinHeight:
                    case GUILayoutParamKind.MaxHeight:
                        heightParamsGiven = true;
                        break;
                    case GUILayoutParamKind.Spacing:
                        spacing = (int)parameter.value;
                        break;
                }
            }
        }

        public override void AdoptStyle(GUIStyle style)
        {
            base.AdoptStyle(style);
            EdgeOffsets margin = style.margin;
            m_Margin.left = margin.left;
            m_Margin.right = margin.right;
            m_Margin.top = margin.top;
            m_Margin.bottom = margin.bottom;
        }

        public override EdgeOffsets GetMargin()
        {
            return m_Margin;
        }

        private static bool IsSpacer(GUILayoutItem item)
        {
            return GUILayoutSystem.IsSpacerStyle(item.GetStyle());
        }

        private bool HasOwnLook { get { return !ReferenceEquals(GetStyle(), GUIStyle.EmptyStyle); } }

        public override void MeasureWidth()
        {
            GUIStyle style = GetStyle();
            EdgeOffsets padding = style.padding;
            if (children.Count == 0)
            {
                minWidth = maxWidth = padding.left + padding.right;
                return;
            }
            childMinWidth = childMaxWidth = 0;
            widthStretchTotal = 0;
            int outerLeft = 0;
            int outerRight = 0;
            if (vertical)
            {
                bool first = true;
                foreach (GUILayoutItem child in children)
                {
                    child.MeasureWidth();
                    if (!IsSpacer(child))
                    {
                        EdgeOffsets m = child.GetMargin();
                        outerLeft = first ? m.left : Mathf.Min(outerLeft, m.left);
                        outerRight = first ? m.right : Mathf.Min(outerRight, m.right);
                        first = false;
                        childMinWidth = Mathf.Max(child.minWidth + m.left + m.right, childMinWidth);
                        childMaxWidth = Mathf.Max(child.maxWidth + m.left + m.right, childMaxWidth);
                    }
                    widthStretchTotal += child.widthStretch;
                }
                childMinWidth -= outerLeft + outerRight;
                childMaxWidth -= outerLeft + outerRight;
            }
            else
            {
                int lastRight = 0;
                bool first = true;
                foreach (GUILayoutItem child in children)
                {
                    child.MeasureWidth();
                    if (!IsSpacer(child))
                    {
                        EdgeOffsets m = child.GetMargin();
                        int gap = first ? 0 : Mathf.Max(lastRight, m.left);
                        first = false;
                        childMinWidth += child.minWidth + spacing + gap;
                        childMaxWidth += child.maxWidth + spacing + gap;
                        lastRight = m.right;
                    }
                    else
                    {
                        childMinWidth += child.minWidth;
                        childMaxWidth += child.maxWidth;
                    }
                    widthStretchTotal += child.widthStretch;
                }
                childMinWidth -= spacing;
                childMaxWidth -= spacing;
                outerLeft = children[0].GetMargin().left;
                outerRight = lastRight;
            }
            float padLeft = 0;
            float padRight = 0;
            if (HasOwnLook || heightParamsGiven)
            {
                padLeft = Mathf.Max(padding.left, outerLeft);
                padRight = Mathf.Max(padding.right, outerRight);
            }
            else
            {
                // A group without a look takes its children's outer margins as its own.
                m_Margin.left = outerLeft;
                m_Margin.right = outerRight;
            }
            minWidth = Mathf.Max(minWidth, childMinWidth + padLeft + padRight);
            if (maxWidth == 0)
            {
                widthStretch += widthStretchTotal + (style.stretchWidth ? 1 : 0);
                maxWidth = childMaxWidth + padLeft + padRight;
            }
            else
                widthStretch = 0;
            maxWidth = Mathf.Max(maxWidth, minWidth);
            if (style.fixedWidth != 0)
            {
                minWidth = maxWidth = style.fixedWidth;
                widthStretch = 0;
            }
        }

        public override void MeasureHeight()
        {
            GUIStyle style = GetStyle();
            EdgeOffsets padding = style.padding;
            if (children.Count == 0)
            {
                minHeight = maxHeight = padding.top + padding.bottom;
                return;
            }
            childMinHeight = childMaxHeight = 0;
            heightStretchTotal = 0;
            int outerTop = 0;
            int outerBottom = 0;
            if (vertical)
            {
                int lastBottom = 0;
                bool first = true;
                foreach (GUILayoutItem child in children)
                {
                    child.MeasureHeight();
                    if (!IsSpacer(child))
                    {
                        EdgeOffsets m = child.GetMargin();
                        int gap = first ? 0 : Mathf.Max(lastBottom, m.top);
                        first = false;
                        childMinHeight += child.minHeight + spacing + gap;
                        childMaxHeight += child.maxHeight + spacing + gap;
                        lastBottom = m.bottom;
                    }
                    else
                    {
                        childMinHeight += child.minHeight;
                        childMaxHeight += child.maxHeight;
                    }
                    heightStretchTotal += child.heightStretch;
                }
                childMinHeight -= spacing;
                childMaxHeight -= spacing;
                outerTop = children[0].GetMargin().top;
                outerBottom = lastBottom;
            }
            else
            {
                // Across the row the children's heights count without their margins.
                bool first = true;
                foreach (GUILayoutItem child in children)
                {
                    child.MeasureHeight();
                    if (!IsSpacer(child))
                    {
                        EdgeOffsets m = child.GetMargin();
                        outerTop = first ? m.top : Mathf.Min(outerTop, m.top);
                        outerBottom = first ? m.bottom : Mathf.Min(outerBottom, m.bottom);
                        first = false;
                        childMinHeight = Mathf.Max(child.minHeight, childMinHeight);
                        childMaxHeight = Mathf.Max(child.maxHeight, childMaxHeight);
                    }
                    heightStretchTotal += child.heightStretch;
                }
            }
            float padTop = 0;
            float padBottom = 0;
            if (HasOwnLook || widthParamsGiven)
            {
                padTop = Mathf.Max(padding.top, outerTop);
                padBottom = Mathf.Max(padding.bottom, outerBottom);
            }
            else
            {
                m_Margin.top = outerTop;
                m_Margin.bottom = outerBottom;
            }
            minHeight = Mathf.Max(minHeight, childMinHeight + padTop + padBottom);
            if (maxHeight == 0)
            {
                heightStretch += heightStretchTotal + (style.stretchHeight ? 1 : 0);
                maxHeight = childMaxHeight + padTop + padBottom;
            }
            else
                heightStretch = 0;
            maxHeight = Mathf.Max(maxHeight, minHeight);
            if (style.fixedHeight != 0)
            {
                minHeight = maxHeight = style.fixedHeight;
                heightStretch = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            if (children.Count == 0)
                return;
            if (zeroOrigin)
                x = 0;
            EdgeOffsets padding = GetStyle().padding;
            if (vertical)
            {
                foreach (GUILayoutItem child in children)
                {
                    EdgeOffsets m = child.GetMargin();
                    float childX, childWidth;
                    if (HasOwnLook)
                    {
                        float left = Mathf.Max(m.left, padding.left);
                        childX = x + left;
                        childWidth = width - Mathf.Max(m.right, padding.right) - left;
                    }
                    else
                    {
                        // The margins this group took from its children are undone first.
                        childX = x - m_Margin.left + m.left;
                        childWidth = width + m_Margin.left + m_Margin.right - (m.left + m.right);
                    }
                    if (child.widthStretch != 0)
                        child.PlaceHorizontally(childX, childWidth);
                    else
                        child.PlaceHorizontally(childX, Mathf.Clamp(childWidth, child.minWidth, child.maxWidth));
                }
                return;
            }
            if (HasOwnLook)
            {
                float padLeft = Mathf.Max(padding.left, children[0].GetMargin().left);
                float padRight = Mathf.Max(padding.right, children[children.Count - 1].GetMargin().right);
                x += padLeft;
                width -= padRight + padLeft;
            }
            float available = width - spacing * (children.Count - 1);
            float t = 0;
            if (childMinWidth != childMaxWidth)
                t = Mathf.Clamp((available - childMinWidth) / (childMaxWidth - childMinWidth), 0, 1);
            float extra = 0;
            if (available > childMaxWidth && widthStretchTotal > 0)
                extra = (available - childMaxWidth) / widthStretchTotal;
            int lastRight = 0;
            bool first = true;
            foreach (GUILayoutItem child in children)
            {
                float w = Mathf.Lerp(child.minWidth, child.maxWidth, t) + extra * child.widthStretch;
                if (!IsSpacer(child))
                {
                    EdgeOffsets m = child.GetMargin();
                    x += Mathf.Max(lastRight, first ? 0 : m.left);
                    first = false;
                    lastRight = m.right;
                }
                child.PlaceHorizontally(Mathf.Round(x), Mathf.Round(w));
                x += w + spacing;
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            if (children.Count == 0)
                return;
            if (zeroOrigin)
                y = 0;
            EdgeOffsets padding = GetStyle().padding;
            if (!vertical)
            {
                foreach (GUILayoutItem child in children)
                {
                    EdgeOffsets m = child.GetMargin();
                    float childY, childHeight;
                    if (HasOwnLook)
                    {
                        float top = Mathf.Max(m.top, padding.top);
                        childY = y + top;
                        childHeight = height - Mathf.Max(m.bottom, padding.bottom) - top;
                    }
                    else
                    {
                        childY = y - m_Margin.top + m.top;
                        childHeight = height + m_Margin.top + m_Margin.bottom - (m.top + m.bottom);
                    }
                    if (child.heightStretch != 0)
                        child.PlaceVertically(childY, childHeight);
                    else
                        child.PlaceVertically(childY, Mathf.Clamp(childHeight, child.minHeight, child.maxHeight));
                }
                return;
            }
            if (HasOwnLook)
            {
                float padTop = Mathf.Max(padding.top, children[0].GetMargin().top);
                float padBottom = Mathf.Max(padding.bottom, children[children.Count - 1].GetMargin().bottom);
                y += padTop;
                height -= padBottom + padTop;
            }
            float available = height - spacing * (children.Count - 1);
            float t = 0;
            if (childMinHeight != childMaxHeight)
                t = Mathf.Clamp((available - childMinHeight) / (childMaxHeight - childMinHeight), 0, 1);
            float extra = 0;
            if (available > childMaxHeight && heightStretchTotal > 0)
                extra = (available - childMaxHeight) / heightStretchTotal;
            int lastBottom = 0;
            bool first = true;
            foreach (GUILayoutItem child in children)
            {
                float h = Mathf.Lerp(child.minHeight, child.maxHeight, t) + extra * child.heightStretch;
                if (!IsSpacer(child))
                {
                    EdgeOffsets m = child.GetMargin();
                    y += Mathf.Max(lastBottom, first ? 0 : m.top);
                    first = false;
                    lastBottom = m.bottom;
                }
                child.PlaceVertically(Mathf.Round(y), Mathf.Round(h));
                y += h + spacing;
            }
        }

        // The entry's line, then each child's text one level deeper, in braces.
        public override string ToString()
        {
            string indent = new string(' ', debugDepth);
            StringBuilder text = new StringBuilder();
            text.Append(base.ToString()).Append(" | child min height ").Append(childMinHeight).Append(" {\n");
            debugDepth += 4;
            try
            {
                foreach (GUILayoutItem child in children)
                    text.Append(child.ToString()).Append('\n');
            }
            finally
            {
                debugDepth -= 4;
            }
            text.Append(indent).Append('}');
            return text.ToString();
        }
    }
}
