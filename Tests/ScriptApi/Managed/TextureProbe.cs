using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    // Textures and materials as the engine holds them (ScriptTextureProbes.h).
    public static class TextureProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material NewMaterial();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RenderTexture NewRenderTexture(int width, int height);

        // 0 when the property holds no texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MaterialTextureID(Material material, string propertyName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TextureID(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StoredColorSpace(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGUITextureTexture(GUITexture element, Texture texture);
    }
}
