using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public class Renderer : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // This renderer's own copy of its first material, made on first use.
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Null for an entry that names no material.
        public extern Material[] sharedMaterials
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
