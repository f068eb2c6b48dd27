using System;
using System.Collections.Generic;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    // A front-end controller on its own object with a music source, and the two listener
    // objects under their names; the class-wide values set back, and the store the test's own.
    public sealed class MenuScene : IDisposable
    {
        public readonly FrontEndMenu menu;
        public readonly AudioSource music;
        public readonly Store store = new Store();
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
            menu = (FrontEndMenu)holder.AddComponent(typeof(FrontEndMenu));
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
            AudioListener.volume = 1;
            foreach (GameObject made in m_Objects)
                CorvidEngine.Object.DestroyObject(made);
            EngineClock.Step(10);
            store.Dispose();
            Service.Open();
        }
    }

    public static class FrontEndMenuTests
    {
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
