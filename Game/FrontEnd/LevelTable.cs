using System.Collections.Generic;
using CorvidEngine;

// The levels' leaderboards and target times, the tier a race time earns, and the locks.
public static class LevelTable
{
    // Seconds for tiers 1, 2 and 3, in the order of GameTexts.LevelSceneNames.
    private static readonly int[,] s_TargetTimes =
    {
        { 40, 38, 35 }, { 39, 37, 34 }, { 34, 32, 30 }, { 44, 41, 38 }, { 34, 32, 29 },
        { 35, 33, 30 }, { 42, 39, 35 }, { 39, 37, 35 }, { 31, 28, 25 }, { 32, 29, 26 },
        { 53, 50, 46 }, { 36, 33, 31 }, { 55, 51, 48 }, { 43, 40, 37 },
    };

    public const int MaxTier = 3;

    public static string LevelLeaderboardId(string sceneName)
    {
        int level = IndexOf(sceneName);
        return level < 0 ? null : GameTexts.LevelLeaderboardIds[level];
    }

    public static float LevelTargetTime(int tier, string sceneName)
    {
        int level = IndexOf(sceneName);
        if (level < 0 || tier < 1 || tier > MaxTier)
            return 0;
        return s_TargetTimes[level, tier - 1];
    }

    public static int TierForTime(float time, string sceneName)
    {
        for (int tier = MaxTier; tier >= 1; --tier)
        {
            if (time <= LevelTargetTime(tier, sceneName))
                return tier;
        }
        return 0;
    }

    // On a first run (the first level has no lock value) the first level opens and
    // every other one locks; otherwise nothing is written.
    public static void ApplyFirstRunLocks(List<LevelEntry> levelList)
    {
        if (levelList.Count == 0 || PlayerPrefs.HasKey(LevelRecordKeys.Lock(levelList[0].sceneName)))
            return;
        for (int i = 0; i < levelList.Count; ++i)
            PlayerPrefs.SetInt(LevelRecordKeys.Lock(levelList[i].sceneName), i == 0 ? 0 : 1);
    }

    public static TierCounts CountTiers(List<LevelEntry> levelList)
    {
        TierCounts counts = new TierCounts();
        foreach (LevelEntry level in levelList)
        {
            int tier = PlayerPrefs.GetInt(LevelRecordKeys.Tier(level.sceneName));
            if (tier < 1 || tier > MaxTier)
                continue;
            counts.tier1++;
            if (tier >= 2)
                counts.tier2++;
            if (tier >= 3)
                counts.tier3++;
        }
        return counts;
    }

    // Opens every locked level whose requirements the counts meet; one pass settles
    // all, since opening a level earns no tier. Does not save.
    public static TierCounts ApplyUnlockRule(List<LevelEntry> levelList)
    {
        TierCounts counts = CountTiers(levelList);
        foreach (LevelEntry level in levelList)
        {
            string key = LevelRecordKeys.Lock(level.sceneName);
            if (PlayerPrefs.GetInt(key) != 0 && counts.Meet(level))
                PlayerPrefs.SetInt(key, 0);
        }
        return counts;
    }

    private static int IndexOf(string sceneName)
    {
        return System.Array.IndexOf(GameTexts.LevelSceneNames, sceneName);
    }
}
