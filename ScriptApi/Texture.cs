using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class Texture2D : Texture
    {
        // Four 8-bit channels with alpha.
        private const int kDefaultFormat = 5;

        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, kDefaultFormat, true, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(Texture2D mono, int width, int height, int format, bool mipmap, bool linear);
    }

    // Its size is the stored one, which the surfaces follow when they are next made.
    public sealed class RenderTexture : Texture
    {
        public override int width
        {
            get { return Internal_GetWidth(this); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(RenderTexture mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(RenderTexture mono);
    }
}
