using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class MeshFilter : Component
    {
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
