using System;
using System.Collections.Generic;
using System.Text;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class ListenerTests
    {
        // The receivers and listeners of the front-end scene, on objects of their own.
        private sealed class Scene : IDisposable
        {
            public readonly GameObject receivers = new GameObject("receivers");
            public readonly GameObject listeners = new GameObject("listeners");
            public readonly GameServiceScoreListener scores;
            public readonly DialogEventListener dialogs;

            public Scene()
            {
                receivers.AddComponent(typeof(GameServiceReceiver));
                receivers.AddComponent(typeof(DialogReceiver));
                scores = (GameServiceScoreListener)listeners.AddComponent(typeof(GameServiceScoreListener));
                dialogs = (DialogEventListener)listeners.AddComponent(typeof(DialogEventListener));
            }

            public void Answer(string message, string payload)
            {
                receivers.SendMessage(message, payload);
            }

            public void Dispose()
            {
                CorvidEngine.Object.DestroyObject(receivers);
                CorvidEngine.Object.DestroyObject(listeners);
                EngineClock.Step(10);
            }
        }

        private static string Record(string category, string playerId, int value, int rank)
        {
            return string.Format("{{\"category\":\"{0}\",\"formattedValue\":\"{2}\",\"playerId\":\"{1}\",\"alias\":\"alias {1}\",\"value\":{2},"
                + "\"date\":\"2026-12-18\",\"rank\":{3},\"isFriend\":false,\"maxRange\":1}}", category, playerId, value, rank);
        }

        private static float Meter()
        {
            return PlayerPrefs.GetFloat(GameTexts.RefillValueKey);
        }

        public static void AMailSentFromTheArmedComposerGrantsTheRewardOnce()
        {
            using (Store store = new Store())
            using (Scene scene = new Scene())
            {
                PlayerPrefs.SetFloat(GameTexts.RefillValueKey, 3.25f);
                scene.dialogs.ArmReward();
                scene.Answer("MailComposerFinished", "Sent");
                Expect.Equal(23.25f, Meter(), "the meter rises by 20");
                Expect.Equal(1, PlayerPrefs.GetInt(GameTexts.MailRewardKey), "the reward flag");
                Expect.True(!scene.dialogs.rewardArmed, "disarmed");
                Expect.True(!PlayerPrefs.HasKey(GameTexts.StampYearKey), "the meter's stamp is not touched");
                store.Reopen();
                Expect.Equal(23.25f, Meter(), "saved");

                // result texts in turn, armed or not, and the meter after each
                object[][] turns =
                {
                    new object[] { false, "Sent", 23.25f },      // the share screen's composer
                    new object[] { true, "Cancelled", 23.25f },
                    new object[] { false, "Sent", 23.25f },      // disarmed by the cancel
                    new object[] { true, "Saved", 23.25f },
                    new object[] { true, "Failed", 23.25f },
                    new object[] { true, "Sent", 43.25f },
                };
                foreach (object[] turn in turns)
                {
                    scene.dialogs.rewardArmed = (bool)turn[0];
                    scene.Answer("MailComposerFinished", (string)turn[1]);
                    Expect.Equal(turn[2], Meter(), string.Format("{0} while {1}", turn[1], (bool)turn[0] ? "armed" : "not armed"));
                    Expect.True(!scene.dialogs.rewardArmed, "disarmed after " + turn[1]);
                }
            }
        }

        public static void ScoreAnswersReplaceTheListAndSetTheFlags()
        {
            using (Scene scene = new Scene())
            {
                GameServiceScoreListener listener = scene.scores;
                Expect.Equal(0, listener.ScoreCount(), "no answer yet");
                Expect.Equal(0, listener.FirstScoreRank(), "rank before any answer");
                Expect.Equal(0, listener.FirstScoreValue(), "value before any answer");
                Expect.True(!listener.AreScoresLoaded() && !listener.IsScoreReported(), "flags start clear");

                scene.Answer("ScoresLoaded", "[" + Record("board.a", "p1", 4010, 1) + "," + Record("board.b", "p2", 4025, 2) + "]");
                Expect.True(listener.AreScoresLoaded(), "loaded");
                Expect.Equal(2, listener.ScoreCount(), "two records");
                Expect.Equal(1, listener.FirstScoreRank(), "first rank");
                Expect.Equal(4010, listener.FirstScoreValue(), "first value");
                Expect.Equal("alias p2", listener.ScoreAt(1).alias, "a record's alias");
                Expect.Equal(2, listener.RankForLeaderboard("board.b"), "rank by board");
                Expect.Equal(4025, listener.ValueForLeaderboard("board.b"), "value by board");
                Expect.Equal(0, listener.ValueForLeaderboard("board.c"), "an unknown board");
                Expect.Raises<ArgumentOutOfRangeException>(() => listener.ScoreAt(2), "past the end");
                Expect.Raises<ArgumentOutOfRangeException>(() => listener.ScoreAt(-1), "before the start");

                listener.ClearScoresLoaded();
                scene.Answer("PlayerScoresLoaded", "[]");
                Expect.True(listener.AreScoresLoaded(), "an empty answer loads too");
                Expect.Equal(0, listener.ScoreCount(), "the later answer replaces the list");
                Expect.Equal(0, listener.FirstScoreRank(), "rank of an empty list");
                Expect.Equal(0, listener.FirstScoreValue(), "value of an empty list");

                scene.Answer("ScoreReported", "board.a");
                Expect.True(listener.IsScoreReported(), "reported");
                listener.ClearScoreReported();
                scene.Answer("ReportScoreFailed", "no network");
                scene.Answer("PlayerAuthenticated", "");
                Expect.True(!listener.IsScoreReported(), "a failure and the other answers change nothing");

                listener.enabled = false;
                listener.ClearScoresLoaded();
                scene.Answer("ScoresLoaded", "[" + Record("board.a", "p1", 1, 1) + "]");
                Expect.True(!listener.AreScoresLoaded() && listener.ScoreCount() == 0, "disabled, it misses answers");
                listener.enabled = true;
                scene.Answer("ScoresLoaded", "[" + Record("board.a", "p1", 1, 1) + "]");
                Expect.Equal(1, listener.ScoreCount(), "enabled again, it hears them");
            }
        }

        public static void UnreadableScoreAnswersAreFailuresAndChangeNothing()
        {
            string good = Record("board.a", "p1", 4010, 1);
            StringBuilder many = new StringBuilder("[");
            for (int i = 0; i <= JsonFields.MaxRecords; ++i)
                many.Append(i == 0 ? "" : ",").Append(good);
            many.Append("]");
            string[] hostile =
            {
                "", "[", "{}", "null", "[" + good, "[" + good + "] x", "[1]", "[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]",
                many.ToString(),
                "[" + good.Replace("\"value\":4010", "\"value\":2147483648") + "]",
                "[" + good.Replace("\"value\":4010", "\"value\":40.5") + "]",
                "[" + good.Replace("\"value\":4010", "\"value\":1e999") + "]",
                "[" + good.Replace("\"value\":4010", "\"value\":\"4010\"") + "]",
                "[" + good.Replace("false", "0") + "]",
                "[" + good.Replace("\"alias p1\"", "null") + "]",
                "[" + good.Replace(",\"rank\":1", "") + "]",
                "[" + good.Replace("\"board.a\"", "\"bo\\qard\"") + "]",
            };
            using (Scene scene = new Scene())
            {
                scene.Answer("ScoresLoaded", "[" + good + "]");
                scene.scores.ClearScoresLoaded();
                List<string> failures = new List<string>();
                Action<string> failed = reason => failures.Add(reason);
                GameServiceReceiver.retrieveScoresFailed += failed;
                try
                {
                    for (int i = 0; i < hostile.Length; ++i)
                    {
                        scene.Answer("ScoresLoaded", hostile[i]);
                        string what = "answer " + i + ": " + hostile[i].Substring(0, Math.Min(hostile[i].Length, 60));
                        Expect.Equal(i + 1, failures.Count, what + ": the failure event");
                        Expect.True(!scene.scores.AreScoresLoaded(), what + ": not loaded");
                        Expect.Equal(1, scene.scores.ScoreCount(), what + ": the list unchanged");
                    }
                }
                finally
                {
                    GameServiceReceiver.retrieveScoresFailed -= failed;
                }
                // A null payload cannot go through SendMessage; the plug-ins' own queue carries it.
                GameServiceReceiver.retrieveScoresFailed += failed;
                try
                {
                    Service.QueueAnswer("receivers", "ScoresLoaded", null);
                    Service.NextFrame();
                    Expect.Equal(hostile.Length + 1, failures.Count, "a null payload: the failure event");
                    Expect.Equal(1, scene.scores.ScoreCount(), "a null payload: the list unchanged");
                }
                finally
                {
                    GameServiceReceiver.retrieveScoresFailed -= failed;
                }
                scene.Answer("ScoresLoaded", "[" + good.Replace("\"value\":4010", "\"value\":-2147483648") + "]");
                Expect.Equal(-2147483648, scene.scores.FirstScoreValue(), "the least int32 is read");
            }
        }
    }
}
