/*
 * Feeds literal texts to the services configuration reader and the string table reader, and
 * compares the parsed values and the exact problem reports. The two treat bad input differently:
 * the configuration reader stops at the first bad line and falls back to defaults, while the table
 * reader skips a bad line, records it and carries on. Configuration texts go through Read, which
 * folds line number and reason into one message, so a changed wording in the reader fails here.
 */
#include "Platform/Plugins/ServicesConfiguration.h"
#include "Platform/Plugins/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// False with "services.cfg:LINE: reason", as the player shows it.
bool Read(const std::string& text, ServicesConfiguration& configuration, std::string& error)
{
    ServicesConfigurationError bad;
    if (ReadServicesConfiguration(text.data(), text.size(), configuration, bad))
        return true;
    // Only a failure writes to error; after a success it keeps whatever the caller had in it. A
    // bad second line gives "services.cfg:2: " and the reason.
    error = "services.cfg:" + std::to_string(bad.line) + ": " + bad.reason;
    return false;
}

TEST(ServicesConfiguration, EverySettingReachesTheStandIns)
{
    // Besides the settings, the text carries forms the reader has to tolerate: a comment, a
    // carriage return before the newline, leading blanks, an empty line, and a score for a player
    // that no player or friend line introduces.
    const std::string text =
        "# the test service\r\n"
        "leaderboard corvid.ski.slope01.time Slope \"One\"  — first\n"
        "leaderboard corvid.ski.slope02.time Slope Two\n"
        "  player G:local Local Me\n"
        "friend G:pal Pal\n"
        "\n"
        "score corvid.ski.slope01.time G:stranger -4010\n"
        "sign-in refused\n"
        "mail unavailable\n"
        "sms available\n"
        "mail-result Cancelled\n"
        "sms-result Failed\n"
        "fail report-score\n"
        "fail load-titles\n"
        "answer-delay 3\n"
        "analytics-key K3Y\n"
        "ad-app-id APP\n"
        "ad-signature S1G\n";
    ServicesConfiguration read;
    std::string error;
    ASSERT_TRUE(Read(text, read, error)) << error;
    const GameServiceSetup& service = read.gameService;
    ASSERT_EQ(2u, service.leaderboards.size());
    EXPECT_EQ("corvid.ski.slope01.time", service.leaderboards[0].identifier);
    // Only the identifier ends at a blank. The quotes, the double space and the dash must come
    // through unchanged.
    EXPECT_EQ("Slope \"One\"  — first", service.leaderboards[0].title) << "a title is the rest of the line";
    EXPECT_EQ("G:local", service.localPlayer.identifier);
    EXPECT_EQ("Local Me", service.localPlayer.alias);
    ASSERT_EQ(1u, service.friends.size());
    EXPECT_EQ("Pal", service.friends[0].alias);
    ASSERT_EQ(1u, service.scores.size());
    EXPECT_EQ(-4010, service.scores[0].value);
    EXPECT_FALSE(service.signInAllowed);
    // Each fail line adds its bit to the mask. A reader that assigned instead of combining would
    // end up with load-titles alone.
    EXPECT_EQ(unsigned(kReportScoreRequest | kLoadTitlesRequest), service.failingRequests);
    EXPECT_FALSE(read.dialogs.mailAvailable);
    EXPECT_TRUE(read.dialogs.smsAvailable);
    EXPECT_EQ("Cancelled", read.dialogs.mailResult);
    EXPECT_EQ("Failed", read.dialogs.smsResult);
    EXPECT_EQ(3, read.answerDelayFrames);
    EXPECT_EQ("K3Y", read.credentials.analyticsKey);
    EXPECT_EQ("APP", read.credentials.adAppId);
    EXPECT_EQ("S1G", read.credentials.adSignature);

    // An empty text is a valid configuration: the read succeeds and the defaults stand, with
    // sign-in allowed, a mail result of Sent and a delay of one frame.
    ServicesConfiguration empty;
    ASSERT_TRUE(Read("", empty, error));
    EXPECT_TRUE(empty.gameService.signInAllowed);
    EXPECT_EQ("Sent", empty.dialogs.mailResult);
    EXPECT_EQ(1, empty.answerDelayFrames);
}

