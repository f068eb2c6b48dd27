using System;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class MeshCombineApiTests
    {
        private static string Show(int[] values)
        {
            return string.Join(",", Array.ConvertAll(values, v => v.ToString()));
        }

        // One triangle facing +z, with normals.
        private static Mesh Triangle()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            mesh.normals = new Vector3[] { Vector3.forward, Vector3.forward, Vector3.forward };
            mesh.triangles = new int[] { 0, 1, 2 };
            return mesh;
        }

        // Four vertices in two triangles, without normals.
        private static Mesh Quad()
        {
            Mesh mesh = MeshApiTests.Quad();
            mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            return mesh;
        }

        private static MeshCombineEntry Entry(Mesh mesh, Matrix4x4 transform, int subMesh = 0)
        {
            MeshCombineEntry entry = new MeshCombineEntry();
            entry.mesh = mesh;
            entry.subMeshIndex = subMesh;
            entry.transform = transform;
            return entry;
        }

        private static void ExpectVertices(Mesh combined, MeshCombineEntry[] entries, bool useMatrices, string what)
        {
            Vector3[] vertices = combined.vertices;
            int at = 0;
            foreach (MeshCombineEntry entry in entries)
            {
                foreach (Vector3 source in entry.mesh.vertices)
                {
                    Vector3 expected = useMatrices ? entry.transform.MultiplyPoint(source) : source;
                    Expect.Near(expected, vertices[at], 1e-5f, what + ": vertex " + at);
                    ++at;
                }
            }
            Expect.Equal(at, vertices.Length, what + ": vertex count");
        }

        public static void TwoMeshesCombineVertexByVertex()
        {
            MeshCombineEntry[] entries =
            {
                Entry(Triangle(), Matrix4x4.TRS(new Vector3(10, 0, 0), Quaternion.Euler(0, 90, 0), new Vector3(2, 2, 2))),
                Entry(Quad(), Matrix4x4.TRS(new Vector3(0, 0, 5), Quaternion.identity, Vector3.one)),
            };

            // Alone, the entries merge into one submesh and move by their matrices.
            Mesh merged = new Mesh();
            merged.CombineMeshes(entries);
            ExpectVertices(merged, entries, true, "merged");
            Expect.Equal(1, merged.subMeshCount, "one submesh");
            Expect.Equal("0,1,2,3,4,5,5,4,6", Show(merged.triangles), "the quad's indices follow the triangle's vertices");
            Vector3[] normals = merged.normals;
            for (int i = 0; i < 3; ++i)
                Expect.Near(Vector3.right, normals[i], 1e-5f, "a rotated normal keeps its length under uniform scale " + i);
            for (int i = 3; i < 7; ++i)
                Expect.Equal(Vector3.up, normals[i], "a mesh without normals gets up " + i);

            Mesh separate = new Mesh();
            separate.CombineMeshes(entries, false);
            ExpectVertices(separate, entries, true, "separate");
            Expect.Equal(2, separate.subMeshCount, "one submesh per entry");
            Expect.Equal("0,1,2", Show(separate.GetTriangles(0)), "first entry");
            Expect.Equal("3,4,5,5,4,6", Show(separate.GetTriangles(1)), "second entry");

            Mesh unmoved = new Mesh();
            unmoved.CombineMeshes(entries, true, false);
            ExpectVertices(unmoved, entries, false, "without matrices");
        }

        public static void SubmeshIndexPicksTheInput()
        {
            Mesh twoParts = Quad();
            twoParts.subMeshCount = 2;
            twoParts.SetTriangles(new int[] { 3, 2, 1 }, 1);
            Mesh combined = new Mesh();
            combined.CombineMeshes(new MeshCombineEntry[] { Entry(Triangle(), Matrix4x4.identity), Entry(twoParts, Matrix4x4.identity, 1) });
            Expect.Equal("0,1,2,6,5,4", Show(combined.triangles), "the second entry's submesh 1");
        }

        public static void ProblemsLeaveTheOutputAsItWas()
        {
            Mesh target = Triangle();
            Mesh quad = Quad();
            object[][] cases =
            {
                new object[] { "the output among the inputs", new MeshCombineEntry[] { Entry(quad, Matrix4x4.identity), Entry(target, Matrix4x4.identity) },
                    "Error:Output mesh can't be the same as one of the input meshes!" },
                new object[] { "a submesh past the input's", new MeshCombineEntry[] { Entry(quad, Matrix4x4.identity, 5) }, "Error:Submesh index out of range: 5!" },
                new object[] { "a negative submesh", new MeshCombineEntry[] { Entry(quad, Matrix4x4.identity, -1) }, "Error:Submesh index out of range: -1!" },
            };
            foreach (object[] c in cases)
            {
                MeshCombineEntry[] entries = (MeshCombineEntry[])c[1];
                LogRecorder.Expects(() => target.CombineMeshes(entries), (string)c[0], (string)c[2]);
                Expect.Equal(3, target.vertexCount, (string)c[0] + ": the output keeps its vertices");
                Expect.Equal("0,1,2", Show(target.triangles), (string)c[0] + ": and its triangles");
            }

            // A dead target raises; its inputs are only read.
            Mesh dead = MeshApiTests.DeadMesh();
            Expect.Raises<NullReferenceException>(() => dead.CombineMeshes(new MeshCombineEntry[] { Entry(quad, Matrix4x4.identity) }), "a dead target");
            Expect.Equal("0,1,2,2,1,3", Show(quad.triangles), "the input is unchanged");

            // Null and dead inputs are skipped.
            Mesh combined = new Mesh();
            LogRecorder.Expects(() => combined.CombineMeshes(new MeshCombineEntry[] { Entry(null, Matrix4x4.identity), Entry(MeshApiTests.DeadMesh(), Matrix4x4.identity), Entry(quad, Matrix4x4.identity) }), "null and dead inputs");
            Expect.Equal(4, combined.vertexCount, "only the live input's vertices");
            Expect.Equal("0,1,2,2,1,3", Show(combined.triangles), "and its triangles");
        }
    }
}
