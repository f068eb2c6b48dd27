using System.Collections.Generic;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class LevelTableTests
    {
        private static LevelEntry Level(string sceneName, int tier1, int tier2, int tier3)
        {
            LevelEntry level = new LevelEntry();
            level.sceneName = sceneName;
            level.requiredTier1Levels = tier1;
            level.requiredTier2Levels = tier2;
            level.requiredTier3Levels = tier3;
            return level;
        }

        private static int Lock(LevelEntry level)
        {
            return PlayerPrefs.GetInt(LevelRecordKeys.Lock(level.sceneName));
        }

        public static void TargetsAndTiersFollowTheTable()
        {
            // scene, tier asked, target; then a time and the tier it earns
            object[][] targets =
            {
                new object[] { "Slope01", 1, 40f }, new object[] { "Slope01", 3, 35f },
                new object[] { "Slope13", 2, 51f }, new object[] { "Slope14", 3, 37f },
                new object[] { "Slope01", 0, 0f }, new object[] { "Slope01", 4, 0f },
                new object[] { "Nowhere", 1, 0f }, new object[] { null, 1, 0f },
            };
            foreach (object[] row in targets)
                Expect.Equal(row[2], LevelTable.LevelTargetTime((int)row[1], (string)row[0]), string.Format("target {1} of {0}", row[0], row[1]));

            object[][] tiers =
            {
                new object[] { "Slope01", 38f, 2 },      // equal to the tier-2 target
                new object[] { "Slope01", 40.01f, 0 },   // just over the tier-1 target
                new object[] { "Slope01", 40f, 1 },
                new object[] { "Slope01", 34.99f, 3 },
                new object[] { "Slope09", 25f, 3 },
                new object[] { "Nowhere", 1f, 0 },       // a level without targets
            };
            foreach (object[] row in tiers)
                Expect.Equal(row[2], LevelTable.TierForTime((float)row[1], (string)row[0]), string.Format("tier of {1} s on {0}", row[0], row[1]));

            Expect.Equal("corvid.ski.slope01.time", LevelTable.LevelLeaderboardId("Slope01"), "first id");
            Expect.Equal("corvid.ski.slope14.time", LevelTable.LevelLeaderboardId("Slope14"), "last id");
            Expect.Equal(null, LevelTable.LevelLeaderboardId("slope01"), "ids are found by exact name");
            Expect.Equal(null, LevelTable.LevelLeaderboardId(null), "no name");
        }

        public static void NamesAndKeysAreDistinctAndOfTheirLengths()
        {
            HashSet<string> keys = new HashSet<string>();
            foreach (string key in new[] { GameTexts.RefillValueKey, GameTexts.StampYearKey, GameTexts.StampMonthKey, GameTexts.StampDayKey,
                                           GameTexts.StampHourKey, GameTexts.StampMinuteKey, GameTexts.StampSecondKey, GameTexts.MailRewardKey,
                                           GameTexts.RatedKey, GameTexts.SoundSettingKey })
                Expect.True(keys.Add(key), "a repeated key " + key);
            Expect.Equal(14, GameTexts.LevelSceneNames.Length, "scene names");
            Expect.Equal(14, GameTexts.LevelLeaderboardIds.Length, "leaderboard ids");
            for (int i = 0; i < 14; ++i)
            {
                string scene = GameTexts.LevelSceneNames[i];
                string id = GameTexts.LevelLeaderboardIds[i];
                Expect.True(scene.Length >= 5 && scene.Length <= 10, "scene name length " + scene);
                Expect.True(id.Length >= 17 && id.Length <= 23, "leaderboard id length " + id);
                Expect.True(keys.Add(id), "a repeated id " + id);
                Expect.Equal(scene.Length + 5, LevelRecordKeys.BestTime(scene).Length, "best-time key " + scene);
                Expect.Equal(scene.Length + 6, LevelRecordKeys.Tier(scene).Length, "tier key " + scene);
                Expect.Equal(scene.Length + 7, LevelRecordKeys.Lock(scene).Length, "lock key " + scene);
                foreach (string key in new[] { LevelRecordKeys.BestTime(scene), LevelRecordKeys.Tier(scene), LevelRecordKeys.Lock(scene) })
                    Expect.True(keys.Add(key), "a repeated key " + key);
            }
            int[] lengths = { 9, 4, 5, 3, 4, 3, 3, 15, 16, 8, 7, 5, 4 };
            string[] meterKeys = { GameTexts.RefillValueKey, GameTexts.StampYearKey, GameTexts.StampMonthKey, GameTexts.StampDayKey,
                                   GameTexts.StampHourKey, GameTexts.StampMinuteKey, GameTexts.StampSecondKey,
                                   GameTexts.MailRewardKey, GameTexts.RatedKey, GameTexts.SoundSettingKey, GameTexts.FrontEndSceneName,
                                   GameTexts.NextLevelKey, GameTexts.PreviousLevelKey };
            for (int i = 0; i < lengths.Length; ++i)
                Expect.Equal(lengths[i], meterKeys[i].Length, "length of the key " + meterKeys[i]);
            foreach (string hint in GameTexts.LoadingHintKeys)
                Expect.Equal(6, hint.Length, "hint key " + hint);
            Expect.True(GameTexts.ShareLink.Length >= 55 && GameTexts.ShareLink.Length <= 65, "the link is about 60 characters");
        }

        public static void AFirstRunOpensTheFirstLevelAndThoseNeedingNothing()
        {
            using (new Store())
            {
                List<LevelEntry> levels = new List<LevelEntry> { Level("Slope01", 0, 0, 0), Level("Slope02", 1, 0, 0), Level("Slope03", 0, 0, 0), Level("Slope04", 0, 1, 0) };
                LevelTable.ApplyFirstRunLocks(levels);
                Expect.Equal(0, Lock(levels[0]), "the first level");
                Expect.Equal(1, Lock(levels[2]), "a level needing nothing, before the rule");
                TierCounts counts = LevelTable.ApplyUnlockRule(levels);
                Expect.Equal(0, counts.tier1 + counts.tier2 + counts.tier3, "no tiers yet");
                int[] expected = { 0, 1, 0, 1 };
                for (int i = 0; i < levels.Count; ++i)
                    Expect.Equal(expected[i], Lock(levels[i]), "lock of " + levels[i].sceneName);
            }
        }

        public static void ALevelOpensAfterAThirdTier1LevelAndStaysOpen()
        {
            using (Store store = new Store())
            {
                List<LevelEntry> levels = new List<LevelEntry> { Level("Slope01", 0, 0, 0), Level("Slope02", 0, 0, 0), Level("Slope03", 0, 0, 0), Level("Slope04", 3, 0, 0) };
                LevelTable.ApplyFirstRunLocks(levels);
                PlayerPrefs.SetInt(LevelRecordKeys.Tier("Slope01"), 3);
                PlayerPrefs.SetInt(LevelRecordKeys.Tier("Slope02"), 1);
                PlayerPrefs.SetInt(LevelRecordKeys.Tier("Slope03"), 4);   // outside 0 to 3: counts nowhere
                TierCounts counts = LevelTable.ApplyUnlockRule(levels);
                Expect.Equal(2, counts.tier1, "tier-1 count");
                Expect.Equal(1, counts.tier2, "tier-2 count");
                Expect.Equal(1, counts.tier3, "tier-3 count");
                Expect.Equal(1, Lock(levels[3]), "two tier-1 levels are not three");

                PlayerPrefs.SetInt(LevelRecordKeys.Tier("Slope03"), 1);
                PlayerPrefs.Save();
                store.Reopen();
                counts = LevelTable.ApplyUnlockRule(levels);
                Expect.Equal(3, counts.tier1, "tier-1 count after the third");
                Expect.Equal(0, Lock(levels[3]), "opened by the third tier-1 level");

                levels[3].requiredTier1Levels = 9;
                LevelTable.ApplyFirstRunLocks(levels);
                LevelTable.ApplyUnlockRule(levels);
                Expect.Equal(0, Lock(levels[3]), "stays open when its requirement grows");
            }
        }

        public static void AnyNonZeroLockIsLockedAndAPresentFirstLockWritesNoDefaults()
        {
            using (Store store = new Store())
            {
                List<LevelEntry> levels = new List<LevelEntry> { Level("Slope01", 0, 0, 0), Level("Slope02", 0, 0, 0), Level("Slope03", 5, 0, 0) };
                PlayerPrefs.SetInt(LevelRecordKeys.Lock("Slope01"), 0);
                PlayerPrefs.SetInt(LevelRecordKeys.Lock("Slope02"), -7);
                PlayerPrefs.Save();
                byte[] before = store.Bytes();
                LevelTable.ApplyFirstRunLocks(levels);
                Expect.True(!PlayerPrefs.HasKey(LevelRecordKeys.Lock("Slope03")), "no lock written for a level without one");
                LevelTable.ApplyUnlockRule(levels);
                Expect.Equal(0, Lock(levels[1]), "a lock of -7 is locked, and opens by the rule");
                Expect.Equal(0, Lock(levels[2]), "an absent lock reads open");
                Expect.True(!PlayerPrefs.HasKey(LevelRecordKeys.Lock("Slope03")), "still nothing written for it");
                Expect.Equal(before.Length, store.Bytes().Length, "the rule does not save");
            }
        }

        public static void ACorruptPreferencesFileIsAFirstRunAndIsKeptBesideIt()
        {
            using (Store store = new Store())
            {
                byte[] corrupt = System.Text.Encoding.ASCII.GetBytes("not a preferences file");
                System.IO.File.WriteAllBytes(store.path, corrupt);
                store.Reopen();
                List<LevelEntry> levels = new List<LevelEntry> { Level("Slope01", 0, 0, 0), Level("Slope02", 1, 0, 0) };
                LevelTable.ApplyFirstRunLocks(levels);
                LevelTable.ApplyUnlockRule(levels);
                PlayerPrefs.Save();
                Expect.Equal(1, Lock(levels[1]), "first-run locks");
                byte[] kept = System.IO.File.ReadAllBytes(store.path + ".corrupt");
                Expect.Equal(System.Convert.ToBase64String(corrupt), System.Convert.ToBase64String(kept), "the corrupt file byte for byte");
            }
        }
    }
}