TEST(ServicesConfiguration, ABadLineStopsTheReadNamingFileAndLine)
{
    // A good first line for the cases that need a known leaderboard; it moves the bad line to
    // number 2.
    const std::string board = "leaderboard b Board\n";
    std::string manyFriends;
    for (int i = 0; i <= kServicesMaxFriends; ++i)
        manyFriends += "friend f" + std::to_string(i) + " F\n";
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        { "colour blue\n", "services.cfg:1: unknown setting 'colour'" },
        { board + "leaderboard b Again\n", "services.cfg:2: the leaderboard 'b' is given again" },
        { "leaderboard onlyid\n", "services.cfg:1: leaderboard takes an identifier and a title" },
        { "player G:me\n", "services.cfg:1: player takes an identifier and an alias" },
        { "player G:me Me\nplayer G:you You\n", "services.cfg:2: the local player is given again" },
        { "player G:me Me\nfriend G:me Me\n", "services.cfg:2: the player 'G:me' is given again" },
        { manyFriends, "services.cfg:" + std::to_string(kServicesMaxFriends + 1) + ": more than 1000 friends" },
        { "score b p 10\n", "services.cfg:1: score names the leaderboard 'b', which no line above gives" },
        { board + "score b p 1.5\n", "services.cfg:2: score takes a leaderboard, a player and a whole number" },
        { board + "score b p 99999999999999999999\n", "services.cfg:2: score takes a leaderboard, a player and a whole number" },
        { board + "score b p 1 extra\n", "services.cfg:2: score takes a leaderboard, a player and a whole number" },
        { "sign-in maybe\n", "services.cfg:1: sign-in takes allowed or refused" },
        { "mail-result sent\n", "services.cfg:1: mail-result takes Cancelled, Saved, Sent or Failed" },
        { "fail everything\n", "services.cfg:1: fail takes authenticate, report-score, retrieve-scores, retrieve-player-scores or load-titles" },
        { "answer-delay 0\n", "services.cfg:1: answer-delay takes a frame count from 1 to 600" },
        { "answer-delay 601\n", "services.cfg:1: answer-delay takes a frame count from 1 to 600" },
        { "analytics-key\n", "services.cfg:1: analytics-key takes one word" },
        { "ad-signature two words\n", "services.cfg:1: ad-signature takes one word" },
        { "leaderboard b Bo\xC3\n", "services.cfg:1: the line is not valid UTF-8" },
        { "leaderboard b Bo\tard\n", "services.cfg:1: the line holds a control character" },
        { "# fine\n" + std::string(kServicesMaxLineBytes + 1, 'x') + "\n", "services.cfg:2: the line is longer than 4096 bytes" },
        { std::string(kServicesConfigurationMaxBytes + 1, '#'), "services.cfg:0: larger than 1048576 bytes" },
    };
    for (const auto& c : cases)
    {
        ServicesConfiguration read;
        // Neither the default nor a value from the text. Getting 1 back below shows that a refused
        // read resets the configuration instead of merely leaving it untouched.
        read.answerDelayFrames = 7;
        std::string error;
        EXPECT_FALSE(Read(c.text, read, error)) << c.error;
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(1, read.answerDelayFrames) << "a refused configuration leaves nothing half set: " << c.error;
        // In the cases that start with a good leaderboard line, this shows that settings accepted
        // before the bad line are dropped as well.
        EXPECT_TRUE(read.gameService.leaderboards.empty()) << c.error;
    }
}

TEST(ServicesConfiguration, AKeyNeverAppearsInAnError)
{
    ServicesConfiguration read;
    std::string error;
    // The value itself breaks the one-word rule, so this is the error most tempted to quote it.
    // The reason may name the setting but not what follows it.
    EXPECT_FALSE(Read("ad-signature SECRET-SIGNATURE and more\n", read, error));
    EXPECT_EQ(std::string::npos, error.find("SECRET")) << error;
}

TEST(StringTable, ValuesTakeTheirEscapesAndBadLinesAreSkippedByLine)
{
    const std::string text =
        "# localized texts\n"
        "greeting=Hello=there\n"
        "twoLines=first\\nsecond \\\\ end\r\n"
        "\n"
        "noEquals\n"
        "=value without key\n"
        "greeting=again\n"
        "bad=\xFF\xFE\n"
        "escape=a\\tb\n"
        "tail=ends\\\n"
        "empty=\n"
        "accent=caf\xC3\xA9";
    std::map<std::string, std::string> texts;
    std::vector<StringTableProblem> problems;
    // Bad lines do not fail the call; they only show up in problems.
    ASSERT_TRUE(ReadStringTable(text.data(), text.size(), texts, problems));
    // The first value of a repeated key stays, an empty value is kept, and a bad escape drops its
    // whole line, so neither escape nor tail appears.
    EXPECT_EQ((std::map<std::string, std::string>{
                  { "greeting", "Hello=there" }, { "twoLines", "first\nsecond \\ end" }, { "empty", "" }, { "accent", "caf\xC3\xA9" } }),
        texts);
    std::vector<std::pair<int, std::string>> reported;
    for (const StringTableProblem& problem : problems)
        reported.push_back({ problem.line, problem.reason });
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  { 5, "the line has no '='" },
                  { 6, "the key is empty" },
                  { 7, "the key 'greeting' is given again" },
                  { 8, "the line is not valid UTF-8" },
                  { 9, "unknown escape '\\t'" },
                  { 10, "a backslash ends the line" } }),
        reported);

    // One byte over the limit refuses the whole table. texts still holds the entries from above,
    // so finding it empty shows that a failed read clears it.
    const std::string large(kStringTableMaxBytes + 1, '#');
    EXPECT_FALSE(ReadStringTable(large.data(), large.size(), texts, problems));
    EXPECT_TRUE(texts.empty());
}
}
