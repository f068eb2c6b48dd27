/*
 * Plays the part of an online game service from a local setup. Each request is first checked
 * against the configured failures, then worked out at once from the setup and the kept scores, and
 * its result is held in PluginAnswers as a named event with a text. The kept scores are one best
 * entry per leaderboard and player, seeded from the setup and then from the score file. Rankings
 * are rebuilt from them for each retrieval, and only a report that improves a score is written
 * back to the file.
 */
#include "GameServiceStandIn.h"
#include "GameServiceScoreFile.h"
#include "JsonText.h"
#include "PluginAnswers.h"

#include <algorithm>

const char* const GameServiceStandIn::kReceiver = "GameServiceReceiver";

GameServiceStandIn::GameServiceStandIn(GameServiceSetup setup)
    : m_Setup(std::move(setup))
{
    // Each configured score uses up an order number, even one that KeepLowest drops, so afterwards
    // m_NextOrder equals the number of configured scores. ReportScore counts on that when it
    // converts orders for the file.
    for (const ServiceScore& score : m_Setup.scores)
        KeepLowest({ score.leaderboard, score.playerId, score.value, m_NextOrder++ });
    if (m_Setup.scoreFilePath.empty())
        return;
    // The kept scores follow the configured ones, in the order they were reported.
    const uint64_t seeded = m_NextOrder;
    m_ScoreFile = std::make_unique<GameServiceScoreFile>(m_Setup.scoreFilePath);
    for (const StoredServiceScore& stored : m_ScoreFile->Loaded())
    {
        // Orders in the file count from 0 without the configured scores. With 3 configured scores,
        // a stored order 4 becomes 7 here and the next report gets 8.
        KeepLowest({ stored.leaderboard, stored.playerId, stored.value, seeded + stored.order });
        m_NextOrder = std::max(m_NextOrder, seeded + stored.order + 1);
    }
}

GameServiceStandIn::~GameServiceStandIn() = default;

// Returns true when the setup makes this request fail. The failure event is then already held, so
// the caller must return without holding another answer.
bool GameServiceStandIn::Fails(unsigned request, const char* failure) const
{
    if ((m_Setup.failingRequests & request) == 0)
        return false;
    PluginAnswers::Hold(kReceiver, failure, "the request failed by the services configuration");
    return true;
}

// Keeps one entry per leaderboard and player. An equal score returns false and leaves the old
// entry with its earlier order, so repeating a time never costs a place in a tie: with 5400 kept,
// 5400 changes nothing, while 5300 replaces both value and order.
bool GameServiceStandIn::KeepLowest(const Score& score)
{
    auto kept = std::find_if(m_Scores.begin(), m_Scores.end(), [&](const Score& s) { return s.leaderboard == score.leaderboard && s.playerId == score.playerId; });
    if (kept == m_Scores.end())
        m_Scores.push_back(score);
    else if (score.value < kept->value)
        *kept = score;
    else
        return false;
    return true;
}

void GameServiceStandIn::Authenticate()
{
    if (Fails(kAuthenticateRequest, "PlayerFailedToAuthenticate"))
    {
        // A configured failure also signs out a player who was signed in before, which empties the
        // alias and identifier and makes later reports fail.
        m_Authenticated = false;
        return;
    }
    m_Authenticated = m_Setup.signInAllowed;
    if (m_Authenticated)
        PluginAnswers::Hold(kReceiver, "PlayerAuthenticated", "");
    else
        PluginAnswers::Hold(kReceiver, "PlayerFailedToAuthenticate", "the player refused to sign in");
}

std::string GameServiceStandIn::PlayerAlias() const
{
    return m_Authenticated ? m_Setup.localPlayer.alias : std::string();
}

std::string GameServiceStandIn::PlayerIdentifier() const
{
    return m_Authenticated ? m_Setup.localPlayer.identifier : std::string();
}

void GameServiceStandIn::ReportScore(int64_t score, const char* leaderboard)
{
    if (Fails(kReportScoreRequest, "ReportScoreFailed"))
        return;
    const ServiceLeaderboard* board = FindLeaderboard(leaderboard);
    // An unknown leaderboard is named as the reason before a missing sign-in. Only reporting needs
    // the sign-in; the retrievals answer without it.
    if (board == nullptr || !m_Authenticated)
    {
        PluginAnswers::Hold(kReceiver, "ReportScoreFailed", board == nullptr ? "no such leaderboard" : "the player is not signed in");
        return;
    }
    // The order is only proposed here; the counter moves on once the score is kept, so reports
    // that don't improve leave no gaps.
    const Score reported = { board->identifier, m_Setup.localPlayer.identifier, score, m_NextOrder };
    if (KeepLowest(reported))
    {
        ++m_NextOrder;
        // The configured scores are subtracted so that the file stays valid when their number
        // changes. With 3 configured scores, the first report has order 3 and is stored as 0; a
        // run with 5 configured scores reads it back as 5.
        if (m_ScoreFile != nullptr)
            m_ScoreFile->Store({ reported.leaderboard, reported.playerId, reported.value, reported.order - m_Setup.scores.size() });
    }
    // A report that was no improvement is still answered as a success.
    PluginAnswers::Hold(kReceiver, "ScoreReported", board->identifier);
}

