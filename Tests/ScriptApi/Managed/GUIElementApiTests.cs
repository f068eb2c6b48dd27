using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    // Screen elements from scripts in the test engine's 960 x 640 window: a GUI texture at
    // the window's centre, scale 0, a 64-pixel square of pixel inset.
    public static class GUIElementApiTests
    {
        static GUITexture NewSquare()
        {
            GameObject holder = new GameObject("element", typeof(GUITexture));
            holder.transform.position = new Vector3(0.5f, 0.5f, 0);
            holder.transform.localScale = Vector3.zero;
            GUITexture element = holder.guiTexture;
            element.pixelInset = new Rect(-32, -32, 64, 64);
            return element;
        }

        static void Destroy(params Component[] components)
        {
            foreach (Component c in components)
                Object.DestroyObject(c.gameObject);
            EngineClock.Step(10);
        }

        public static void ColorAndPixelInsetRoundTripEachLeavingTheOtherAlone()
        {
            GUITexture element = NewSquare();
            Color tint = new Color(0.25f, 1.5f, -0.5f, 0.75f);
            element.color = tint;
            Expect.Equal(tint, element.color, "the colour as set, components unclamped");
            Rect inset = new Rect(1, 2, 3, 4);
            element.pixelInset = inset;
            Expect.Equal(inset, element.pixelInset, "the inset as set");
            Expect.Equal(tint, element.color, "setting the inset leaves the colour");
            element.color = Color.white;
            Expect.Equal(inset, element.pixelInset, "setting the colour leaves the inset");
            Destroy(element);
        }

        public static void HitTestsUseTheWholeWindowOrTheCamerasViewport()
        {
            GUITexture element = NewSquare();
            object[][] windowCases =
            {
                new object[] { new Vector3(448, 288, 0), true },
                new object[] { new Vector3(511.9f, 351.9f, 5), true },
                new object[] { new Vector3(512, 320, 0), false },
                new object[] { new Vector3(480, 352, 0), false },
            };
            foreach (object[] c in windowCases)
                Expect.Equal(c[1], element.HitTest((Vector3)c[0]), "without a camera at " + c[0]);

            // A camera over the upper right quarter: the square centres on its viewport, whose offset is not added.
            Camera camera = CameraApiTests.NewCamera("eye");
            Rect quarter = new Rect(0.5f, 0.5f, 0.5f, 0.5f);
            EngineProbe.SetCameraViewport(camera, ref quarter);
            Expect.True(element.HitTest(new Vector3(240, 160, 0), camera), "the centre of the camera's viewport");
            Expect.True(!element.HitTest(new Vector3(480, 320, 0), camera), "the window's centre lies outside");
            Destroy(element, camera);
        }

        public static void TheTextureComesBackAsItsWrapper()
        {
            GUITexture element = NewSquare();
            Expect.Equal(null, element.texture, "no texture");
            Texture2D image = new Texture2D(4, 4);
            TextureProbe.SetGUITextureTexture(element, image);
            Expect.True(element.texture == image, "the texture set");
            Destroy(element);
            Object.DestroyObject(image);
        }

        public static void DeadElementsRaise()
        {
            GUITexture element = NewSquare();
            Destroy(element);
            Action[] calls =
            {
                () => { Color c = element.color; },
                () => element.color = Color.red,
                () => { Rect r = element.pixelInset; },
                () => element.pixelInset = new Rect(),
                () => { Texture t = element.texture; },
                () => element.HitTest(Vector3.zero),
            };
            foreach (Action call in calls)
                Expect.Raises<NullReferenceException>(call, "a destroyed GUI texture");
        }
    }
}
