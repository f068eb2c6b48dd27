using CorvidEngine;

namespace CorvidApiTests
{
    // Loops the audio benchmarks time from native code.
    public static class AudioBenchLoops
    {
        public static AudioSource NewSource(AudioClip clip)
        {
            AudioSource source = (AudioSource)new GameObject("Bench speaker").AddComponent(typeof(AudioSource));
            source.clip = clip;
            return source;
        }

        public static void Play(AudioSource source, int count)
        {
            for (int i = 0; i < count; ++i)
                source.Play();
        }

        public static void SetVolume(AudioSource source, int count)
        {
            for (int i = 0; i < count; ++i)
                source.volume = 0.5F;
        }
    }
}
