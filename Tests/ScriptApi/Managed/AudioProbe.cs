using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    // The audio manager on the kit's memory output and clips written in memory (ScriptAudioProbes.h).
    public static class AudioProbe
    {
        // False when the kit did not start.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Start(int outputRate);

        // Frees the manager and the clips made here.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Stop();

        // A 2D clip of frames x channels samples of one value; no frames, no sound.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioClip NewClip(float value, int frames, int channels, int rate);

        // The manager's frame: scheduled sources start.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Update();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ulong Clock();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int BlockLength();

        // Interleaved stereo frames of the next blocks.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] Render(int blocks);
    }
}
