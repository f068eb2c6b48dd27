using System;
using System.Collections.Generic;
using CorvidEngine;

// Receives the game-service plug-in's answers, sent by name to the root object named
// GameTexts.GameServiceReceiverName, and raises one class-wide event per kind. An answer
// that cannot be read is logged once and raised as its failure.
public class GameServiceReceiver : MonoBehaviour
{
    public static event Action playerAuthenticated;
    public static event Action<string> playerFailedToAuthenticate;
    public static event Action playerLoggedOut;
    public static event Action<string> playerDataLoaded;
    public static event Action<string> loadPlayerDataFailed;
    public static event Action<string> profilePhotoLoaded;
    public static event Action<string> loadProfilePhotoFailed;
    public static event Action<List<LeaderboardRecord>> leaderboardTitlesLoaded;
    public static event Action<string> loadLeaderboardTitlesFailed;
    public static event Action<List<ScoreRecord>> scoresLoaded;
    public static event Action<string> retrieveScoresFailed;
    public static event Action<List<ScoreRecord>> playerScoresLoaded;
    public static event Action<string> retrievePlayerScoresFailed;
    public static event Action<string> scoreReported;
    public static event Action<string> reportScoreFailed;
    public static event Action<string> achievementsLoaded;
    public static event Action<string> loadAchievementsFailed;
    public static event Action<string> achievementMetadataLoaded;
    public static event Action<string> loadAchievementMetadataFailed;
    public static event Action<string> achievementReported;
    public static event Action<string> reportAchievementFailed;
    public static event Action resetAchievementsFinished;
    public static event Action<string> resetAchievementsFailed;

    void PlayerAuthenticated(string payload) { Raise(playerAuthenticated); }
    void PlayerFailedToAuthenticate(string payload) { Raise(playerFailedToAuthenticate, payload); }
    void PlayerLoggedOut(string payload) { Raise(playerLoggedOut); }
    void PlayerDataLoaded(string payload) { Raise(playerDataLoaded, payload); }
    void LoadPlayerDataFailed(string payload) { Raise(loadPlayerDataFailed, payload); }
    void ProfilePhotoLoaded(string payload) { Raise(profilePhotoLoaded, payload); }
    void LoadProfilePhotoFailed(string payload) { Raise(loadProfilePhotoFailed, payload); }
    void LeaderboardTitlesLoaded(string payload) { RaiseRecords(payload, LeaderboardRecord.FromJson, leaderboardTitlesLoaded, loadLeaderboardTitlesFailed); }
    void LoadLeaderboardTitlesFailed(string payload) { Raise(loadLeaderboardTitlesFailed, payload); }
    void ScoresLoaded(string payload) { RaiseRecords(payload, ScoreRecord.FromJson, scoresLoaded, retrieveScoresFailed); }
    void RetrieveScoresFailed(string payload) { Raise(retrieveScoresFailed, payload); }
    void PlayerScoresLoaded(string payload) { RaiseRecords(payload, ScoreRecord.FromJson, playerScoresLoaded, retrievePlayerScoresFailed); }
    void RetrievePlayerScoresFailed(string payload) { Raise(retrievePlayerScoresFailed, payload); }
    void ScoreReported(string payload) { Raise(scoreReported, payload); }
    void ReportScoreFailed(string payload) { Raise(reportScoreFailed, payload); }
    void AchievementsLoaded(string payload) { Raise(achievementsLoaded, payload); }
    void LoadAchievementsFailed(string payload) { Raise(loadAchievementsFailed, payload); }
    void AchievementMetadataLoaded(string payload) { Raise(achievementMetadataLoaded, payload); }
    void LoadAchievementMetadataFailed(string payload) { Raise(loadAchievementMetadataFailed, payload); }
    void AchievementReported(string payload) { Raise(achievementReported, payload); }
    void ReportAchievementFailed(string payload) { Raise(reportAchievementFailed, payload); }
    void ResetAchievementsFinished(string payload) { Raise(resetAchievementsFinished); }
    void ResetAchievementsFailed(string payload) { Raise(resetAchievementsFailed, payload); }

    private static void Raise(Action handlers)
    {
        if (handlers != null)
            handlers();
    }

    private static void Raise<T>(Action<T> handlers, T value)
    {
        if (handlers != null)
            handlers(value);
    }

    private static void RaiseRecords<T>(string payload, Func<object, T> read, Action<List<T>> loaded, Action<string> failed)
    {
        List<T> records;
        try
        {
            records = JsonFields.Records(payload, read);
        }
        catch (JsonFormatException e)
        {
            Debug.LogError(GameTexts.UnreadableServiceAnswer + e.Message);
            Raise(failed, e.Message);
            return;
        }
        Raise(loaded, records);
    }
}