void GameServiceStandIn::RetrieveScores(const char* leaderboard, bool friendsOnly, int first, int last)
{
    if (Fails(kRetrieveScoresRequest, "RetrieveScoresFailed"))
        return;
    const ServiceLeaderboard* board = FindLeaderboard(leaderboard);
    if (board == nullptr)
    {
        PluginAnswers::Hold(kReceiver, "RetrieveScoresFailed", "no such leaderboard");
        return;
    }
    std::vector<const Score*> ranked = Ranked(board->identifier, friendsOnly);
    const int maxRange = static_cast<int>(ranked.size());
    std::string out = "[";
    // The asked range is clamped to the ranks that exist: 0 to 10 on a board of 4 gives ranks 1 to
    // 4. A range outside the board gives an empty list, not a failure.
    for (int rank = std::max(first, 1); rank <= std::min(last, maxRange); ++rank)
    {
        // More than the opening bracket means that a record is already there and a comma is due.
        if (out.size() > 1)
            out += ',';
        AppendRecord(out, *ranked[rank - 1], rank, maxRange);
    }
    out += ']';
    PluginAnswers::Hold(kReceiver, "ScoresLoaded", out);
}

void GameServiceStandIn::RetrieveScoresForPlayer(const char* playerId, const char* leaderboard)
{
    if (Fails(kRetrievePlayerScoresRequest, "RetrievePlayerScoresFailed"))
        return;
    const ServiceLeaderboard* board = FindLeaderboard(leaderboard);
    if (board == nullptr || playerId == nullptr)
    {
        PluginAnswers::Hold(kReceiver, "RetrievePlayerScoresFailed", board == nullptr ? "no such leaderboard" : "no player named");
        return;
    }
    // Ranked among everyone, so the record carries the player's place on the whole board and
    // maxRange is the board's size, not the number of records returned.
    std::vector<const Score*> ranked = Ranked(board->identifier, false);
    const int maxRange = static_cast<int>(ranked.size());
    std::string out = "[";
    for (int i = 0; i < maxRange; ++i)
    {
        // KeepLowest leaves at most one entry per player and leaderboard, so no comma is needed. A
        // player without a score gets "[]".
        if (ranked[i]->playerId == playerId)
            AppendRecord(out, *ranked[i], i + 1, maxRange);
    }
    out += ']';
    PluginAnswers::Hold(kReceiver, "PlayerScoresLoaded", out);
}

void GameServiceStandIn::LoadLeaderboardTitles()
{
    if (Fails(kLoadTitlesRequest, "LoadLeaderboardTitlesFailed"))
        return;
    std::string out = "[";
    for (const ServiceLeaderboard& board : m_Setup.leaderboards)
    {
        if (out.size() > 1)
            out += ',';
        out += "{\"identifier\":";
        AppendJsonString(out, board.identifier);
        out += ",\"title\":";
        AppendJsonString(out, board.title);
        out += '}';
    }
    out += ']';
    PluginAnswers::Hold(kReceiver, "LeaderboardTitlesLoaded", out);
}

// Matches the identifier exactly and takes null as unknown, so callers can pass the scripts'
// pointer unchecked. The result points into m_Setup and lives as long as this object.
const ServiceLeaderboard* GameServiceStandIn::FindLeaderboard(const char* identifier) const
{
    if (identifier == nullptr)
        return nullptr;
    for (const ServiceLeaderboard& board : m_Setup.leaderboards)
    {
        if (board.identifier == identifier)
            return &board;
    }
    return nullptr;
}

const ServicePlayer* GameServiceStandIn::FindPlayer(const std::string& identifier) const
{
    // The local player is looked up first, so that even if the friends list repeats the
    // identifier, AppendRecord can recognize the local player by address.
    if (identifier == m_Setup.localPlayer.identifier)
        return &m_Setup.localPlayer;
    for (const ServicePlayer& player : m_Setup.friends)
    {
        if (player.identifier == identifier)
            return &player;
    }
    return nullptr;
}

bool GameServiceStandIn::IsFriendOrSelf(const std::string& playerId) const
{
    return FindPlayer(playerId) != nullptr;
}

// The pointers lead into m_Scores, so they must be used up before the next KeepLowest, which may
// move or overwrite the entries.
std::vector<const GameServiceStandIn::Score*> GameServiceStandIn::Ranked(const std::string& leaderboard, bool friendsOnly) const
{
    std::vector<const Score*> ranked;
    for (const Score& score : m_Scores)
    {
        if (score.leaderboard == leaderboard && (!friendsOnly || IsFriendOrSelf(score.playerId)))
            ranked.push_back(&score);
    }
    // Values 5400 (order 1), 5300 (order 4) and 5400 (order 0) rank as 5300, then 5400 of order 0,
    // then 5400 of order 1.
    std::sort(ranked.begin(), ranked.end(), [](const Score* a, const Score* b) { return a->value != b->value ? a->value < b->value : a->order < b->order; });
    return ranked;
}

void GameServiceStandIn::AppendRecord(std::string& out, const Score& score, int rank, int maxRange) const
{
    const ServicePlayer* player = FindPlayer(score.playerId);
    const std::string value = std::to_string(score.value);
    out += "{\"category\":";
    AppendJsonString(out, score.leaderboard);
    out += ",\"formattedValue\":";
    AppendJsonString(out, value);
    out += ",\"playerId\":";
    AppendJsonString(out, score.playerId);
    out += ",\"alias\":";
    // A player who is neither local nor a friend has no known alias and is shown by identifier.
    AppendJsonString(out, player != nullptr ? player->alias : score.playerId);
    out += ",\"value\":" + value;
    out += ",\"date\":\"\",\"rank\":" + std::to_string(rank);
    // FindPlayer returns the address of m_Setup.localPlayer for the local player, so comparing
    // addresses is enough to keep that player from counting as a friend.
    out += std::string(",\"isFriend\":") + (player != nullptr && player != &m_Setup.localPlayer ? "true" : "false");
    out += ",\"maxRange\":" + std::to_string(maxRange) + '}';
}
