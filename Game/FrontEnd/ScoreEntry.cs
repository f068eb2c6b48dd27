using System;

// One leaderboard row as the front end shows it.
[Serializable]
public class ScoreEntry
{
    public string playerAlias;
    public string playerId;
    public int rank;
    // Seconds: the service's score in hundredths x 0.01.
    public float time;
}
