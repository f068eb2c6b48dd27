using System.Runtime.InteropServices;

// The game-service plug-in's calls; answers arrive at GameServiceReceiver. Off the phone
// player nothing is called: queries answer false and texts "".
public static class GameServicePlugin
{
    public const int TimeScopeAllTime = 2;

    public static void AuthenticateLocalPlayer()
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterAuthenticateLocalPlayer();
    }

    public static bool IsPlayerAuthenticated()
    {
        return PluginGate.OnPhonePlayer && _gameCenterIsPlayerAuthenticated() != 0;
    }

    public static string PlayerAlias()
    {
        return PluginGate.OnPhonePlayer ? _gameCenterPlayerAlias() : "";
    }

    public static string PlayerIdentifier()
    {
        return PluginGate.OnPhonePlayer ? _gameCenterPlayerIdentifier() : "";
    }

    public static void ReportScore(long score, string leaderboardId)
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterReportScore(score, leaderboardId);
    }

    public static void RetrieveScoresForLeaderboard(string leaderboardId, int timeScope, bool friendsOnly, int first, int last)
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterRetrieveScoresForLeaderboard(leaderboardId, timeScope, friendsOnly ? 1 : 0, first, last);
    }

    public static void RetrieveScoresForPlayerIdAndLeaderboard(string playerId, string leaderboardId)
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(playerId, leaderboardId);
    }

    public static void LoadLeaderboardTitles()
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterLoadLeaderboardLeaderboardTitles();
    }

    public static void ShowLeaderboard(int timeScope)
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterShowLeaderboardWithTimeScope(timeScope);
    }

    public static void ShowLeaderboard(int timeScope, string leaderboardId)
    {
        if (PluginGate.OnPhonePlayer)
            _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(timeScope, leaderboardId);
    }

    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterAuthenticateLocalPlayer")]
    private static extern void _gameCenterAuthenticateLocalPlayer();
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterIsPlayerAuthenticated")]
    private static extern int _gameCenterIsPlayerAuthenticated();
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterPlayerAlias")]
    private static extern string _gameCenterPlayerAlias();
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterPlayerIdentifier")]
    private static extern string _gameCenterPlayerIdentifier();
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterReportScore")]
    private static extern void _gameCenterReportScore(long score, string leaderboardId);
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterRetrieveScoresForLeaderboard")]
    private static extern void _gameCenterRetrieveScoresForLeaderboard(string leaderboardId, int timeScope, int friendsOnly, int first, int last);
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterRetrieveScoresForPlayerIdAndLeaderboard")]
    private static extern void _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(string playerId, string leaderboardId);
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterLoadLeaderboardLeaderboardTitles")]
    private static extern void _gameCenterLoadLeaderboardLeaderboardTitles();
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterShowLeaderboardWithTimeScope")]
    private static extern void _gameCenterShowLeaderboardWithTimeScope(int timeScope);
    [DllImport("CorvidPlugins", EntryPoint = "_gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId")]
    private static extern void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, string leaderboardId);
}
