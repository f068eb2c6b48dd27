// How many levels of the list hold a tier of at least 1, 2 and 3.
public struct TierCounts
{
    public int tier1;
    public int tier2;
    public int tier3;

    public bool Meet(LevelEntry level)
    {
        return tier1 >= level.requiredTier1Levels && tier2 >= level.requiredTier2Levels && tier3 >= level.requiredTier3Levels;
    }
}
