using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    // What the tests see or set in the engine beyond the script API.
    public static class EngineProbe
    {
        // Records log entries until TakeLogSources, which gives each as "file|message".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StartLogCapture();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeLogSources();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCameraViewport(Camera camera, ref Rect normalized);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCameraOrthographic(Camera camera, bool orthographic);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material NewMaterial(string name);

        // Bytes the native heap holds in live blocks.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long HeapBytesInUse();

        // The renderer's material list becomes exactly these instance IDs.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRendererMaterials(Renderer renderer, int[] instanceIDs);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RendererInScene(Renderer renderer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdatePendingRenderers();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int MeshFilterMeshID(MeshFilter filter);

        // Cooks the mesh's shared collision mesh on a fake cooking kit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CookSharedCollisionMesh(Mesh mesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CollisionDataDirty(Mesh mesh);

        // Every printable ASCII glyph advances 8 units; lines are 16 apart.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font NewFixedAdvanceFont();

        // The user types into the most recently opened on-screen keyboard; false when none is open.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TypeOnKeyboard(string text, bool done);

        // "text|multiline|secure" of that keyboard (flags 0 or 1), empty when none is open.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string FrontKeyboardRequest();
    }
}
