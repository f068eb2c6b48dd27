/*
 * Checks what the player services leave on disk and how they are configured: the score file that
 * carries local scores from one run to the next, the service log, and the start from a
 * configuration file. A new service object on the same path plays the part of a new run. Plugin
 * functions are called through their entry point tables, which work on process-wide current
 * objects, so TearDown closes the log and puts defaults back. Files lie in a temporary folder that
 * belongs to the test.
 */
#include "Platform/Plugins/GameServiceScoreFile.h"
#include "Platform/Plugins/GameServiceStandIn.h"
#include "Platform/Plugins/PlayerServices.h"
#include "Platform/Plugins/PluginAnswers.h"
#include "Platform/Plugins/PluginEntryPoints.h"
#include "Platform/Plugins/ServiceLog.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformOpenURL.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserDefaultsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Sent;

void RecordSent(const std::string& receiver, const std::string& message, const std::string& payload)
{
    // The receiver's name is left out, so expected strings here begin with the message.
    s_Sent.push_back(message + " " + payload);
}

class ServiceRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PluginAnswers::Reset();
        PluginAnswers::SetSendHook(&RecordSent);
        s_Sent.clear();
    }

    void TearDown() override
    {
        // The log, the held answers and the current service, dialogs and credentials outlive a
        // test, so each is put back here even when a check has failed.
        ServiceLog::Close();
        PluginAnswers::Reset();
        SetCurrentGameService(GameServiceSetup());
        SetCurrentDialogs(DialogSetup());
        SetCurrentCredentials(ServiceCredentials());
    }

    GameServiceSetup Setup() const
    {
        GameServiceSetup setup;
        setup.leaderboards = { { "board", "Board" } };
        setup.localPlayer = { "G:local", "Me" };
        setup.scores = { { "board", "G:stranger", 4010 } };
        // The path is the same at every call within one test, which is how a second service finds
        // the first one's scores.
        setup.scoreFilePath = m_Folder.File("Library/Scores.prefs");
        return setup;
    }

    // The player ids of a full ranking, fastest first.
    static std::string Ranking(GameServiceStandIn& service)
    {
        // Requests the list, lets a frame begin and reads the last message sent. Answers leave in
        // request order, so that is the list as long as its delay is one frame.
        s_Sent.clear();
        service.RetrieveScores("board", false, 1, 100);
        PluginAnswers::BeginFrame();
        std::string ranking;
        // Takes the records one after another by their playerId key. The result reads like
        // "G:stranger=4010 G:local=4025 ", with a space after the last entry as well.
        for (size_t at = s_Sent.back().find("\"playerId\":\""); at != std::string::npos; at = s_Sent.back().find("\"playerId\":\"", at + 1))
        {
            const size_t start = at + strlen("\"playerId\":\"");
            // The search starts behind the player's id and includes the opening quote, so it
            // cannot stop at formattedValue.
            const size_t valueAt = s_Sent.back().find("\"value\":", start) + strlen("\"value\":");
            ranking += s_Sent.back().substr(start, s_Sent.back().find('"', start) - start) + "=" + s_Sent.back().substr(valueAt, s_Sent.back().find(',', valueAt) - valueAt) + " ";
        }
        return ranking;
    }

    static std::vector<std::string> LogLines(const std::string& path)
    {
        std::vector<std::string> lines;
        const std::string bytes = ReadFileBytes(path);
        for (size_t start = 0; start < bytes.size();)
        {
            // The last line may lack a newline: end is then npos, substr runs to the end of the
            // text, and start is moved there to finish the loop. A newline at the very end adds no
            // empty line.
            const size_t end = bytes.find('\n', start);
            lines.push_back(bytes.substr(start, end - start));
            start = end == std::string::npos ? bytes.size() : end + 1;
        }
        return lines;
    }

    TemporaryFolder m_Folder;
};

