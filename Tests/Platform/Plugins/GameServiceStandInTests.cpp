/*
 * Drives an in-process game service and compares every answer it sends, text for text. Requests do
 * not answer at once: each puts a message into PluginAnswers, and BeginFrame later passes the due
 * ones to the send hook, which here appends them to s_Sent. Answers and hook are shared by the
 * whole process, so the fixture resets them around each test. NextFrame is the usual way to read a
 * frame's messages.
 */
#include "Platform/Plugins/GameServiceStandIn.h"
#include "Platform/Plugins/PluginAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Sent;

void RecordSent(const std::string& receiver, const std::string& message, const std::string& payload)
{
    s_Sent.push_back(receiver + " " + message + " " + payload);
}

class GameServiceStandInTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PluginAnswers::Reset();
        // Set after the reset, which every test needs to start without answers held over from
        // another.
        PluginAnswers::SetSendHook(&RecordSent);
        s_Sent.clear();
    }

    void TearDown() override { PluginAnswers::Reset(); }

    static GameServiceSetup ServiceSetup()
    {
        GameServiceSetup setup;
        setup.leaderboards = { { "board.one", "Slope \"One\"" }, { "board.two", "Slope Two" } };
        setup.localPlayer = { "G:local", "Me" };
        setup.friends = { { "G:friend", "Pal" } };
        // The stranger is neither the local player nor a friend, so no alias is known and the
        // expected records show the identifier in its place. Lower scores are better, as in a race
        // time.
        setup.scores = { { "board.one", "G:stranger", 4010 }, { "board.one", "G:friend", 3900 } };
        return setup;
    }

    // What one frame's beginning sends.
    static std::vector<std::string> NextFrame()
    {
        // Drops what earlier frames sent, so the result holds this frame's messages alone.
        s_Sent.clear();
        PluginAnswers::BeginFrame();
        return s_Sent;
    }

    // Builds one score exactly as the service writes it, with the keys in the same order, since
    // whole strings are compared. The arguments go in without escaping, so they must not contain
    // quotes.
    static std::string Record(const char* player, const char* alias, int value, int rank, bool isFriend, int maxRange)
    {
        return std::string("{\"category\":\"board.one\",\"formattedValue\":\"") + std::to_string(value) + "\",\"playerId\":\"" + player + "\",\"alias\":\"" + alias
            + "\",\"value\":" + std::to_string(value) + ",\"date\":\"\",\"rank\":" + std::to_string(rank) + ",\"isFriend\":" + (isFriend ? "true" : "false")
            + ",\"maxRange\":" + std::to_string(maxRange) + "}";
    }
};

TEST_F(GameServiceStandInTest, ReportsKeepTheLowestScoreAndRankFastestFirst)
{
    GameServiceStandIn service(ServiceSetup());
    service.Authenticate();
    // 4100 is worse than the 4025 before it: the report is still answered as successful, but the
    // stored score stays 4025.
    for (int64_t score : { 4025, 4100 })
        service.ReportScore(score, "board.one");
    service.RetrieveScores("board.one", false, 1, 100);
    service.ReportScore(4010, "board.one");   // ties the stranger's: the earlier report ranks first
    service.RetrieveScores("board.one", false, 1, 100);
    // Asks for rank 1 alone. One record comes back, yet maxRange is still 3, the number of players
    // ranked before the range is cut.
    service.RetrieveScores("board.one", false, 1, 1);
    // The friends' list also holds the local player, whose isFriend is false. Ranks are counted
    // anew without the stranger, so local moves from 3 to 2 and maxRange is 2.
    service.RetrieveScores("board.one", true, 1, 100);
    // One sign-in, three reports and four retrievals, all still held. Each answer is fixed when it
    // is requested: the first list shows local at 4025 although 4010 is reported before any answer
    // leaves.
    EXPECT_EQ(8, PluginAnswers::HeldCount());
    EXPECT_EQ((std::vector<std::string>{
                  "GameServiceReceiver PlayerAuthenticated ",
                  "GameServiceReceiver ScoreReported board.one",
                  "GameServiceReceiver ScoreReported board.one",
                  "GameServiceReceiver ScoresLoaded [" + Record("G:friend", "Pal", 3900, 1, true, 3) + "," + Record("G:stranger", "G:stranger", 4010, 2, false, 3) + ","
                      + Record("G:local", "Me", 4025, 3, false, 3) + "]",
                  "GameServiceReceiver ScoreReported board.one",
                  "GameServiceReceiver ScoresLoaded [" + Record("G:friend", "Pal", 3900, 1, true, 3) + "," + Record("G:stranger", "G:stranger", 4010, 2, false, 3) + ","
                      + Record("G:local", "Me", 4010, 3, false, 3) + "]",
                  "GameServiceReceiver ScoresLoaded [" + Record("G:friend", "Pal", 3900, 1, true, 3) + "]",
                  "GameServiceReceiver ScoresLoaded [" + Record("G:friend", "Pal", 3900, 1, true, 2) + "," + Record("G:local", "Me", 4010, 2, false, 2) + "]",
              }),
        NextFrame());
    EXPECT_EQ(0, PluginAnswers::HeldCount());
}

