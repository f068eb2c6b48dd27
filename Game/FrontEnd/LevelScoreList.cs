using System;
using System.Collections.Generic;

// The friends' rows of one level's leaderboard.
[Serializable]
public class LevelScoreList
{
    public List<ScoreEntry> rows = new List<ScoreEntry>();
}
