using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    // The test engine's window is 960 x 640; a new camera sees it whole with a 60 degree
    // field of view, planes at 0.3 and 1000, from the origin along +z.
    public static class CameraApiTests
    {
        internal static Camera NewCamera(string name)
        {
            return new GameObject(name, typeof(Camera)).camera;
        }

        private static void Destroy(params Component[] components)
        {
            foreach (Component c in components)
                Object.DestroyObject(c.gameObject);
            EngineClock.Step(10);
        }

        private static void ExpectMatrix(Matrix4x4 expected, Matrix4x4 actual, string what)
        {
            for (int i = 0; i < 16; ++i)
                Expect.Near(expected[i], actual[i], 1e-5f, what + " element " + i);
        }

        public static void MainIsTheFirstEnabledTaggedCamera()
        {
            Camera untagged = NewCamera("untagged");
            Expect.Equal(null, Camera.main, "an untagged camera is not the main one");
            Camera tagged = NewCamera("tagged");
            tagged.gameObject.tag = "MainCamera";
            Expect.True(Camera.main == tagged, "the tagged camera");
            tagged.enabled = false;
            Expect.Equal(null, Camera.main, "not while its camera is disabled");
            Destroy(untagged, tagged);
        }

        public static void ScreenPointsAtTheNearAndFarDistances()
        {
            Camera camera = NewCamera("eye");
            float halfHeight = 1000 * (float)Math.Tan(Math.PI / 6);
            object[][] cases =
            {
                new object[] { new Vector3(480, 320, 0.3f), new Vector3(0, 0, 0.3f) },
                new object[] { new Vector3(480, 320, 1000), new Vector3(0, 0, 1000) },
                new object[] { new Vector3(960, 640, 1000), new Vector3(halfHeight * 1.5f, halfHeight, 1000) },
                new object[] { new Vector3(0, 320, 1000), new Vector3(-halfHeight * 1.5f, 0, 1000) },
            };
            foreach (object[] c in cases)
                Expect.Near((Vector3)c[1], camera.ScreenToWorldPoint((Vector3)c[0]), 0.05f, "screen point " + c[0]);
            Destroy(camera);
        }

        public static void ScreenPointToRayIgnoresTheDepth()
        {
            Camera camera = NewCamera("eye");
            camera.transform.position = new Vector3(0, 0, -10);
            foreach (float z in new float[] { 0, 55, -3 })
            {
                Ray centre = camera.ScreenPointToRay(new Vector3(480, 320, z));
                Expect.Near(new Vector3(0, 0, -9.7f), centre.origin, 1e-4f, "from the near plane, z " + z);
                Expect.Near(new Vector3(0, 0, 1), centre.direction, 1e-5f, "along the view, z " + z);
            }
            Ray corner = camera.ScreenPointToRay(new Vector3(960, 640, 7));
            Vector3 toCorner = new Vector3((float)Math.Tan(Math.PI / 6) * 1.5f, (float)Math.Tan(Math.PI / 6), 1).normalized;
            Expect.Near(toCorner, corner.direction, 1e-4f, "through the corner");
            Destroy(camera);
        }

        public static void AStoredProjectionStaysInForce()
        {
            Camera camera = NewCamera("eye");
            Matrix4x4 custom = Matrix4x4.identity;
            custom.m00 = 2;
            custom.m11 = 3;
            custom.m23 = -1;
            custom.m32 = 0.5f;
            camera.projectionMatrix = custom;
            Expect.True(custom.Equals(camera.projectionMatrix), "read back as set");
            camera.orthographicSize = 7;
            camera.transform.position = new Vector3(1, 2, 3);
            Expect.True(custom.Equals(camera.projectionMatrix), "kept explicit");
            Destroy(camera);
        }

        public static void WorldToCameraFlipsTheTransformsZ()
        {
            Camera camera = NewCamera("eye");
            camera.transform.position = new Vector3(1, 2, 3);
            camera.transform.rotation = Quaternion.Euler(0, 90, 30);
            Matrix4x4 flip = Matrix4x4.identity;
            flip.m22 = -1;
            ExpectMatrix(flip * camera.transform.worldToLocalMatrix, camera.worldToCameraMatrix, "(1, 1, -1) times world to local");
            camera.transform.position = new Vector3(-4, 0, 0);
            ExpectMatrix(flip * camera.transform.worldToLocalMatrix, camera.worldToCameraMatrix, "rebuilt after a move");
            Destroy(camera);
        }

        public static void ViewportInPixels()
        {
            Camera camera = NewCamera("eye");
            Expect.True(camera.pixelWidth == 960 && camera.pixelHeight == 640, "the whole window");
            Rect leftHalf = new Rect(0, 0, 0.5f, 1);
            EngineProbe.SetCameraViewport(camera, ref leftHalf);
            Expect.Equal(480.0f, camera.pixelWidth, "half the width");
            Expect.Equal(640.0f, camera.pixelHeight, "the whole height");
            Destroy(camera);
        }

        public static void OrthographicSizeChangesTheNextProjection()
        {
            Camera camera = NewCamera("eye");
            EngineProbe.SetCameraOrthographic(camera, true);
            foreach (float size in new float[] { 2, 5 })
            {
                camera.orthographicSize = size;
                Matrix4x4 projection = camera.projectionMatrix;
                Expect.Near(1 / size, projection.m11, 1e-6f, "height " + size);
                Expect.Near(1 / (size * 1.5f), projection.m00, 1e-6f, "width at the window's aspect, " + size);
            }
            Destroy(camera);
        }

        public static void DeadCamerasRaise()
        {
            Camera camera = NewCamera("eye");
            Destroy(camera);
            Action[] calls =
            {
                () => { float w = camera.pixelWidth; },
                () => camera.orthographicSize = 1,
                () => { Matrix4x4 m = camera.projectionMatrix; },
                () => camera.ScreenPointToRay(Vector3.zero),
            };
            foreach (Action call in calls)
                Expect.Raises<NullReferenceException>(call, "a destroyed camera");
        }
    }
}
