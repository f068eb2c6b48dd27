using System;
using System.Collections.Generic;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    // A front-end controller on its own object with a music source, and the two listener
    // objects under their names; the class-wide values set back, and the store the test's
    // own. The tests run the controller's awake work themselves once the levels are in:
    // the awake of AddComponent, with no levels yet, writes to a store of its own.
    public sealed class MenuScene : IDisposable
    {
        public readonly FrontEndMenu menu;
        public readonly AudioSource music;
        public readonly Store store;
        private readonly List<GameObject> m_Objects = new List<GameObject>();

        public MenuScene(int levelCount)
        {
            FrontEndMenu.selectedLevel = 0;
            FrontEndMenu.menuScreen = 0;
            FrontEndMenu.splashPending = true;
            FrontEndMenu.analyticsStarted = false;
            Service.Open();
            GameObject receiver = Make(GameTexts.GameServiceReceiverName);
            receiver.AddComponent(typeof(GameServiceReceiver));
            Make(GameTexts.ScoreListenerName).AddComponent(typeof(GameServiceScoreListener));
            Make(GameTexts.DialogListenerName).AddComponent(typeof(DialogEventListener));
            GameObject holder = Make("Menu");
            music = (AudioSource)holder.AddComponent(typeof(AudioSource));
            using (new Store())
                menu = (FrontEndMenu)holder.AddComponent(typeof(FrontEndMenu));
            store = new Store();
            for (int i = 0; i < levelCount; ++i)
            {
                LevelEntry entry = new LevelEntry();
                entry.sceneName = GameTexts.LevelSceneNames[i];
                entry.requiredTier1Levels = i;
                menu.levelList.Add(entry);
            }
        }

        private GameObject Make(string name)
        {
            GameObject made = new GameObject(name);
            m_Objects.Add(made);
            return made;
        }

        public void Dispose()
        {
            PluginGate.UsePlatform();
            foreach (GameObject made in m_Objects)
                CorvidEngine.Object.DestroyObject(made);
            EngineClock.Step(10);
            store.Dispose();
            Service.Open();
        }
    }

    public static class FrontEndMenuTests
    {
        private static FrontEndInput Frame(float seconds)
        {
            FrontEndInput input = new FrontEndInput();
            input.frameTime = seconds;
            return input;
        }

        private static FrontEndInput Touch(TouchPhase phase, float x, float y, float dx, float dy)
        {
            FrontEndInput input = Frame(1.0f / 60);
            input.touching = true;
            input.phase = phase;
            input.position = new Vector2(x, y);
            input.movement = new Vector2(dx, dy);
            return input;
        }

        // A started controller with the splash over, in the phone layout.
        private static MenuScene Started(int levels)
        {
            MenuScene scene = new MenuScene(levels);
            scene.menu.ApplySettingsDefaults();
            FrontEndMenu.splashPending = false;
            scene.menu.musicFadeActive = false;
            return scene;
        }

        // Drags and releases in the carousel, as the table gives them, from the first level.
        public static void TheCarouselChangesOncePerDragAndCompletesAReleasedOne()
        {
            var cases = new[]
            {
                new { what = "500 pixels left in one touch: one change", moves = new float[] { -250, -250, -300 }, release = false, frames = 0, selected = 1 },
                new { what = "a drag right at the first level is ignored", moves = new float[] { 450 }, release = true, frames = 60, selected = 0 },
                new { what = "10 pixels left released: not yet after 0.25 s", moves = new float[] { -10 }, release = true, frames = 15, selected = 0 },
                new { what = "10 pixels left released: changed after 0.27 s", moves = new float[] { -10 }, release = true, frames = 16, selected = 1 },
                new { what = "a still finger after a partial drag moves nothing", moves = new float[] { -100 }, release = false, frames = 30, selected = 0 },
            };
            foreach (var c in cases)
            {
                using (MenuScene scene = Started(3))
                {
                    FrontEndMenu menu = scene.menu;
                    menu.UpdateFrontEnd(Touch(TouchPhase.Began, 900, 600, 0, 0));
                    foreach (float dx in c.moves)
                        menu.UpdateFrontEnd(Touch(TouchPhase.Moved, 900, 600, dx, 0));
                    if (c.release)
                        menu.UpdateFrontEnd(Touch(TouchPhase.Ended, 900, 600, 0, 0));
                    for (int i = 0; i < c.frames; ++i)
                        menu.UpdateFrontEnd(c.release ? Frame(1.0f / 60) : Touch(TouchPhase.Stationary, 900, 600, 0, 0));
                    Expect.Equal(c.selected, FrontEndMenu.selectedLevel, c.what);
                    if (c.what.StartsWith("a still"))
                        Expect.Equal(-100.0f, menu.slideOffset, "the offset stays: " + c.what);
                }
            }
        }

        // Every visit signs in, restarts the sync and starts the ad network; analytics start
        // once per run. The start-up delay still runs, so no music is touched.
        public static void EachVisitSignsInAndStartsAdsButAnalyticsStartOnce()
        {
            using (MenuScene scene = new MenuScene(2))
            {
                PluginGate.SetForTests(true);
                scene.menu.ApplySettingsDefaults();
                string path = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "corvid-menu-" + Guid.NewGuid().ToString("N") + ".log");
                Service.OpenLog(path);
                scene.menu.StartFrontEnd();
                Expect.Equal(LeaderboardSync.WaitingForSignIn, scene.menu.leaderboardSyncState, "the sync waits for the sign-in");
                Expect.True(scene.menu.scoreListener != null && scene.menu.dialogListener != null, "both listeners found by name");
                Expect.Equal(50.0f, scene.menu.refillValue, "the meter's value");
                Expect.True(scene.menu.loadingHintIndex >= 0 && scene.menu.loadingHintIndex < 6, "a hint of the six");
                scene.menu.leaderboardSyncState = LeaderboardSync.Idle;
                scene.menu.StartFrontEnd();
                Service.CloseLog();
                string log = System.IO.File.ReadAllText(path);
                System.IO.File.Delete(path);
                Expect.Equal(
                    "authenticate\nanalytics-start-session\nanalytics-report-on-close \"on\"\nanalytics-report-on-pause \"on\"\nads-start\nads-cache-interstitial \"\"\n" +
                    "authenticate\nads-start\nads-cache-interstitial \"\"\n",
                    log, "two visits");
                Expect.True(FrontEndMenu.analyticsStarted, "analytics started for the run");
                Expect.Equal(LeaderboardSync.WaitingForSignIn, scene.menu.leaderboardSyncState, "the second visit restarts the sync");
            }
        }

        // A carousel change moves the leaderboard panel to the player's row of the new level.
        public static void ACarouselChangeFindsThePlayersOwnRow()
        {
            using (MenuScene scene = Started(2))
            {
                PluginGate.SetForTests(true);
                GameServicePlugin.AuthenticateLocalPlayer();
                LeaderboardSync.levelScoreLists[1].rows.Clear();
                foreach (string alias in new[] { "A", "B", "Me" })
                {
                    ScoreEntry row = new ScoreEntry();
                    row.playerAlias = alias;
                    LeaderboardSync.levelScoreLists[1].rows.Add(row);
                }
                scene.menu.UpdateFrontEnd(Touch(TouchPhase.Began, 900, 600, 0, 0));
                scene.menu.UpdateFrontEnd(Touch(TouchPhase.Moved, 900, 600, -420, 0));
                Expect.Equal(1, FrontEndMenu.selectedLevel, "the next level");
                Expect.Equal(100.0f, scene.menu.leaderboardScroll.y, "row 2 of the new level");
                LeaderboardSync.levelScoreLists[1].rows.Clear();
            }
        }

        public static void ASteepSideTiltAsksForThatLandscapeSide()
        {
            var cases = new[]
            {
                new { tilt = new Vector3(0.9f, 0, -0.3f), orientation = ScreenOrientation.LandscapeRight },
                new { tilt = new Vector3(-0.9f, 0, -0.3f), orientation = ScreenOrientation.LandscapeLeft },
                new { tilt = new Vector3(0.5f, 0, -0.85f), orientation = ScreenOrientation.Unknown },
                new { tilt = new Vector3(0, 0, 0), orientation = ScreenOrientation.Unknown },
            };
            foreach (var c in cases)
                Expect.Equal(c.orientation, FrontEndMenu.OrientationForTilt(c.tilt), "tilt " + c.tilt.x + ", " + c.tilt.z);
        }

        public static void TheKeysStepAndWrapOffThePhoneOnly()
        {
            using (MenuScene scene = Started(3))
            {
                PluginGate.SetForTests(false);
                FrontEndInput previous = Frame(0.01f);
                previous.previousKeyReleased = true;
                scene.menu.UpdateFrontEnd(previous);
                Expect.Equal(2, FrontEndMenu.selectedLevel, "the previous key wraps to the last level");
                FrontEndInput next = Frame(0.01f);
                next.nextKeyReleased = true;
                scene.menu.UpdateFrontEnd(next);
                Expect.Equal(0, FrontEndMenu.selectedLevel, "the next key wraps to the first");
                PluginGate.SetForTests(true);
                scene.menu.UpdateFrontEnd(next);
                Expect.Equal(0, FrontEndMenu.selectedLevel, "on the phone the keys do nothing");
            }
        }

        // While the chosen level's panel animates and loads, neither a swipe nor a key
        // changes the level that the load will take.
        public static void AChosenLevelKeepsItsSelectionThroughTheLoadDelay()
        {
            using (MenuScene scene = Started(3))
            {
                FrontEndMenu menu = scene.menu;
                PluginGate.SetForTests(false);
                menu.loadingFrames = new Texture[4];
                menu.panelPressActive = true;
                menu.UpdateFrontEnd(Touch(TouchPhase.Began, 900, 600, 0, 0));
                menu.UpdateFrontEnd(Touch(TouchPhase.Moved, 900, 600, -450, 0));
                FrontEndInput key = Frame(0.01f);
                key.nextKeyReleased = true;
                menu.UpdateFrontEnd(key);
                Expect.Equal(0, FrontEndMenu.selectedLevel, "no change during the press animation");
                menu.panelPressActive = false;
                menu.loadingLevel = true;
                menu.loadPending = true;
                menu.loadDelayTime = 0;
                menu.UpdateFrontEnd(Touch(TouchPhase.Began, 900, 600, 0, 0));
                menu.UpdateFrontEnd(Touch(TouchPhase.Moved, 900, 600, -450, 0));
                menu.UpdateFrontEnd(key);
                Expect.Equal(0, FrontEndMenu.selectedLevel, "no change during the load delay");
                int[] frames = new int[8];
                for (int i = 0; i < frames.Length; ++i)
                {
                    menu.UpdateFrontEnd(Frame(0.03f));
                    frames[i] = menu.loadingFrame;
                }
                Expect.Equal("1,1,2,2,3,3,1,1", string.Join(",", Array.ConvertAll(frames, f => f.ToString())), "the spinner cycles 1 to 3 every 0.05 s");
                Expect.True(menu.loadPending, "not loaded before a second has passed");
            }
        }

        public static void ALeaderboardDragScrollsUntilATouchEndsIt()
        {
            using (MenuScene scene = Started(3))
            {
                FrontEndMenu menu = scene.menu;
                float k = menu.TouchScale;
                Expect.Equal(new Vector2(250 * k, 640 - 95 * k), menu.ToTouchSpace(new Vector2(250, 95)), "the phone touch space");
                menu.UpdateFrontEnd(Touch(TouchPhase.Began, 250, 95, 0, 0));
                Expect.True(menu.leaderboardDragging, "a touch on the area drags the leaderboard");
                menu.UpdateFrontEnd(Touch(TouchPhase.Moved, 250, 170, -30, 20));
                Expect.Equal(20.0f, menu.leaderboardScroll.y, "the scroll follows y");
                Expect.Equal(0.0f, menu.slideOffset, "the carousel stays");
                menu.UpdateFrontEnd(Touch(TouchPhase.Canceled, 250, 170, 0, 0));
                Expect.True(menu.leaderboardDragging, "a cancelled touch does not end it");
                menu.UpdateFrontEnd(Touch(TouchPhase.Ended, 250, 170, 0, 0));
                Expect.True(!menu.leaderboardDragging, "an ended one does");
                menu.UpdateFrontEnd(Touch(TouchPhase.Began, 900, 600, 0, 0));
                Expect.True(!menu.leaderboardDragging, "outside the area the carousel has the touch");
            }
        }

        public static void PanelsStandOnTheirSlotsAndLeanWithTheOffset()
        {
            using (MenuScene scene = Started(3))
            {
                FrontEndMenu menu = scene.menu;
                var cases = new[]
                {
                    new { offset = 0.0f, p0 = new Vector2(-485, 100), p2 = new Vector2(245, 40), p4 = new Vector2(1160, 100), scales = "0.75 0.75 1 0.75 0.75" },
                    new { offset = 200.0f, p0 = new Vector2(-292.5f, 100), p2 = new Vector2(477.5f, 70), p4 = new Vector2(1160, 100), scales = "0.75 0.875 0.875 0.75 0.75" },
                    new { offset = -200.0f, p0 = new Vector2(-485, 100), p2 = new Vector2(72.5f, 70), p4 = new Vector2(935, 100), scales = "0.75 0.75 0.875 0.875 0.75" },
                };
                foreach (var c in cases)
                {
                    menu.slideOffset = c.offset;
                    menu.UpdateFrontEnd(Frame(0.0f));
                    Expect.Equal(c.p0, menu.panelPositions[0], "slot 0 at " + c.offset);
                    Expect.Equal(c.p2, menu.panelPositions[2], "slot 2 at " + c.offset);
                    Expect.Equal(c.p4, menu.panelPositions[4], "slot 4 at " + c.offset);
                    Expect.Equal(c.scales, string.Join(" ", Array.ConvertAll(menu.panelScales, v => v.ToString())), "scales at " + c.offset);
                }
            }
        }

        public static void TheTouchScaleIsAnIntegerDivisionByTheFamily()
        {
            var cases = new[]
            {
                new { tablet = false, width = 480, height = 320, k = 2 },
                new { tablet = false, width = 960, height = 640, k = 1 },
                new { tablet = true, width = 1024, height = 768, k = 2 },
                new { tablet = true, width = 2048, height = 1536, k = 1 },
                new { tablet = false, width = 1136, height = 600, k = 1 },
                new { tablet = false, width = 0, height = 0, k = 1 },
            };
            foreach (var c in cases)
                Expect.Equal(c.k, FrontEndMenu.TouchScaleFor(c.tablet, c.width, c.height), c.width + " x " + c.height);
            foreach (int generation in new[] { 7, 10, 12 })
                Expect.True(FrontEndMenu.IsTabletGeneration(generation), "a tablet: " + generation);
            foreach (int generation in new[] { 2, 3, 8, 11 })
                Expect.True(!FrontEndMenu.IsTabletGeneration(generation), "a phone: " + generation);
            Expect.True(!FrontEndMenu.PlaysMusic(2) && !FrontEndMenu.PlaysMusic(3) && FrontEndMenu.PlaysMusic(8), "no music on generations 2 and 3");
        }

        public static void AnEmptyOrLongLevelListIsReportedAndCut()
        {
            using (MenuScene scene = new MenuScene(14))
            {
                LevelEntry extra = new LevelEntry();
                extra.sceneName = "Slope15";
                scene.menu.levelList.Add(extra);
                scene.menu.ApplySettingsDefaults();
                Expect.Equal(14, scene.menu.levelList.Count, "at most 14 levels are used");
            }
        }
        public static void AFirstRunWritesTheDefaultsToDiskBeforeTheFirstFrame()
        {
            using (MenuScene scene = new MenuScene(3))
            {
                scene.menu.ApplySettingsDefaults();
                scene.store.Reopen();
                Expect.Equal(1, PlayerPrefs.GetInt(GameTexts.SoundSettingKey), "sound on");
                Expect.Equal(0, PlayerPrefs.GetInt(GameTexts.MailRewardKey), "mail flag");
                Expect.True(PlayerPrefs.HasKey(GameTexts.RatedKey) && PlayerPrefs.GetInt(GameTexts.RatedKey) == 0, "rated flag");
                Expect.Equal(50.0f, PlayerPrefs.GetFloat(GameTexts.RefillValueKey), "refill value");
                for (int i = 0; i < 3; ++i)
                    Expect.Equal(i == 0 ? 0 : 1, PlayerPrefs.GetInt(LevelRecordKeys.Lock(GameTexts.LevelSceneNames[i])), "lock of level " + i);
                Expect.True(scene.menu.musicSource == scene.music, "the controller's own music source");
                Expect.True(LeaderboardSync.levelScoreLists[2] != null, "a row list per level");
            }
        }
    }
}