TEST_F(ServiceRecordsTest, TheLocalScoresOutliveTheRunInReportOrder)
{
    {
        // Each inner block stands for one run; the service is gone at its end, so the next one can
        // know the score from the file alone.
        GameServiceStandIn service(Setup());
        service.Authenticate();
        service.ReportScore(4025, "board");
        service.ReportScore(4100, "board");   // slower: nothing to keep
        EXPECT_EQ("G:stranger=4010 G:local=4025 ", Ranking(service));
    }
    {
        GameServiceStandIn service(Setup());
        // Read before signing in: stored scores are loaded when the service is constructed.
        EXPECT_EQ("G:stranger=4010 G:local=4025 ", Ranking(service)) << "the second run starts with the first run's score";
        service.Authenticate();
        service.ReportScore(4010, "board");
        EXPECT_EQ("G:stranger=4010 G:local=4010 ", Ranking(service)) << "a tie goes to the configured score, reported first";
    }
    GameServiceSetup friendly = Setup();
    friendly.scores.clear();
    friendly.friends = { { "G:pal", "Pal" } };
    // The second score for the same player is the lower one and replaces the first. The local 4010
    // comes from the file the second run left.
    friendly.scores = { { "board", "G:pal", 4010 }, { "board", "G:pal", 3990 } };
    GameServiceStandIn service(friendly);
    EXPECT_EQ("G:pal=3990 G:local=4010 ", Ranking(service)) << "configured scores keep each player's lowest too";
}

TEST_F(ServiceRecordsTest, ACorruptScoreFileIsSetAsideOnceAndTheBoardStartsEmpty)
{
    const std::string path = Setup().scoreFilePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, "CorvidUserDefaults 1\n@ 5 board");
    // Must exist before the service, whose constructor reads the file and logs the complaint.
    LogCapture log;
    {
        GameServiceStandIn service(Setup());
        std::vector<std::string> messages = log.Take();
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(std::string::npos, messages[0].find("The game service scores file '" + path + "' is corrupt")) << messages[0];
        // Nothing from the damaged file is used; the configured score is all there is.
        EXPECT_EQ("G:stranger=4010 ", Ranking(service));
        service.Authenticate();
        // Writes a new score file in the old place, so the later service loads without a message
        // and finds 4200.
        service.ReportScore(4200, "board");
    }
    EXPECT_EQ("CorvidUserDefaults 1\n@ 5 board", ReadFileBytes(path + ".corrupt")) << "the damaged file is kept byte for byte";
    // The third step of the same story: the file is sound again and the damaged copy is not looked
    // at.
    GameServiceStandIn service(Setup());
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ("G:stranger=4010 G:local=4200 ", Ranking(service));
}

TEST_F(ServiceRecordsTest, EntriesThatAreNoScoresAreReportedAndKept)
{
    const std::string path = Setup().scoreFilePath;
    {
        // The key is board, tab, player and the value is score, space, order. The first entry
        // fits; the other five are an integer instead of a string, a key without a tab, a word for
        // a number, three numbers, and a key with two tabs.
        UserDefaults store(path);
        store.SetString("board\tG:local", "3000 0");
        store.SetInteger("board\tG:typed", 10);
        store.SetString("notab", "1 2");
        store.SetString("board\tG:words", "fast 1");
        store.SetString("board\tG:extra", "1 2 3");
        store.SetString("a\tb\tc", "1 2");
        // Writes the entries to the file, where the service below reads them.
        ASSERT_TRUE(store.Synchronize());
    }
    LogCapture log;
    {
        GameServiceStandIn service(Setup());
        std::vector<std::string> messages = log.Take();
        // The five bad entries share one message and do not stop the good one from loading.
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(std::string::npos, messages[0].find("has 5 entries that are not scores")) << messages[0];
        EXPECT_EQ("G:local=3000 G:stranger=4010 ", Ranking(service));
        service.Authenticate();
        // 2000 beats the stored 3000 and makes the service write the file again.
        service.ReportScore(2000, "board");
    }
    UserDefaults store(path);
    EXPECT_EQ(10, store.GetValue("board\tG:typed")->GetIntegerValue()) << "an entry that is no score survives the next write";
    // The loaded entry had order 0, so the new report gets 1. Starting again from 0 would let a
    // later report look as early as a stored one and upset how ties are ranked.
    EXPECT_EQ("2000 1", store.GetValue("board\tG:local")->GetString()) << "stored orders go on from the file's own";
}

