// The per-level preference keys, shared by the front end and the race.
public static class LevelRecordKeys
{
    public static string BestTime(string sceneName)
    {
        return sceneName + GameTexts.BestTimeSuffix;
    }

    public static string Tier(string sceneName)
    {
        return sceneName + GameTexts.TierSuffix;
    }

    public static string Lock(string sceneName)
    {
        return sceneName + GameTexts.LockSuffix;
    }
}
