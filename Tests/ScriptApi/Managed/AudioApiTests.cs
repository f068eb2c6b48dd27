using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class AudioApiTests
    {
        private const float kClipValue = 0.5F;

        // Runs the body with the audio manager at the rate, and frees what it made.
        private static void WithAudio(int outputRate, Action body)
        {
            Expect.True(AudioProbe.Start(outputRate), "the kit starts at " + outputRate + " Hz");
            try
            {
                body();
            }
            finally
            {
                foreach (Object source in Object.FindObjectsOfType(typeof(AudioSource)))
                    Object.DestroyObject(((AudioSource)source).gameObject);
                EngineClock.Step(10);
                AudioProbe.Stop();
            }
        }

        private static AudioSource NewSource(AudioClip clip)
        {
            AudioSource source = (AudioSource)new GameObject("Speaker").AddComponent(typeof(AudioSource));
            source.clip = clip;
            return source;
        }

        // A mono second at 44100 Hz of one value.
        private static AudioClip NewClip()
        {
            return AudioProbe.NewClip(kClipValue, 44100, 1, 44100);
        }

        private static float[] RenderFrame(int blocks)
        {
            AudioProbe.Update();
            return AudioProbe.Render(blocks);
        }

        private static float Peak(float[] samples)
        {
            float peak = 0;
            foreach (float sample in samples)
                peak = Math.Max(peak, Math.Abs(sample));
            return peak;
        }

        // The first frame of the interleaved stereo samples that is not silent, -1 for none.
        private static int FirstHeardFrame(float[] samples)
        {
            for (int i = 0; i < samples.Length; ++i)
            {
                if (samples[i] != 0)
                    return i / 2;
            }
            return -1;
        }

        // The level of one source playing the clip at full volume.
        private static float FullLevel()
        {
            AudioSource source = NewSource(NewClip());
            source.Play();
            float level = Peak(RenderFrame(2));
            source.Stop();
            RenderFrame(1);
            return level;
        }

        public static void ADelayCountsSamplesAt44100HzAndAHugeOneNeverSounds()
        {
            int[] rates = { 44100, 22050, 48000 };
            ulong[] delays = { 0, 44100, ulong.MaxValue };
            int[] heard = { 0, 22050, -1 };
            for (int row = 0; row < rates.Length; ++row)
            {
                string what = string.Format("Play({0}) at {1} Hz", delays[row], rates[row]);
                WithAudio(rates[row], () =>
                {
                    RenderFrame(1);
                    AudioSource source = NewSource(NewClip());
                    source.Play(delays[row]);
                    float[] rendered = RenderFrame(rates[row] / AudioProbe.BlockLength() + 3);
                    Expect.Equal(heard[row], FirstHeardFrame(rendered), what);
                });
            }
        }

        public static void VolumesAndOneShotScalesRenderAtTheirLevels()
        {
            WithAudio(44100, () =>
            {
                float full = FullLevel();
                Expect.True(full > 0, "a playing source is heard");
                float[] volumes = { 1.5F, -1, float.NaN, 0.5F };
                float[] heard = { 1, 0, 0, 0.5F };
                for (int row = 0; row < volumes.Length; ++row)
                {
                    AudioSource source = NewSource(NewClip());
                    source.volume = volumes[row];
                    source.Play();
                    Expect.Near(heard[row] * full, Peak(RenderFrame(2)), 1e-4F, "volume " + volumes[row]);
                    source.Stop();
                    RenderFrame(1);
                }

                AudioSource shooter = NewSource(null);
                shooter.volume = 0.5F;
                shooter.PlayOneShot(NewClip(), 0.5F);
                Expect.Near(0.25F * full, Peak(RenderFrame(2)), 1e-4F, "a one-shot at volume times scale");
                shooter.Stop();
                RenderFrame(1);
                shooter.PlayOneShot(NewClip(), float.NaN);
                Expect.Equal(0F, Peak(RenderFrame(2)), "a one-shot scaled by NaN");
                shooter.PlayOneShot(NewClip(), float.PositiveInfinity);
                Expect.Equal(0F, Peak(RenderFrame(2)), "a one-shot scaled by infinity");
            });
        }

        public static void SettingTheClipPausingAndStoppingChangeWhatIsHeard()
        {
            WithAudio(44100, () =>
            {
                AudioClip clip = NewClip();
                AudioSource source = NewSource(clip);
                source.Play();
                Expect.True(Peak(RenderFrame(2)) > 0, "playing");
                source.clip = clip;
                Expect.True(Peak(RenderFrame(2)) > 0, "the same clip set again keeps playing");
                source.clip = NewClip();
                Expect.Equal(0F, Peak(RenderFrame(2)), "another clip stops the source");
                source.Play();
                Expect.True(Peak(RenderFrame(2)) > 0, "the other clip plays");
                source.Pause();
                Expect.Equal(0F, Peak(RenderFrame(2)), "paused");
                source.Play();
                Expect.True(Peak(RenderFrame(2)) > 0, "Play after Pause resumes");
                source.Stop();
                Expect.Equal(0F, Peak(RenderFrame(2)), "stopped");
                source.clip = null;
                source.Play();
                Expect.Equal(0F, Peak(RenderFrame(2)), "a cleared clip plays nothing");

                AudioClip dead = NewClip();
                source.clip = clip;
                Object.DestroyObject(dead);
                EngineClock.Step(10);
                source.clip = dead;
                source.Play();
                Expect.Equal(0F, Peak(RenderFrame(2)), "a dead clip clears the clip");
            });
        }

        public static void ADisabledOrDeadSourceRefusesAsItShould()
        {
            WithAudio(44100, () =>
            {
                AudioSource disabled = NewSource(null);
                disabled.enabled = false;
                LogRecorder.Expects(() => disabled.PlayOneShot(NewClip()), "a one-shot on a disabled source",
                    "Warning:Can not play a disabled audio source");

                AudioSource dead = NewSource(NewClip());
                Object.DestroyObject(dead.gameObject);
                EngineClock.Step(10);
                dead.PlayOneShot(null);
                Expect.Raises<NullReferenceException>(() => dead.Play(), "Play");
                Expect.Raises<NullReferenceException>(() => dead.Play(44100), "Play with a delay");
                Expect.Raises<NullReferenceException>(() => dead.Stop(), "Stop");
                Expect.Raises<NullReferenceException>(() => dead.Pause(), "Pause");
                Expect.Raises<NullReferenceException>(() => dead.PlayOneShot(NewClip()), "PlayOneShot with a live clip");
                Expect.Raises<NullReferenceException>(() => dead.clip = null, "clip");
                Expect.Raises<NullReferenceException>(() => dead.volume = 1, "volume");
            });
        }

        public static void TheListenerVolumeScalesTheMixOnceTheKitRuns()
        {
            float full = 0;
            WithAudio(44100, () => full = FullLevel());
            AudioListener.volume = 0.25F;
            WithAudio(44100, () =>
            {
                Expect.Near(full, FullLevel(), 1e-6F, "a volume set before the kit ran did nothing");
                AudioListener.volume = 0.5F;
                AudioSource source = NewSource(NewClip());
                source.Play();
                float half = Peak(RenderFrame(2));
                Expect.Near(0.5F * full, half, 1e-4F, "volume 0.5 halves the output");
                AudioListener.volume = float.NaN;
                Expect.Near(half, Peak(RenderFrame(2)), 1e-4F, "NaN leaves the last volume");
            });
        }

        public static void ClipsReadTheirSoundsFormat()
        {
            WithAudio(44100, () =>
            {
                AudioClip clip = AudioProbe.NewClip(kClipValue, 22050, 2, 22050);
                Expect.Equal(22050, clip.frequency, "frequency");
                Expect.Equal(2, clip.channels, "channels");
                Expect.Equal(22050, clip.samples, "samples");
                Expect.Near(1.0F, clip.length, 1e-6F, "length");
                Expect.True(clip.isReadyToPlay, "ready");

                AudioClip silent = AudioProbe.NewClip(0, 0, 1, 44100);
                Expect.Equal(0, silent.samples, "samples without a sound");
                Expect.Equal(0F, silent.length, "length without a sound");

                AudioClip first = AudioClip.Create("made", 100, 1, 44100, false, false);
                AudioClip second = AudioClip.Create("made", 100, 1, 44100, false, false);
                Expect.True(first.GetInstanceID() != 0, "a made clip has an instance ID");
                Expect.True(first.GetInstanceID() != second.GetInstanceID(), "each made clip its own");
                Object.DestroyObject(first);
                Object.DestroyObject(second);
                EngineClock.Step(10);
                Expect.Raises<NullReferenceException>(() => GC.KeepAlive(first.length), "a dead clip");
            });
        }

        public static void AClipPlayedAtAPointSoundsFromAnObjectGoneAfterItsLength()
        {
            WithAudio(44100, () =>
            {
                // The game clock runs from the second frame of a program on.
                EngineClock.Step(10);
                EngineClock.Step(10);
                int before = Object.FindObjectsOfType(typeof(AudioSource)).Length;
                AudioSource.PlayClipAtPoint(AudioProbe.NewClip(kClipValue, 4410, 1, 44100), new Vector3(1, 2, 3));
                Object[] sources = Object.FindObjectsOfType(typeof(AudioSource));
                Expect.Equal(before + 1, sources.Length, "one more source");
                Transform carrier = ((AudioSource)sources[sources.Length - 1]).transform;
                Expect.Near(new Vector3(1, 2, 3), carrier.position, 1e-6F, "at the point");
                Expect.True(Peak(RenderFrame(2)) > 0, "heard");
                EngineClock.Step(50);
                Expect.Equal(before + 1, Object.FindObjectsOfType(typeof(AudioSource)).Length, "kept while the clip plays");
                EngineClock.Step(100);
                Expect.Equal(before, Object.FindObjectsOfType(typeof(AudioSource)).Length, "gone after the clip's length");
            });
        }

        public static void ScriptMadeClipsMoveTheirSamplesAsFloats()
        {
            WithAudio(44100, () =>
            {
                AudioClip.PCMReaderCallback quarter = data =>
                {
                    for (int i = 0; i < data.Length; ++i)
                        data[i] = 0.25F;
                };
                AudioClip clip = AudioClip.Create("fed", 8, 2, 44100, false, false, quarter);
                float[] read = new float[16];
                clip.GetData(read, 0);
                Expect.Equal(0.25F, read[15], "filled by the reader at creation");

                // 5 floats on a stereo clip are 2 whole frames; the fifth float stays out.
                clip.SetData(new float[] { 0.5F, -0.5F, 1, -1, 0.75F }, 0);
                clip.GetData(read, 0);
                float[] expected = { 0.5F, -0.5F, 1, -1, 0.25F, 0.25F };
                for (int i = 0; i < expected.Length; ++i)
                    Expect.Equal(expected[i], read[i], "float " + i + " after setting 2 frames");

                // At frame 7 the range wraps: the clip's start follows its end.
                float[] wrapped = new float[4];
                clip.GetData(wrapped, 7);
                Expect.Equal(0.25F, wrapped[1], "the last frame first");
                Expect.Equal(0.5F, wrapped[2], "then the clip's first frame");

                clip.SetData(null, 0);
                clip.GetData(null, 0);
                clip.GetData(read, 0);
                Expect.Equal(0.5F, read[0], "a null array changes nothing");

                AudioClip noChannels = AudioClip.Create("none", 8, 0, 44100, false, false);
                float[] untouched = { 3 };
                noChannels.GetData(untouched, 0);
                noChannels.SetData(untouched, 0);
                Expect.Equal(3F, untouched[0], "a clip of no channels moves nothing");
                Expect.Equal(0, noChannels.samples, "and has no sound");

                Object.DestroyObject(noChannels);
                EngineClock.Step(10);
                Expect.Raises<NullReferenceException>(() => noChannels.GetData(read, 0), "GetData on a dead clip");
                Expect.Raises<NullReferenceException>(() => noChannels.SetData(read, 0), "SetData on a dead clip");
            });
        }

        public static void AClipMadeWithAReaderRendersWhatTheReaderWrote()
        {
            WithAudio(44100, () =>
            {
                int written = 0;
                AudioClip.PCMReaderCallback ramp = data =>
                {
                    for (int i = 0; i < data.Length; ++i)
                        data[i] = 0.1F + ((written + i) % 100) / 250F;
                    written += data.Length;
                };
                // Several of the kit's reads, which must join up without a seam.
                AudioClip clip = AudioClip.Create("ramp", 20000, 1, 44100, false, false, ramp);
                Expect.Equal(20000, written, "the whole sample read once");
                AudioSource source = NewSource(clip);
                source.Play();
                float[] heard = RenderFrame(2);
                int first = FirstHeardFrame(heard);
                Expect.Equal(0, first, "heard at once");
                float gain = heard[0] / 0.1F;
                Expect.True(gain > 0, "at a level");
                for (int frame = 0; frame < heard.Length / 2; ++frame)
                    Expect.Near(gain * (0.1F + (frame % 100) / 250F), heard[frame * 2], 1e-5F, "frame " + frame);
                source.Stop();
                RenderFrame(1);
            });
        }
    }
}