TEST_F(ServiceRecordsTest, ConfiguredFailuresAnswerEveryRequestWithItsFailureEvent)
{
    GameServiceSetup setup = Setup();
    setup.scoreFilePath.clear();
    // The flags are combined into one mask, here with each of the five requests set to fail.
    setup.failingRequests = kAuthenticateRequest | kReportScoreRequest | kRetrieveScoresRequest | kRetrievePlayerScoresRequest | kLoadTitlesRequest;
    GameServiceStandIn service(setup);
    service.Authenticate();
    // Sign-in has failed by now, yet the answer gives the configured reason and not the missing
    // sign-in: the configured failure is looked at first.
    service.ReportScore(1, "board");
    service.RetrieveScores("board", false, 1, 10);
    service.RetrieveScoresForPlayer("G:local", "board");
    service.LoadLeaderboardTitles();
    PluginAnswers::BeginFrame();
    const std::string why = " the request failed by the services configuration";
    EXPECT_EQ((std::vector<std::string>{ "PlayerFailedToAuthenticate" + why, "ReportScoreFailed" + why, "RetrieveScoresFailed" + why,
                  "RetrievePlayerScoresFailed" + why, "LoadLeaderboardTitlesFailed" + why }),
        s_Sent);
    EXPECT_FALSE(service.IsAuthenticated());
}

