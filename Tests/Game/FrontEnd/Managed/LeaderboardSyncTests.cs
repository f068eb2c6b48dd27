using System.Collections.Generic;
using System.IO;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class LeaderboardSyncTests
    {
        private static List<LevelEntry> TwoLevels()
        {
            List<LevelEntry> levels = new List<LevelEntry>();
            foreach (string scene in new[] { "Slope01", "Slope02" })
            {
                LevelEntry entry = new LevelEntry();
                entry.sceneName = scene;
                levels.Add(entry);
            }
            return levels;
        }

        private static void Clear()
        {
            for (int i = 0; i < LeaderboardSync.MaxLevels; ++i)
            {
                LeaderboardSync.ownRanks[i] = 0;
                LeaderboardSync.ownScores[i] = 0;
                LeaderboardSync.topTimes[i] = 0;
                LeaderboardSync.levelScoreLists[i] = null;
            }
        }

        // Steps the sync a frame at a time, answers between, until it rests; the service
        // log's lines of the run.
        private static string[] RunToRest(LeaderboardSync sync, List<LevelEntry> levels, GameServiceScoreListener listener, int maxFrames)
        {
            string path = Path.Combine(Path.GetTempPath(), "corvid-sync-" + System.Guid.NewGuid().ToString("N") + ".log");
            Service.OpenLog(path);
            for (int frame = 0; frame < maxFrames && sync.state != LeaderboardSync.Idle; ++frame)
            {
                sync.Step(levels, listener);
                Service.NextFrame();
            }
            Service.CloseLog();
            string[] lines = File.ReadAllText(path).TrimEnd('\n').Split('\n');
            File.Delete(path);
            return lines;
        }

        private static int Count(string[] lines, string start)
        {
            int count = 0;
            foreach (string line in lines)
            {
                if (line.StartsWith(start))
                    ++count;
            }
            return count;
        }

        // The stored best of Slope01 against what the leaderboard already holds of the player.
        public static void LocalBestsAreReportedOnlyWhenBetterThanTheLeaderboards()
        {
            var cases = new[]
            {
                new { best = 40.25f, onBoard = 0L, reported = "4025" },
                new { best = 40.25f, onBoard = 4010L, reported = "" },
                new { best = 40.12f, onBoard = 0L, reported = "4011" },
                new { best = 0.0f, onBoard = 0L, reported = "" },
                new { best = -1.0f, onBoard = 0L, reported = "" },
                new { best = float.NaN, onBoard = 0L, reported = "" },
                new { best = 1e30f, onBoard = 0L, reported = "" },
                new { best = 1e15f, onBoard = 0L, reported = "" },
            };
            foreach (var c in cases)
            {
                string what = "best " + c.best + " against " + c.onBoard;
                using (PluginScene<GameServiceScoreListener> scene = new PluginScene<GameServiceScoreListener>(GameTexts.GameServiceReceiverName, typeof(GameServiceReceiver)))
                using (new Store())
                {
                    Clear();
                    List<LevelEntry> levels = TwoLevels();
                    LeaderboardSync.EnsureScoreLists(levels.Count);
                    PlayerPrefs.SetFloat(LevelRecordKeys.BestTime("Slope01"), c.best);
                    GameServicePlugin.AuthenticateLocalPlayer();
                    if (c.onBoard > 0)
                        GameServicePlugin.ReportScore(c.onBoard, LevelTable.LevelLeaderboardId("Slope01"));
                    Service.NextFrame();
                    LeaderboardSync sync = new LeaderboardSync();
                    sync.state = LeaderboardSync.WaitingForSignIn;
                    string[] lines = RunToRest(sync, levels, scene.listener, 100);
                    Expect.Equal(LeaderboardSync.Idle, sync.state, "at rest: " + what);
                    int cycles = c.reported == "" ? 1 : 2;
                    Expect.Equal(2 * cycles, Count(lines, "retrieve-player-scores"), "own scores: " + what);
                    Expect.Equal(4 * cycles, Count(lines, "retrieve-scores"), "top scores and friends: " + what);
                    Expect.Equal(c.reported == "" ? 0 : 1, Count(lines, "report-score"), "reports: " + what);
                    if (c.reported != "")
                    {
                        Expect.Equal("report-score \"" + c.reported + "\" \"corvid.ski.slope01.time\"", lines[6], "the report after the first cycle: " + what);
                        Expect.Equal(int.Parse(c.reported), LeaderboardSync.ownScores[0], "read back by the next cycle: " + what);
                        Expect.Equal(1, LeaderboardSync.ownRanks[0], "rank read back: " + what);
                    }
                    Expect.Equal(33.0f, LeaderboardSync.topTimes[1], "the friend's 3300 is Slope02's best: " + what);
                }
            }
        }

        public static void NotSignedInTheSyncWaitsAndAsksNothing()
        {
            using (PluginScene<GameServiceScoreListener> scene = new PluginScene<GameServiceScoreListener>(GameTexts.GameServiceReceiverName, typeof(GameServiceReceiver)))
            {
                LeaderboardSync sync = new LeaderboardSync();
                sync.state = LeaderboardSync.WaitingForSignIn;
                string[] lines = RunToRest(sync, TwoLevels(), scene.listener, 5);
                Expect.Equal(LeaderboardSync.WaitingForSignIn, sync.state, "still waiting");
                Expect.Equal(1, lines.Length, "no request");
                Expect.Equal("", lines[0], "an empty log");
            }
        }

        private static string Rows(params string[] aliases)
        {
            List<string> rows = new List<string>();
            for (int i = 0; i < aliases.Length; ++i)
                rows.Add("{\"category\":\"c\",\"formattedValue\":\"1\",\"playerId\":\"G:" + aliases[i] + "\",\"alias\":\"" + aliases[i] +
                    "\",\"value\":" + (1000 + i) + ",\"date\":\"\",\"rank\":" + (i + 1) + ",\"isFriend\":true,\"maxRange\":" + aliases.Length + "}");
            return "[" + string.Join(",", rows.ToArray()) + "]";
        }

        // A shorter answer leaves no old rows behind; the panel finds the player's own row.
        public static void FriendsRowsFollowTheLatestAnswerAndTheOwnRowIsFound()
        {
            using (PluginScene<GameServiceScoreListener> scene = new PluginScene<GameServiceScoreListener>(GameTexts.GameServiceReceiverName, typeof(GameServiceReceiver)))
            {
                Clear();
                GameServicePlugin.AuthenticateLocalPlayer();
                List<LevelEntry> one = TwoLevels().GetRange(0, 1);
                LeaderboardSync.EnsureScoreLists(1);
                GameObject receiver = GameObject.Find(GameTexts.GameServiceReceiverName);
                string[][] answers = { new[] { "A", "B", "C", "D", "Me" }, new[] { "Me", "X", "Y" }, new string[0] };
                int[] rowCounts = { 5, 3, 0 };
                float[] ownRows = { 200, 0, 0 };
                for (int i = 0; i < answers.Length; ++i)
                {
                    LeaderboardSync sync = new LeaderboardSync();
                    sync.state = LeaderboardSync.FetchingFriends;
                    receiver.SendMessage("ScoresLoaded", Rows(answers[i]));
                    sync.Step(one, scene.listener);
                    List<ScoreEntry> rows = LeaderboardSync.levelScoreLists[0].rows;
                    Expect.Equal(rowCounts[i], rows.Count, "rows after answer " + i);
                    if (rows.Count > 1)
                    {
                        Expect.Equal("G:" + answers[i][1], rows[1].playerId, "row 1's player after answer " + i);
                        Expect.Equal(2, rows[1].rank, "row 1's rank");
                        Expect.Equal(10.01f, rows[1].time, "row 1's time");
                    }
                    Expect.Equal(ownRows[i], LeaderboardSync.OwnScoreRowY(0), "the own row's scroll after answer " + i);
                }
                Service.NextFrame();
            }
        }
    }
}
