using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // A texture drawn as a screen rectangle: its transform in viewport units plus a pixel inset.
    public sealed class GUITexture : GUIElement
    {
        public Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }

        public Rect pixelInset
        {
            get
            {
                Rect value;
                INTERNAL_get_pixelInset(out value);
                return value;
            }
            set { INTERNAL_set_pixelInset(ref value); }
        }

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_color(out Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_color(ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelInset(out Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelInset(ref Rect value);
    }
}