TEST_F(ServiceRecordsTest, TheServiceLogHoldsRequestsActionsAndLinksButNoQueriesOrKeys)
{
    const std::string path = m_Folder.File("Logs/services.log");
    WriteFileBytes(m_Folder.File("old.log"), "");
    std::string error;
    ASSERT_TRUE(ServiceLog::Open(path, error)) << error;
    GameServiceSetup setup = Setup();
    setup.scoreFilePath.clear();
    // The entry points take no service argument and act on the current one, so it has to be set
    // before any call.
    SetCurrentGameService(setup);
    SetCurrentCredentials({ "ANALYTICS-KEY", "AD-APP-ID", "AD-SIGNATURE" });
    size_t count = 0;
    std::map<std::string, void*> entries;
    // Each table function returns its list and writes the length to count. Merging the four lists
    // by name lets the test call a function without knowing its position.
    for (const PluginEntryPoint* (*table)(size_t&) : { &GameServiceEntryPoints, &DialogEntryPoints, &AnalyticsEntryPoints, &AdEntryPoints })
    {
        const PluginEntryPoint* list = table(count);
        for (size_t i = 0; i < count; ++i)
            entries[list[i].name] = list[i].function;
    }
    // at throws for a name that is in no table, so a renamed or missing entry point ends the test
    // instead of calling null.
    auto call = [&](const char* name) { return entries.at(name); };
    // The tables hold untyped pointers. Each cast must repeat the function's real signature, since
    // calling through another type is undefined.
    reinterpret_cast<void (*)()>(call("_gameCenterAuthenticateLocalPlayer"))();
    // True straight away, before any frame: signing in takes effect within the request and only
    // its answer waits.
    EXPECT_EQ(1, reinterpret_cast<int32_t (*)()>(call("_gameCenterIsPlayerAuthenticated"))()) << "a query, not logged";
    reinterpret_cast<void (*)(int64_t, const char*)>(call("_gameCenterReportScore"))(4025, "board");
    // The log shows the second number, 1, as "friends" and leaves the others as digits.
    reinterpret_cast<void (*)(const char*, int32_t, int32_t, int32_t, int32_t)>(call("_gameCenterRetrieveScoresForLeaderboard"))("board", 2, 1, 1, 10);
    reinterpret_cast<void (*)(const char*, const char*, const char*, int32_t)>(call("_dialogShowMailComposer"))("a@b", "Sub \"ject\"", "line\nbreak", 1);
    char* (*setting)(const char*) = reinterpret_cast<char* (*)(const char*)>(call("_dialogServiceSetting"));
    const char* const names[] = { "analytics-key", "ad-app-id", "ad-signature", "player", nullptr };
    const char* const expected[] = { "ANALYTICS-KEY", "AD-APP-ID", "AD-SIGNATURE", "", "" };
    // Unknown and null names give an empty string, not null. The caller owns each returned string
    // and has to free it, the empty ones included.
    for (int i = 0; i < 5; ++i)
    {
        char* value = setting(names[i]);
        EXPECT_STREQ(expected[i], value);
        free(value);
    }
    // The key is passed in but must not reach the log, where the line shows the action alone; the
    // same goes for both arguments of the ad start below.
    reinterpret_cast<void (*)(const char*)>(call("_analyticsStartSession"))("ANALYTICS-KEY");
    reinterpret_cast<void (*)(int32_t)>(call("_analyticsSetReportOnClose"))(1);
    reinterpret_cast<void (*)(const char*, const char*, int32_t)>(call("_analyticsLogEvent"))("race", "{tier=2}", 0);
    reinterpret_cast<void (*)(const char*, const char*)>(call("_adsStart"))("AD-APP-ID", "AD-SIGNATURE");
    // A null argument is logged as an empty one.
    reinterpret_cast<void (*)(const char*)>(call("_adsShowInterstitial"))(nullptr);
    PlatformOpenURL("http://example.invalid/a b\";rm -rf ~");
    // Closed before the file is read back, so that every line has been written out.
    ServiceLog::Close();

    EXPECT_EQ((std::vector<std::string>{
                  "authenticate",
                  "report-score \"4025\" \"board\"",
                  "retrieve-scores \"board\" \"2\" \"friends\" \"1\" \"10\"",
                  "mail-composer \"a@b\" \"Sub \\\"ject\\\"\" \"line\\u000abreak\" \"html\"",
                  "analytics-start-session",
                  "analytics-report-on-close \"on\"",
                  "analytics-event \"race\" \"{tier=2}\" \"untimed\"",
                  "ads-start",
                  "ads-show-interstitial \"\"",
                  "open-url \"http://example.invalid/a b\\\";rm -rf ~\"",
              }),
        LogLines(path));
    const std::string bytes = ReadFileBytes(path);
    // Looks for parts of the three credentials. The search minds case, so the lower-case action
    // names such as analytics-start-session do not match.
    for (const char* key : { "ANALYTICS", "AD-APP", "SIGNATURE" })
        EXPECT_EQ(std::string::npos, bytes.find(key)) << key;

    // Opening the same path again empties the file, even if nothing is written afterwards.
    ASSERT_TRUE(ServiceLog::Open(path, error));
    ServiceLog::Close();
    EXPECT_EQ("", ReadFileBytes(path)) << "each run starts a new log";
}

TEST_F(ServiceRecordsTest, TheServiceLogStopsAtItsCapAndCountsTheRest)
{
    const std::string path = m_Folder.File("services.log");
    std::string error;
    // The cap is 3 lines. Of the 8 writes, 0 to 2 are stored, the next brings the notice that the
    // log is full, and the number left out, 8 - 3 = 5, follows at the end. These two notes do not
    // count towards the cap.
    ASSERT_TRUE(ServiceLog::Open(path, error, 3));
    for (int i = 0; i < 8; ++i)
        ServiceLog::Write("action", { std::to_string(i) });
    ServiceLog::Close();
    EXPECT_EQ((std::vector<std::string>{ "action \"0\"", "action \"1\"", "action \"2\"", "log full: later lines are counted, not written",
                  "5 lines past the cap were not written" }),
        LogLines(path));

    // services.log is a plain file, so nothing can be created beneath it and opening fails.
    EXPECT_FALSE(ServiceLog::Open(m_Folder.File("services.log/inside"), error));
    EXPECT_NE(std::string::npos, error.find("cannot be written")) << error;
    // With no log open, a write must neither crash nor open one.
    ServiceLog::Write("nowhere");
    EXPECT_FALSE(ServiceLog::IsOpen());
}

