using System.Collections.Generic;
using CorvidEngine;

// Turns the game service's score answers into state the leaderboard sync and the race
// poll. Starts with an empty list, so a poll before the first answer reads 0.
public class GameServiceScoreListener : MonoBehaviour
{
    public List<ScoreRecord> scores = new List<ScoreRecord>();
    public bool scoresLoaded;
    public bool scoreReported;

    void OnEnable()
    {
        GameServiceReceiver.playerAuthenticated += Ignore;
        GameServiceReceiver.playerFailedToAuthenticate += Ignore;
        GameServiceReceiver.playerLoggedOut += Ignore;
        GameServiceReceiver.playerDataLoaded += Ignore;
        GameServiceReceiver.loadPlayerDataFailed += Ignore;
        GameServiceReceiver.profilePhotoLoaded += Ignore;
        GameServiceReceiver.loadProfilePhotoFailed += Ignore;
        GameServiceReceiver.leaderboardTitlesLoaded += IgnoreTitles;
        GameServiceReceiver.loadLeaderboardTitlesFailed += Ignore;
        GameServiceReceiver.scoresLoaded += OnScores;
        GameServiceReceiver.retrieveScoresFailed += Ignore;
        GameServiceReceiver.playerScoresLoaded += OnScores;
        GameServiceReceiver.retrievePlayerScoresFailed += Ignore;
        GameServiceReceiver.scoreReported += OnScoreReported;
        GameServiceReceiver.reportScoreFailed += Ignore;
        GameServiceReceiver.achievementsLoaded += Ignore;
        GameServiceReceiver.loadAchievementsFailed += Ignore;
        GameServiceReceiver.achievementMetadataLoaded += Ignore;
        GameServiceReceiver.loadAchievementMetadataFailed += Ignore;
        GameServiceReceiver.achievementReported += Ignore;
        GameServiceReceiver.reportAchievementFailed += Ignore;
        GameServiceReceiver.resetAchievementsFinished += Ignore;
        GameServiceReceiver.resetAchievementsFailed += Ignore;
    }

    void OnDisable()
    {
        GameServiceReceiver.playerAuthenticated -= Ignore;
        GameServiceReceiver.playerFailedToAuthenticate -= Ignore;
        GameServiceReceiver.playerLoggedOut -= Ignore;
        GameServiceReceiver.playerDataLoaded -= Ignore;
        GameServiceReceiver.loadPlayerDataFailed -= Ignore;
        GameServiceReceiver.profilePhotoLoaded -= Ignore;
        GameServiceReceiver.loadProfilePhotoFailed -= Ignore;
        GameServiceReceiver.leaderboardTitlesLoaded -= IgnoreTitles;
        GameServiceReceiver.loadLeaderboardTitlesFailed -= Ignore;
        GameServiceReceiver.scoresLoaded -= OnScores;
        GameServiceReceiver.retrieveScoresFailed -= Ignore;
        GameServiceReceiver.playerScoresLoaded -= OnScores;
        GameServiceReceiver.retrievePlayerScoresFailed -= Ignore;
        GameServiceReceiver.scoreReported -= OnScoreReported;
        GameServiceReceiver.reportScoreFailed -= Ignore;
        GameServiceReceiver.achievementsLoaded -= Ignore;
        GameServiceReceiver.loadAchievementsFailed -= Ignore;
        GameServiceReceiver.achievementMetadataLoaded -= Ignore;
        GameServiceReceiver.loadAchievementMetadataFailed -= Ignore;
        GameServiceReceiver.achievementReported -= Ignore;
        GameServiceReceiver.reportAchievementFailed -= Ignore;
        GameServiceReceiver.resetAchievementsFinished -= Ignore;
        GameServiceReceiver.resetAchievementsFailed -= Ignore;
    }

    public void ClearScoresLoaded() { scoresLoaded = false; }
    public void ClearScoreReported() { scoreReported = false; }
    public bool AreScoresLoaded() { return scoresLoaded; }
    public bool IsScoreReported() { return scoreReported; }
    public int ScoreCount() { return scores.Count; }

    // An index outside the list raises the runtime's argument error.
    public ScoreRecord ScoreAt(int index) { return scores[index]; }

    public int FirstScoreRank() { return scores.Count > 0 ? scores[0].rank : 0; }
    public int FirstScoreValue() { return scores.Count > 0 ? scores[0].value : 0; }

    public int RankForLeaderboard(string id)
    {
        ScoreRecord record = scores.Find(r => r.category == id);
        return record != null ? record.rank : 0;
    }

    public int ValueForLeaderboard(string id)
    {
        ScoreRecord record = scores.Find(r => r.category == id);
        return record != null ? record.value : 0;
    }

    private void OnScores(List<ScoreRecord> answer)
    {
        scores = answer;
        scoresLoaded = true;
    }

    private void OnScoreReported(string category)
    {
        scoreReported = true;
    }

    private void Ignore() {}
    private void Ignore(string value) {}
    private void IgnoreTitles(List<LeaderboardRecord> titles) {}
}
