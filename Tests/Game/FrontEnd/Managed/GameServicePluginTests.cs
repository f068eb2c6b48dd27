using System.Runtime.CompilerServices;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class Service
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Open();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NextFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenLog(string path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CloseLog();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueAnswer(string receiver, string message, string payload);
    }

    public static class GameServicePluginTests
    {
        private const string kSlope1 = "corvid.ski.slope01.time";
        private const string kSlope2 = "corvid.ski.slope02.time";

        public static void TheServiceAnswersTheListenerTheFrameAfterEachRequest()
        {
            using (PluginScene<GameServiceScoreListener> scene = new PluginScene<GameServiceScoreListener>(GameTexts.GameServiceReceiverName, typeof(GameServiceReceiver)))
            {
                GameServiceScoreListener listener = scene.listener;
                GameServicePlugin.AuthenticateLocalPlayer();
                Expect.True(GameServicePlugin.IsPlayerAuthenticated(), "signed in");
                Expect.Equal("Me", GameServicePlugin.PlayerAlias(), "alias");
                Expect.Equal("G:local", GameServicePlugin.PlayerIdentifier(), "identifier");
                foreach (long score in new long[] { 4025, 4100 })
                    GameServicePlugin.ReportScore(score, kSlope1);
                GameServicePlugin.RetrieveScoresForLeaderboard(kSlope1, GameServicePlugin.TimeScopeAllTime, false, 1, 1);
                Expect.True(!listener.IsScoreReported() && !listener.AreScoresLoaded(), "nothing within the requests");
                Service.NextFrame();
                Expect.True(listener.IsScoreReported() && listener.AreScoresLoaded(), "answered the next frame");
                Expect.Equal(4025, listener.FirstScoreValue(), "4100 does not replace 4025");
                Expect.Equal(1, listener.FirstScoreRank(), "rank");

                GameServicePlugin.ReportScore(4010, kSlope1);
                GameServicePlugin.RetrieveScoresForLeaderboard(kSlope2, 0, true, 1, 100);
                Service.NextFrame();
                Expect.Equal(1, listener.ScoreCount(), "friends only includes the friend");
                Expect.Equal("Pal", listener.ScoreAt(0).alias, "the friend's alias");
                Expect.True(listener.ScoreAt(0).isFriend, "marked a friend");
                GameServicePlugin.RetrieveScoresForPlayerIdAndLeaderboard("G:local", kSlope1);
                Service.NextFrame();
                Expect.Equal(4010, listener.FirstScoreValue(), "4010 replaces 4025");

                listener.ClearScoresLoaded();
                GameServicePlugin.RetrieveScoresForPlayerIdAndLeaderboard("G:local", kSlope2);
                Service.NextFrame();
                Expect.True(listener.AreScoresLoaded() && listener.ScoreCount() == 0, "a player without a score: an empty list");

                listener.ClearScoresLoaded();
                GameServicePlugin.RetrieveScoresForLeaderboard("no.such.board", 2, false, 1, 10);
                GameServicePlugin.RetrieveScoresForLeaderboard(null, 2, false, 1, 10);
                Service.NextFrame();
                Expect.True(!listener.AreScoresLoaded(), "an unknown or null id fails");

                PluginGate.SetForTests(false);
                listener.ClearScoreReported();
                GameServicePlugin.AuthenticateLocalPlayer();
                GameServicePlugin.ReportScore(1, kSlope1);
                Expect.True(!GameServicePlugin.IsPlayerAuthenticated(), "off the phone: false");
                Expect.Equal("", GameServicePlugin.PlayerAlias(), "off the phone: no alias");
                Service.NextFrame();
                Expect.True(!listener.IsScoreReported(), "off the phone: nothing is called");
            }
        }
    }
}
