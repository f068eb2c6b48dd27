using System.Collections.Generic;
using CorvidEngine;

// Keeps a copy of every level's leaderboard while the front end is shown: the player's own
// rank and score, the best score, the friends' rows; and reports each local best time the
// leaderboard holds no better score of. One question at a time, stepped once per frame,
// each answer read from the score listener's flags. The data is class-wide for the run.
public sealed class LeaderboardSync
{
    public const int MaxLevels = 14;
    public const int MaxFriendRows = 100;
    public const float RowHeight = 50.0f;

    public const int Idle = 0;
    public const int WaitingForSignIn = 1;
    public const int WaitingForReport = 2;
    public const int FetchingOwnScores = 3;
    public const int FetchingTopScores = 4;
    public const int FetchingFriends = 5;

    public static readonly int[] ownRanks = new int[MaxLevels];
    public static readonly int[] ownScores = new int[MaxLevels];
    public static readonly float[] topTimes = new float[MaxLevels];
    public static readonly LevelScoreList[] levelScoreLists = new LevelScoreList[MaxLevels];

    public int state;
    public int level;

    // Gives every level up to count a row list.
    public static void EnsureScoreLists(int count)
    {
        for (int i = 0; i < count && i < MaxLevels; ++i)
        {
            if (levelScoreLists[i] == null)
                levelScoreLists[i] = new LevelScoreList();
        }
    }

    public void Step(List<LevelEntry> levels, GameServiceScoreListener listener)
    {
        int n = levels.Count;
        switch (state)
        {
        case WaitingForSignIn:
            if (GameServicePlugin.IsPlayerAuthenticated())
            {
                state = FetchingOwnScores;
                level = 0;
                RequestOwnScore(levels, listener);
            }
            break;
        case FetchingOwnScores:
            if (!listener.AreScoresLoaded())
                break;
            ownRanks[level] = listener.FirstScoreRank();
            ownScores[level] = listener.FirstScoreValue();
            if (PassedLastLevel(n, FetchingTopScores))
                RequestTopScore(levels, listener);
            else
                RequestOwnScore(levels, listener);
            break;
        case FetchingTopScores:
            if (!listener.AreScoresLoaded())
                break;
            topTimes[level] = listener.FirstScoreValue() * 0.01f;
            if (PassedLastLevel(n, FetchingFriends))
                RequestFriends(levels, listener);
            else
                RequestTopScore(levels, listener);
            break;
        case FetchingFriends:
            if (!listener.AreScoresLoaded())
                break;
            RefreshRows(levelScoreLists[level], listener);
            if (PassedLastLevel(n, Idle))
                ReportBetterBests(levels, listener, 0);
            else
                RequestFriends(levels, listener);
            break;
        case WaitingForReport:
            if (!listener.IsScoreReported())
                break;
            if (PassedLastLevel(n, FetchingOwnScores))
                RequestOwnScore(levels, listener);
            else
                ReportBetterBests(levels, listener, level);
            break;
        }
    }

    // Moves on a level; past the last, the next state begins again at level 0.
    private bool PassedLastLevel(int n, int nextState)
    {
        if (++level < n)
            return false;
        level = 0;
        state = nextState;
        return true;
    }

    // The scroll that starts the leaderboard panel at the player's own row of the level.
    public static float OwnScoreRowY(int selectedLevel)
    {
        LevelScoreList list = selectedLevel >= 0 && selectedLevel < MaxLevels ? levelScoreLists[selectedLevel] : null;
        if (list == null)
            return 0;
        string alias = GameServicePlugin.PlayerAlias();
        for (int r = 0; r < list.rows.Count; ++r)
        {
            if (list.rows[r].playerAlias == alias)
                return RowHeight * r;
        }
        return 0;
    }

    // The list takes the answer's rows, at most MaxFriendRows: a shorter answer than the
    // last leaves no old rows behind to be shown as current.
    private static void RefreshRows(LevelScoreList list, GameServiceScoreListener listener)
    {
        int count = System.Math.Min(listener.ScoreCount(), MaxFriendRows);
        for (int r = 0; r < count; ++r)
        {
            ScoreRecord score = listener.ScoreAt(r);
            if (r == list.rows.Count)
                list.rows.Add(new ScoreEntry());
            ScoreEntry row = list.rows[r];
            row.playerAlias = score.alias;
            row.playerId = score.playerId;
            row.rank = score.rank;
            row.time = score.value * 0.01f;
        }
        if (list.rows.Count > count)
            list.rows.RemoveRange(count, list.rows.Count - count);
    }

    // Reports the first level from first on whose stored best beats the leaderboard's.
    private void ReportBetterBests(List<LevelEntry> levels, GameServiceScoreListener listener, int first)
    {
        for (int k = first; k < levels.Count; ++k)
        {
            level = k;
            long t;
            if (!StoredBestInHundredths(levels[k].sceneName, out t))
                continue;
            if (t > 0 && (t < ownScores[k] || ownScores[k] == 0))
            {
                listener.ClearScoreReported();
                GameServicePlugin.ReportScore(t, LevelTable.LevelLeaderboardId(levels[k].sceneName));
                state = WaitingForReport;
                return;
            }
        }
    }

    // Truncated toward zero in double precision; a best that is no number, or whose
    // hundredths no int32 holds, is none (the service keeps 32-bit scores).
    private static bool StoredBestInHundredths(string sceneName, out long hundredths)
    {
        double t = (double)PlayerPrefs.GetFloat(LevelRecordKeys.BestTime(sceneName)) * 100.0;
        hundredths = 0;
        if (double.IsNaN(t) || double.IsInfinity(t) || t >= int.MaxValue + 1.0 || t <= int.MinValue - 1.0)
            return false;
        hundredths = (long)t;
        return true;
    }

    private void RequestOwnScore(List<LevelEntry> levels, GameServiceScoreListener listener)
    {
        listener.ClearScoresLoaded();
        GameServicePlugin.RetrieveScoresForPlayerIdAndLeaderboard(GameServicePlugin.PlayerIdentifier(), LevelTable.LevelLeaderboardId(levels[level].sceneName));
    }

    private void RequestTopScore(List<LevelEntry> levels, GameServiceScoreListener listener)
    {
        listener.ClearScoresLoaded();
        GameServicePlugin.RetrieveScoresForLeaderboard(LevelTable.LevelLeaderboardId(levels[level].sceneName), GameServicePlugin.TimeScopeAllTime, false, 1, 1);
    }

    private void RequestFriends(List<LevelEntry> levels, GameServiceScoreListener listener)
    {
        listener.ClearScoresLoaded();
        GameServicePlugin.RetrieveScoresForLeaderboard(LevelTable.LevelLeaderboardId(levels[level].sceneName), GameServicePlugin.TimeScopeAllTime, true, 1, MaxFriendRows);
    }
}
