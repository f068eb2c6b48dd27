using System.Collections.Generic;

namespace CorvidEngine
{
    // A group of layout entries. The GUI pass makes only empty groups (an owner's or a
    // window's top group and window container): their size comes from the style's
    // padding and the parameters.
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

        public override void MeasureWidth()
        {
            EdgeOffsets padding = GetStyle().padding;
            minWidth = maxWidth = padding.left + padding.right;
        }

        public override void MeasureHeight()
        {
            EdgeOffsets padding = GetStyle().padding;
            minHeight = maxHeight = padding.top + padding.bottom;
        }

        public override string ToString()
        {
            return base.ToString() + " children " + children.Count;
        }
    }
}
