namespace CorvidEngine
{
    public enum GUILayoutParamKind
    {
        FixedWidth = 0,
        FixedHeight = 1,
        MinWidth = 2,
        MaxWidth = 3,
        MinHeight = 4,
        MaxHeight = 5,
        StretchWidth = 6,
        StretchHeight = 7,
        Spacing = 13
    }

    // One layout parameter: sizes are boxed floats, stretch weights and spacing boxed ints.
    public sealed class GUILayoutParam
    {
        public readonly GUILayoutParamKind kind;
        public readonly object value;

        public GUILayoutParam(GUILayoutParamKind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }
    }

    public static class GUIAutoLayout
    {
        public static GUILayoutParam Width(float width)
        {
            return new GUILayoutParam(GUILayoutParamKind.FixedWidth, width);
        }

        public static GUILayoutParam Height(float height)
        {
            return new GUILayoutParam(GUILayoutParamKind.FixedHeight, height);
        }
    }
}
