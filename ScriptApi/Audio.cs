using System;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // A clip from the project, or one that scripts create and feed through the two handlers.
    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        // The engine reads these two right after the wrapper's own fields: keep them in this order.
        private event PCMReaderCallback m_PCMReaderCallback;
        private event PCMSetPositionCallback m_PCMSetPositionCallback;

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, _3D, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream, PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, _3D, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream, PCMReaderCallback pcmreadercallback, PCMSetPositionCallback pcmsetpositioncallback)
        {
            AudioClip clip = Construct_Internal();
            if (pcmreadercallback != null)
                clip.m_PCMReaderCallback += pcmreadercallback;
            if (pcmsetpositioncallback != null)
                clip.m_PCMSetPositionCallback += pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, _3D, stream);
            return clip;
        }

        // Called by the engine by name when a fed clip needs samples.
        private void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        // Called by the engine by name when a fed clip is moved to a new sample position.
        private void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int samples
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int channels
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool isReadyToPlay
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AudioClip Construct_Internal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream);
    }

    public sealed class AudioListener : Behaviour
    {
        public static extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public sealed class AudioSource : Behaviour
    {
        // The temporary object that carries a clip played at a point.
        private const string kOneShotObjectName = "Sound at point";

        public void Play()
        {
            Play(0);
        }

        // The delay counts samples at 44100 Hz.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(ulong delay);

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Stop(AudioSource self);

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Pause(AudioSource self);

        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0F);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayOneShot(AudioClip clip, float volumeScale);

        public extern AudioClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static void PlayClipAtPoint(AudioClip clip, Vector3 position)
        {
            PlayClipAtPoint(clip, position, 1.0F);
        }

        // Plays the clip once from a temporary object at the position, which goes away
        // when the clip has played.
        public static void PlayClipAtPoint(AudioClip clip, Vector3 position, float volume)
        {
            // Refused before anything is made, so a missing clip leaves no object behind.
            if (clip == null)
                throw new NullReferenceException();
            GameObject carrier = new GameObject(kOneShotObjectName);
            carrier.transform.position = position;
            AudioSource source = (AudioSource)carrier.AddComponent(typeof(AudioSource));
            source.clip = clip;
            source.volume = volume;
            source.Play();
            Destroy(carrier, clip.length);
        }
    }
}