TEST_F(GameServiceStandInTest, PlayerQueriesTitlesAndUnknownBoards)
{
    GameServiceStandIn service(ServiceSetup());
    EXPECT_EQ("", service.PlayerAlias()) << "nothing before signing in";
    // Refused because no one is signed in, but answered with an event all the same. The score is
    // not kept: the friend's record below has a maxRange of 2, without the local player.
    service.ReportScore(100, "board.one");
    service.Authenticate();
    EXPECT_EQ("Me", service.PlayerAlias());
    EXPECT_EQ("G:local", service.PlayerIdentifier());
    // A player with no score on a known board gets an empty list, not a failure.
    service.RetrieveScoresForPlayer("G:local", "board.two");
    service.RetrieveScoresForPlayer("G:friend", "board.one");
    service.RetrieveScores("board.three", false, 1, 10);
    // A null board is answered like an unknown one, while a null player further down has a message
    // of its own.
    service.RetrieveScores(nullptr, false, 1, 10);
    service.ReportScore(100, "board.three");
    service.RetrieveScoresForPlayer(nullptr, "board.one");
    service.LoadLeaderboardTitles();
    EXPECT_EQ((std::vector<std::string>{
                  "GameServiceReceiver ReportScoreFailed the player is not signed in",
                  "GameServiceReceiver PlayerAuthenticated ",
                  "GameServiceReceiver PlayerScoresLoaded []",
                  "GameServiceReceiver PlayerScoresLoaded [" + Record("G:friend", "Pal", 3900, 1, true, 2) + "]",
                  "GameServiceReceiver RetrieveScoresFailed no such leaderboard",
                  "GameServiceReceiver RetrieveScoresFailed no such leaderboard",
                  "GameServiceReceiver ReportScoreFailed no such leaderboard",
                  "GameServiceReceiver RetrievePlayerScoresFailed no player named",
                  "GameServiceReceiver LeaderboardTitlesLoaded [{\"identifier\":\"board.one\",\"title\":\"Slope \\\"One\\\"\"},{\"identifier\":\"board.two\",\"title\":\"Slope Two\"}]",
              }),
        NextFrame());

    GameServiceSetup refusing = ServiceSetup();
    refusing.signInAllowed = false;
    GameServiceStandIn refused(refusing);
    refused.Authenticate();
    EXPECT_FALSE(refused.IsAuthenticated());
    EXPECT_EQ("", refused.PlayerIdentifier());
    EXPECT_EQ((std::vector<std::string>{ "GameServiceReceiver PlayerFailedToAuthenticate the player refused to sign in" }), NextFrame());
}

TEST_F(GameServiceStandInTest, AnswersWaitTheConfiguredFramesAndLeaveInRequestOrder)
{
    GameServiceStandIn service(ServiceSetup());
    PluginAnswers::SetDelayFrames(0);   // taken as one: never within the request
    service.Authenticate();
    // A delay applies to the requests made after it. Sign-in is due in frame 1, the titles in
    // frame 3, and the report, due in frame 1 by its own delay, may not overtake the titles. The
    // frames therefore send 1, 0 and 2 messages.
    PluginAnswers::SetDelayFrames(3);
    service.LoadLeaderboardTitles();
    PluginAnswers::SetDelayFrames(1);
    service.ReportScore(5, "board.two");
    EXPECT_TRUE(s_Sent.empty()) << "nothing is sent within a request";
    EXPECT_EQ(1u, NextFrame().size()) << "the answer behind the titles waits for them";
    EXPECT_EQ(0u, NextFrame().size());
    std::vector<std::string> third = NextFrame();
    ASSERT_EQ(2u, third.size());
    // Position 0 means that the message starts with this text; the titles themselves are compared
    // in another test.
    EXPECT_EQ(0u, third[0].find("GameServiceReceiver LeaderboardTitlesLoaded"));
    EXPECT_EQ("GameServiceReceiver ScoreReported board.two", third[1]);

    PluginAnswers::SetSendHook(nullptr);
    // The answer is held as usual and goes at the next frame, when there is no hook to take it.
    service.Authenticate();
    PluginAnswers::BeginFrame();
    EXPECT_EQ(0, PluginAnswers::HeldCount()) << "without a hook answers are dropped, not kept";
}
}
