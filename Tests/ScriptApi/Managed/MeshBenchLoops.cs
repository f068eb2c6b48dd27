using CorvidEngine;

namespace CorvidApiTests
{
    // Loops the mesh benchmarks time from native code.
    public static class MeshBenchLoops
    {
        public static void GetVertices(Mesh mesh, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                Vector3[] vertices = mesh.vertices;
            }
        }

        public static void SetVertices(Mesh mesh, Vector3[] vertices, int count)
        {
            for (int i = 0; i < count; ++i)
                mesh.vertices = vertices;
        }
    }
}
