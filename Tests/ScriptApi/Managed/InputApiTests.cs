using System;
using System.Runtime.CompilerServices;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class InputApiTests
    {
        public static void TouchesComeFromTheInputTimeline()
        {
            EngineClock.Step(20);
            Expect.True(EngineClock.PlayInput("0 touch 1 began 10 20 1\n0 touch 2 began 30 40 2\n0 accel 0.5 -1 0\n"), "the timeline plays");
            Touch[] touches = Input.touches;
            Expect.Equal(2, touches.Length, "both touches");
            Expect.Equal(Input.touchCount, touches.Length, "touchCount");
            Expect.True(touches[0].phase == TouchPhase.Began && touches[0].tapCount == 1 && touches[0].position.x == 10, "first touch");
            Expect.True(touches[1].tapCount == 2 && touches[1].position.x == 30 && touches[0].fingerId != touches[1].fingerId, "second touch");
            Expect.Equal(new Vector3(0.5f, -1, 0), Input.acceleration, "acceleration");
            foreach (int index in new int[] { -1, 2 })
                Expect.Raises<CorvidException>(() => Input.GetTouch(index), "Index out of bounds.", "GetTouch(" + index + ")");
            EngineClock.PlayInput("0 touch 1 ended 10 20 1\n0 touch 2 ended 30 40 2\n");
        }

        public static void KeysByNameAndMouseButtons()
        {
            Expect.Equal(false, Input.GetKey("space"), "a known key at rest");
            Expect.Equal(false, Input.GetKeyDown("a") || Input.GetKeyUp("a"), "down and up at rest");
            Expect.Raises<CorvidException>(() => Input.GetKey("no such key"), "Input Key named: no such key is unknown", "an unknown name");
            Expect.Raises<CorvidException>(() => Input.GetKeyDown("bogus"), "Input Key named: bogus is unknown", "GetKeyDown");
            // int.MaxValue would overflow the key code without the guard: the sanitizer build sees that.
            foreach (int button in new int[] { 1000, -400, int.MinValue, int.MaxValue })
                Expect.True(!Input.GetMouseButton(button) && !Input.GetMouseButtonDown(button), "button " + button + " reads up");
            Expect.Equal(0.0f, Input.GetAxis("no such axis"), "an unknown axis");
        }

        // Each raise for an unknown name used to keep the native copy of the name.
        public static void UnknownKeyNamesRaiseWithoutKeepingTheName()
        {
            string name = new string('q', 64 * 1024);
            for (int i = 0; i < 20; ++i)
                Expect.Raises<CorvidException>(() => Input.GetKey(name), null, "warm-up");
            long before = EngineProbe.HeapBytesInUse();
            for (int i = 0; i < 100; ++i)
            {
                try { Input.GetKey(name); } catch (CorvidException) {}
                try { Input.GetKeyDown(name); } catch (CorvidException) {}
                try { Input.GetKeyUp(name); } catch (CorvidException) {}
            }
            long grown = EngineProbe.HeapBytesInUse() - before;
            Expect.True(grown < 4L * 1024 * 1024, "300 raises of a 64 KB name keep " + (grown >> 10) + " KB");
        }

        public static void ScreenSleepTimeout()
        {
            Screen.sleepTimeout = -1;
            Expect.Equal(-1, Screen.sleepTimeout, "disabled");
            Screen.sleepTimeout = 0;
            Expect.Equal(15, Screen.sleepTimeout, "any other value enables the idle timer");
        }

        public static void PreferencesKeepTheirTypes()
        {
            PlayerPrefs.SetInt("laps", 3);
            PlayerPrefs.SetFloat("best", 61.5f);
            Expect.True(PlayerPrefs.HasKey("laps") && !PlayerPrefs.HasKey("missing"), "HasKey");
            Expect.Equal(3, PlayerPrefs.GetInt("laps"), "an int");
            Expect.Equal(61.5f, PlayerPrefs.GetFloat("best"), "a float");
            Expect.Equal(-1.0f, PlayerPrefs.GetFloat("laps", -1), "GetFloat of an int key gives the default");
            Expect.Equal(0, PlayerPrefs.GetInt("missing"), "a missing int");
            Expect.Equal(0.0f, PlayerPrefs.GetFloat("missing"), "a missing float");
            PlayerPrefs.Save();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static WeakReference OpenAndDropKeyboard()
        {
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("name", TouchScreenKeyboardType.Default, true, false, false);
            Expect.True(keyboard.text == "name" && !keyboard.done, "a keyboard starts with its text and is not done");
            return new WeakReference(keyboard);
        }

        // The finaliser thread only hands the request over; the main thread frees it.
        public static void FinalisedKeyboardsAreFreedOnTheMainThread()
        {
            // Keyboards earlier tests dropped are freed first, so the count is this test's own.
            Collector.Settle(EngineClock.LiveKeyboardRequests, () => EngineClock.Step(10));
            int before = EngineClock.LiveKeyboardRequests();
            WeakReference keyboard = OpenAndDropKeyboard();
            Expect.Equal(before + 1, EngineClock.LiveKeyboardRequests(), "a request while the keyboard lives");
            Expect.True(Collector.CollectUntilDead(keyboard), "the keyboard was finalised");
            Expect.Equal(before + 1, EngineClock.LiveKeyboardRequests(), "not freed on the finaliser thread");
            EngineClock.Step(10);
            Expect.Equal(before, EngineClock.LiveKeyboardRequests(), "freed at the next frame");
        }
    }
}