TEST_F(ServiceRecordsTest, PlayerServicesTakeTheGivenOrTheBundledConfiguration)
{
    // With home and bundle inside the temporary folder, the configuration is read from there and
    // the scores are written there.
    PlatformSetHomeFolder(m_Folder.File("home"));
    PlatformSetBundleFolder(m_Folder.File("bundle"));
    std::filesystem::create_directories(m_Folder.File("bundle/Data"));
    std::string error;
    EXPECT_TRUE(StartPlayerServices("", error)) << "a bundle without a configuration runs with the defaults: " << error;
    StopPlayerServices();
    // A path that is given must exist, whereas the bundled configuration may be absent.
    EXPECT_FALSE(StartPlayerServices(m_Folder.File("missing.cfg"), error));
    EXPECT_EQ("the services configuration '" + m_Folder.File("missing.cfg") + "' does not exist", error);

    WriteFileBytes(m_Folder.File("bundle/Data/services.cfg"), "leaderboard board Board\nplayer G:me Me\nanswer-delay 2\nsign-in nope\n");
    EXPECT_FALSE(StartPlayerServices("", error));
    // The message counts lines from 1 and points to the fourth, after three good ones.
    EXPECT_EQ("services configuration " + m_Folder.File("bundle/Data/services.cfg") + ":4: sign-in takes allowed or refused", error);

    WriteFileBytes(m_Folder.File("bundle/Data/services.cfg"), "leaderboard board Board\nplayer G:me Me\nanswer-delay 2\n");
    // The first line holds a backslash and an n, which the loader turns into a line break. The
    // second has no equals sign; it is skipped with one message and the start still succeeds.
    WriteFileBytes(m_Folder.File("bundle/Data/strings.txt"), "hello=Hi\\nthere\nbroken\n");
    LogCapture log;
    ASSERT_TRUE(StartPlayerServices("", error)) << error;
    EXPECT_EQ((std::vector<std::string>{ m_Folder.File("bundle/Data/strings.txt") + ":2: the line has no '='; the line is skipped." }), log.Take());
    size_t count = 0;
    const PluginEntryPoint* dialogs = DialogEntryPoints(count);
    // These calls pick functions by position: 0 looks up a text in the dialogs, and in the service
    // table 0 signs in and 4 reports a score. A change in the order of a table breaks them, and
    // the cast would hide it from the compiler.
    char* text = reinterpret_cast<char* (*)(const char*, const char*)>(dialogs[0].function)("hello", "default");
    EXPECT_STREQ("Hi\nthere", text);
    free(text);
    const PluginEntryPoint* service = GameServiceEntryPoints(count);
    reinterpret_cast<void (*)()>(service[0].function)();
    reinterpret_cast<void (*)(int64_t, const char*)>(service[4].function)(777, "board");
    PluginAnswers::BeginFrame();
    EXPECT_TRUE(s_Sent.empty()) << "the configured delay holds answers two frames";
    // With answer-delay 2, both requests made before the first frame are answered in the second.
    PluginAnswers::BeginFrame();
    EXPECT_EQ((std::vector<std::string>{ "PlayerAuthenticated ", "ScoreReported board" }), s_Sent);
    StopPlayerServices();
    // Read after the services have stopped. The log holds the two actions in call order and
    // nothing of the text lookup.
    EXPECT_EQ("authenticate\nreport-score \"777\" \"board\"\n", ReadFileBytes(GetServiceLogPath()));
    EXPECT_NE(std::string::npos, ReadFileBytes(GetServiceScoreFilePath()).find("board\tG:me")) << "the score went to the home's Library";
    // TearDown does not touch the folders, so they are put back here for the tests that follow.
    PlatformSetHomeFolder("");
    PlatformSetBundleFolder("");
}
}
