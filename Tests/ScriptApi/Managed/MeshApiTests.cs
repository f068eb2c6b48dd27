using System;
using System.Reflection;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class MeshApiTests
    {
        private const string kOutOfBounds = "Error:Mesh.{0} is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";

        public static Vector3[] Row(int count)
        {
            Vector3[] points = new Vector3[count];
            for (int i = 0; i < count; ++i)
                points[i] = new Vector3(i, i % 2, 0);
            return points;
        }

        internal static Mesh Quad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Row(4);
            return mesh;
        }

        private static string Show(int[] values)
        {
            return string.Join(",", Array.ConvertAll(values, v => v.ToString()));
        }

        public static BoneWeight Weight(float weight0, int bone0)
        {
            object boxed = new BoneWeight();
            typeof(BoneWeight).GetField("m_Weight0", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, weight0);
            typeof(BoneWeight).GetField("m_BoneIndex0", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, bone0);
            return (BoneWeight)boxed;
        }

        internal static Mesh DeadMesh()
        {
            Mesh mesh = Quad();
            Object.Destroy(mesh, 0);
            EngineClock.Step(10);
            return mesh;
        }

        // The limit is on the element count, checked before the mesh is looked at.
        public static void VertexLimitIsTheSixteenBitIndexRange()
        {
            Mesh mesh = Quad();
            LogRecorder.Expects(() => mesh.vertices = Row(65535), "65535 vertices pass");
            Expect.Equal(65535, mesh.vertexCount, "vertex count");
            const string tooLarge = "Error:Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
            LogRecorder.Expects(() => mesh.vertices = Row(65536), "65536 vertices", tooLarge);
            Expect.Equal(65535, mesh.vertexCount, "the old vertices stay");
            EngineProbe.StartLogCapture();
            mesh.vertices = Row(70000);
            Expect.Equal("Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics|" + tooLarge.Substring("Error:".Length), string.Join(" | ", EngineProbe.TakeLogSources()), "reported by the binding file");

            Mesh dead = DeadMesh();
            LogRecorder.Expects(() => dead.vertices = Row(65536), "a dead mesh is not converted first", tooLarge);
            Expect.Raises<NullReferenceException>(() => dead.vertices = Row(3), "a dead mesh with a fitting array");
            Expect.Raises<NullReferenceException>(() => { int[] t = dead.triangles; }, "any other member");
        }

        public static void AbsentChannelsAreEmptyArrays()
        {
            Mesh mesh = Quad();
            Expect.Equal(4, mesh.vertices.Length, "positions");
            Expect.True(mesh.vertices != mesh.vertices, "a new array each time");
            Array[] absent = { mesh.normals, mesh.tangents, mesh.uv, mesh.uv2, mesh.colors, mesh.boneWeights, mesh.bindposes, mesh.triangles };
            foreach (Array channel in absent)
                Expect.True(channel != null && channel.Length == 0, "empty, not null: " + channel);
            Expect.Equal(0, new Mesh().vertices.Length, "a new mesh has no positions");
        }

        public static void ChannelsRoundTrip()
        {
            Mesh mesh = Quad();
            Vector3[] vertices = mesh.vertices;
            for (int i = 0; i < 4; ++i)
                Expect.Equal(Row(4)[i], vertices[i], "vertex " + i);
            mesh.normals = new Vector3[] { new Vector3(0, 0, 1), new Vector3(0, 1, 0), new Vector3(1, 0, 0), new Vector3(0, 0, -1) };
            mesh.tangents = new Vector4[] { new Vector4(1, 0, 0, -1), new Vector4(1, 0, 0, 1), new Vector4(0, 1, 0, 1), new Vector4(0, 0, 1, 1) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1), new Vector2(1, 1) };
            mesh.uv1 = new Vector2[] { new Vector2(0.5f, 0), new Vector2(0.5f, 1), new Vector2(0, 0.5f), new Vector2(1, 0.5f) };
            mesh.colors = new Color[] { new Color(1, 0.5f, 0, 1), new Color(0, 0, 0, 0), new Color(1, 1, 1, 1), new Color(0.2f, 0.4f, 0.6f, 0.8f) };
            Expect.Equal(new Vector3(0, 1, 0), mesh.normals[1], "normal");
            Expect.Equal(new Vector4(1, 0, 0, -1), mesh.tangents[0], "tangent");
            Expect.Equal(new Vector2(1, 1), mesh.uv[3], "uv");
            Expect.Equal(new Vector2(0.5f, 1), mesh.uv2[1], "uv1 writes the second channel");
            Expect.Equal(new Vector2(1, 0.5f), mesh.uv1[3], "and reads it");
            Color stored = mesh.colors[3];
            Expect.Near(0.6f, stored.b, 0.5f / 255, "colours are kept in 8 bits");
            Expect.Equal(128.0f / 255, mesh.colors[0].g, "0.5 rounds to 128");

            mesh.uv = null;
            mesh.uv2 = new Vector2[0];
            Expect.Equal(4, mesh.uv.Length, "a null uv array keeps the channel");
            Expect.Equal(4, mesh.uv2.Length, "so does an empty one");
            Expect.Equal(new Vector2(1, 1), mesh.uv[3], "with its values");
        }

        public static void WrongLengthsAreReportedAndChangeNothing()
        {
            Mesh mesh = Quad();
            mesh.normals = Row(4);
            object[][] cases =
            {
                new object[] { "normals", (Action)(() => mesh.normals = Row(3)) },
                new object[] { "tangents", (Action)(() => mesh.tangents = new Vector4[5]) },
                new object[] { "uv", (Action)(() => mesh.uv = new Vector2[1]) },
                new object[] { "uv2", (Action)(() => mesh.uv2 = new Vector2[3]) },
                new object[] { "colors", (Action)(() => mesh.colors = new Color[2]) },
                new object[] { "boneWeights", (Action)(() => mesh.boneWeights = new BoneWeight[3]) },
            };
            foreach (object[] c in cases)
                LogRecorder.Expects((Action)c[1], (string)c[0], string.Format(kOutOfBounds, c[0]));
            Expect.Equal(Row(4)[3], mesh.normals[3], "the normals stay");
            Expect.True(mesh.tangents.Length == 0 && mesh.uv.Length == 0 && mesh.colors.Length == 0 && mesh.boneWeights.Length == 0, "no channel was added");
        }

        public static void TriangleProblemsAreReportedAndChangeNothing()
        {
            Mesh mesh = Quad();
            mesh.triangles = new int[] { 0, 1, 2 };
            const string getFailed = "Error:Failed getting triangles. Submesh index is out of bounds.";
            object[][] cases =
            {
                new object[] { "GetTriangles at subMeshCount", (Action)(() => Expect.Equal(0, mesh.GetTriangles(1).Length, "empty")), getFailed },
                new object[] { "GetTriangles below 0", (Action)(() => Expect.Equal(0, mesh.GetTriangles(-1).Length, "empty")), getFailed },
                new object[] { "GetTriangleStrip at subMeshCount", (Action)(() => Expect.Equal(0, mesh.GetTriangleStrip(1).Length, "empty")), getFailed },
                new object[] { "four list indices", (Action)(() => mesh.SetTriangles(new int[] { 0, 1, 2, 3 }, 0)), "Error:Failed setting triangles. The number of supplied triangle indices must be a multiple of 3." },
                new object[] { "an index past the vertices", (Action)(() => mesh.SetTriangles(new int[] { 0, 1, 4 }, 0)), "Error:Failed setting triangles. Some indices are referencing out of bounds vertices." },
                new object[] { "a negative index", (Action)(() => mesh.SetTriangleStrip(new int[] { 0, -1, 2 }, 0)), "Error:Failed setting triangles. Some indices are referencing out of bounds vertices." },
                new object[] { "a submesh past the count", (Action)(() => mesh.SetTriangles(new int[] { 0, 1, 2 }, 1)), "Error:Failed setting triangles. Submesh index is out of bounds." },
                new object[] { "a negative submesh count", (Action)(() => mesh.subMeshCount = -1), "Error:Mesh.subMeshCount can't be set to a negative value." },
            };
            foreach (object[] c in cases)
                LogRecorder.Expects((Action)c[1], (string)c[0], (string)c[2]);
            Expect.Equal("0,1,2", Show(mesh.triangles), "the triangles stay");
            Expect.Equal(1, mesh.subMeshCount, "one submesh");
        }

        public static void StripsAndListsBySubmesh()
        {
            Mesh mesh = Quad();
            mesh.subMeshCount = 3;
            mesh.SetTriangleStrip(new int[] { 0, 1, 2, 3 }, 0);
            mesh.SetTriangles(new int[] { 3, 2, 1 }, 1);
            // The strip flag comes before the submesh.
            mesh.SetTrianglesDontRebuildCollisionTriangles(new int[] { 1, 2, 3, 0 }, true, 2);
            Expect.Equal("0,1,2,3", Show(mesh.GetTriangleStrip(0)), "a strip reads back as set");
            Expect.Equal("0,1,2,2,1,3", Show(mesh.GetTriangles(0)), "and as a list of its triangles");
            Expect.Equal("", Show(mesh.GetTriangleStrip(1)), "a list submesh has no strip");
            Expect.Equal("1,2,3,0", Show(mesh.GetTriangleStrip(2)), "strip flag true");
            Expect.Equal("0,1,2,2,1,3,3,2,1,1,2,3,3,2,0", Show(mesh.triangles), "all submeshes as one list");
            mesh.SetTrianglesDontRebuildCollisionTriangles(new int[] { 0, 1, 3 }, false, 2);
            Expect.Equal("", Show(mesh.GetTriangleStrip(2)), "strip flag false sets a list");
            Expect.Equal("0,1,3", Show(mesh.GetTriangles(2)), "of those indices");

            mesh.triangles = new int[] { 2, 1, 0 };
            Expect.Equal(1, mesh.subMeshCount, "triangles makes one submesh");
            Expect.Equal("2,1,0", Show(mesh.GetTriangles(0)), "of the given list");
        }

        // Only SetTrianglesDontRebuildCollisionTriangles leaves cooked collision data current.
        public static void TriangleSettersDirtyTheCollisionDataButOne()
        {
            object[][] cases =
            {
                new object[] { "DontRebuild as a list", (Action<Mesh>)(m => m.SetTrianglesDontRebuildCollisionTriangles(new int[] { 3, 2, 1 }, false, 0)), false },
                new object[] { "DontRebuild as a strip", (Action<Mesh>)(m => m.SetTrianglesDontRebuildCollisionTriangles(new int[] { 3, 2, 1, 0 }, true, 0)), false },
                new object[] { "SetTriangles", (Action<Mesh>)(m => m.SetTriangles(new int[] { 3, 2, 1 }, 0)), true },
                new object[] { "SetTriangleStrip", (Action<Mesh>)(m => m.SetTriangleStrip(new int[] { 3, 2, 1, 0 }, 0)), true },
                new object[] { "triangles", (Action<Mesh>)(m => m.triangles = new int[] { 3, 2, 1 }), true },
            };
            foreach (object[] c in cases)
            {
                Mesh mesh = Quad();
                mesh.triangles = new int[] { 0, 1, 2 };
                Expect.True(EngineProbe.CookSharedCollisionMesh(mesh), (string)c[0] + ": cooked");
                ((Action<Mesh>)c[1])(mesh);
                Expect.Equal((bool)c[2], EngineProbe.CollisionDataDirty(mesh), (string)c[0] + ": dirty");
            }
        }

        public static void BoundsRoundTripAndRecalculate()
        {
            Mesh source = Quad();
            Bounds box = source.bounds;
            Expect.Equal(new Vector3(1.5f, 0.5f, 0), box.center, "centre of the vertices");
            Expect.Equal(new Vector3(1.5f, 0.5f, 0), box.extents, "half their size");
            Mesh target = new Mesh();
            target.vertices = new Vector3[] { new Vector3(-5, -5, -5) };
            target.bounds = box;
            Expect.Equal(box, target.bounds, "stored as given");
            target.RecalculateBounds();
            Expect.Equal(new Vector3(-5, -5, -5), target.bounds.center, "recalculated from the vertices");
            Expect.Equal(Vector3.zero, target.bounds.extents, "of one point");
        }

        public static void SkinningRecordsAreCopiedWhole()
        {
            Mesh mesh = Quad();
            BoneWeight[] weights = { Weight(1, 0), Weight(0.5f, 3), Weight(0.25f, 7), Weight(0, 2) };
            mesh.boneWeights = weights;
            BoneWeight[] back = mesh.boneWeights;
            for (int i = 0; i < 4; ++i)
                Expect.Equal(weights[i], back[i], "weight " + i);
            Matrix4x4 pose = Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0), new Vector3(1, 2, 1));
            mesh.bindposes = new Matrix4x4[] { Matrix4x4.identity, pose };
            Matrix4x4[] poses = mesh.bindposes;
            Expect.True(poses.Length == 2 && poses[0].Equals(Matrix4x4.identity) && poses[1].Equals(pose), "bind poses as set, column by column");
        }

        public static void RecalculateNormalsAndClear()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 0, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            mesh.RecalculateNormals();
            Expect.Equal(new Vector3(0, 0, -1), mesh.normals[2], "facing the winding");
            mesh.Clear();
            Expect.True(mesh.vertexCount == 0 && mesh.triangles.Length == 0 && mesh.normals.Length == 0, "cleared");
        }
    }
}
