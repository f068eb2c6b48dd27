using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class EngineClock
    {
        // Advances the virtual clock and runs one engine frame's time, releases and delayed calls.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Step(int milliseconds);

        // Plays the due events of an input timeline into the touch layer and ages the touches.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool PlayInput(string timeline);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int LiveKeyboardRequests();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LogFromUnattachedThread(string message);

        // The player loop's two GUI steps (the queued input events, then the repaint) and
        // the end of its input frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunGUI();
    }

    public static class TimeTests
    {
        public static void FrameTimesFollowTheTimeManager()
        {
            EngineClock.Step(20);
            int frame = Time.frameCount;
            float time = Time.time;
            float realtime = Time.realtimeSinceStartup;
            EngineClock.Step(20);
            Expect.Equal(frame + 1, Time.frameCount, "one frame later");
            Expect.Near(0.02f, Time.deltaTime, 1e-4f, "delta time");
            Expect.Near(time + 0.02f, Time.time, 1e-4f, "time");
            Expect.Near(realtime + 0.02f, Time.realtimeSinceStartup, 1e-4f, "realtime");
            Expect.True(Time.fixedDeltaTime > 0, "a fixed step is set");
        }

        public static void ShortSmoothDampReadsTheFrameTime()
        {
            EngineClock.Step(20);
            float shortVelocity = 1;
            float fullVelocity = 1;
            float viaFrame = Mathf.SmoothDamp(0, 10, ref shortVelocity, 0.5f);
            float explicitly = Mathf.SmoothDamp(0, 10, ref fullVelocity, 0.5f, float.PositiveInfinity, Time.deltaTime);
            Expect.Equal(explicitly, viaFrame, "SmoothDamp");
            Expect.Equal(fullVelocity, shortVelocity, "velocity");
            shortVelocity = 0;
            fullVelocity = 0;
            Expect.Equal(Mathf.SmoothDampAngle(350, 10, ref fullVelocity, 0.5f, float.PositiveInfinity, Time.deltaTime),
                Mathf.SmoothDampAngle(350, 10, ref shortVelocity, 0.5f), "SmoothDampAngle");
        }
    }
}
