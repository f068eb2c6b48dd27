using System;

// One level of the front end's level list, made by the scene data.
[Serializable]
public class LevelEntry
{
    public string titleKey;
    public string sceneName;
    public int requiredTier1Levels;
    public int requiredTier2Levels;
    public int requiredTier3Levels;
}
