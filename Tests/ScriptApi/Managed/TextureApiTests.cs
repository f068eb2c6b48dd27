using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class TextureApiTests
    {
        private const string kInvalidParameters = "Failed to create texture because of invalid parameters.";

        private static void DestroyNow(params Object[] objects)
        {
            foreach (Object o in objects)
                Object.Destroy(o, 0);
            EngineClock.Step(10);
        }

        private static int LiveTexture2DCount()
        {
            return Resources.FindObjectsOfTypeAll(typeof(Texture2D)).Length;
        }

        public static void Texture2DIsMadeWithItsSizeAsAGammaTexture()
        {
            int before = LiveTexture2DCount();
            Texture2D made = new Texture2D(8, 4);
            Texture asTexture = made;
            Expect.Equal(8, asTexture.width, "width");
            Expect.Equal(4, asTexture.height, "height");
            Expect.Equal(1, TextureProbe.StoredColorSpace(made), "not linear: colour space 1");
            Expect.Equal(before + 1, LiveTexture2DCount(), "one more texture");
            Expect.True(made.GetInstanceID() != 0, "bound to its engine object");
            DestroyNow(made);
            Expect.Raises<NullReferenceException>(() => { int w = made.width; }, "a destroyed texture");
        }

        // The half-made texture is gone before the exception reaches the script.
        public static void InvalidSizesRaiseAndLeaveNoTexture()
        {
            const string outOfRange = "Error:Texture has out of range widht / height";
            int[][] sizes = { new[] { -1, 4 }, new[] { 4, -1 }, new[] { 10001, 4 }, new[] { 4, 10001 } };
            foreach (int[] size in sizes)
            {
                string what = size[0] + " x " + size[1];
                int before = LiveTexture2DCount();
                LogRecorder.Expects(() => Expect.Raises<CorvidException>(() => new Texture2D(size[0], size[1]), kInvalidParameters, what), what, outOfRange);
                Expect.Equal(before, LiveTexture2DCount(), what + ": nothing left behind");
            }
        }

        // Through a Texture reference too: the render texture's own call answers.
        public static void RenderTextureSizeIsTheStoredOne()
        {
            RenderTexture target = TextureProbe.NewRenderTexture(320, 200);
            Texture asTexture = target;
            Expect.Equal(320, asTexture.width, "width");
            Expect.Equal(200, asTexture.height, "height");
            DestroyNow(target);
            Expect.Raises<NullReferenceException>(() => { int h = target.height; }, "a destroyed render texture");
        }

        public static void MaterialColorsRoundTrip()
        {
            Material material = TextureProbe.NewMaterial();
            Color tint = new Color(0.25f, 0.5f, 0.75f, 1);
            material.SetColor("_Tint", tint);
            Expect.Equal(tint, material.GetColor("_Tint"), "named property");
            Color main = new Color(1, 0, 0.5f, 0.5f);
            material.color = main;
            Expect.Equal(main, material.GetColor("_Color"), "color is _Color");
            Expect.Equal(main, material.color, "and reads back");
            Expect.Equal(tint, material.GetColor("_Tint"), "other properties untouched");
            DestroyNow(material);
            Expect.Raises<NullReferenceException>(() => material.SetColor("_Tint", tint), "SetColor on a destroyed material");
            Expect.Raises<NullReferenceException>(() => material.GetColor("_Tint"), "GetColor on a destroyed material");
            Expect.Raises<NullReferenceException>(() => material.SetTexture("_MainTex", null), "SetTexture on a destroyed material");
        }

        // Null and destroyed textures both clear the property.
        public static void SetTextureAssignsAndClears()
        {
            Material material = TextureProbe.NewMaterial();
            Texture2D texture = new Texture2D(4, 4);
            int id = TextureProbe.TextureID(texture);
            Expect.True(id != 0, "the texture has a device ID");

            material.mainTexture = texture;
            Expect.Equal(id, TextureProbe.MaterialTextureID(material, "_MainTex"), "mainTexture is _MainTex");
            material.SetTexture("_MainTex", null);
            Expect.Equal(0, TextureProbe.MaterialTextureID(material, "_MainTex"), "null clears");

            material.SetTexture("_Detail", texture);
            Expect.Equal(id, TextureProbe.MaterialTextureID(material, "_Detail"), "named property");
            DestroyNow(texture);
            material.SetTexture("_Detail", texture);
            Expect.Equal(0, TextureProbe.MaterialTextureID(material, "_Detail"), "a destroyed texture arrives as none");
            DestroyNow(material);
        }

        public static void GizmosAreAcceptedAndIgnored()
        {
            Gizmos.color = new Color(1, 0, 0, 1);
            Gizmos.matrix = Matrix4x4.identity;
            Gizmos.DrawWireCube(Vector3.zero, new Vector3(1, 2, 3));
        }
    }
}
