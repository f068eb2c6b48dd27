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
    }
}
