using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Textured rectangles drawn in GUI pixel space with the current matrices.
    public static class Graphics
    {
        [StructLayout(LayoutKind.Sequential)]
        private struct DrawTextureArguments
        {
            public Rect screenRect;
            public Texture texture;
            public Rect sourceRect;
            public int leftBorder;
            public int rightBorder;
            public int topBorder;
            public int bottomBorder;
            public Color32 color;
            public Material material;
        }

        // Borders keep their pixel widths; a none material draws with the GUI texture material.
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Color color, Material material)
        {
            DrawTextureArguments arguments;
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            arguments.material = material;
            DrawTexture(ref arguments);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void DrawTexture(ref DrawTextureArguments arguments);
    }
}
