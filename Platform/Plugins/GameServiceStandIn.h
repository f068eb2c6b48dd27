#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ServiceLeaderboard
{
    std::string identifier;
    std::string title;
};

struct ServicePlayer
{
    std::string identifier;
    std::string alias;
};

struct ServiceScore
{
    std::string leaderboard;
    std::string playerId;
    int64_t value;
};

// The requests that can be set to fail, as bits of GameServiceSetup::failingRequests.
enum GameServiceRequest
{
    kAuthenticateRequest = 1 << 0,
    kReportScoreRequest = 1 << 1,
    kRetrieveScoresRequest = 1 << 2,
    kRetrievePlayerScoresRequest = 1 << 3,
    kLoadTitlesRequest = 1 << 4
};

// What the game service knows before the first request: its leaderboards, the local
// player, whether that player may sign in, and the local player's friends.
struct GameServiceSetup
{
    std::vector<ServiceLeaderboard> leaderboards;
    ServicePlayer localPlayer;
    bool signInAllowed = true;
    std::vector<ServicePlayer> friends;
    // Other players' scores, reported before the local player's, in this order.
    std::vector<ServiceScore> scores;
    // Requests answered with their failure event whatever they ask.
    unsigned failingRequests = 0;
    // The local player's reported scores are kept there across runs; empty keeps them
    // in memory only.
    std::string scoreFilePath;
};

// Our game service: leaderboards kept on this machine, answered through PluginAnswers to
// the receiver named kGameServiceReceiver, with score lists as JSON records.
class GameServiceScoreFile;

class GameServiceStandIn
{
public:
    static const char* const kReceiver;

    explicit GameServiceStandIn(GameServiceSetup setup);
    ~GameServiceStandIn();

    void Authenticate();
    bool IsAuthenticated() const { return m_Authenticated; }
    // Empty until signed in.
    std::string PlayerAlias() const;
    std::string PlayerIdentifier() const;

    // Keeps the lowest score per player: the game's scores are times.
    void ReportScore(int64_t score, const char* leaderboard);
    // Ranks first to last (from 1) of the leaderboard, fastest first, ties to the earlier
    // report. Every time scope is all time; friends only includes the local player.
    void RetrieveScores(const char* leaderboard, bool friendsOnly, int first, int last);
    void RetrieveScoresForPlayer(const char* playerId, const char* leaderboard);
    void LoadLeaderboardTitles();

private:
    struct Score
    {
        std::string leaderboard;
        std::string playerId;
        int64_t value;
        uint64_t order;
    };

    // False when the setup makes the request fail; its failure event is then held.
    bool Fails(unsigned request, const char* failure) const;
    // True when the score became the player's kept one.
    bool KeepLowest(const Score& score);
    const ServiceLeaderboard* FindLeaderboard(const char* identifier) const;
    const ServicePlayer* FindPlayer(const std::string& identifier) const;
    bool IsFriendOrSelf(const std::string& playerId) const;
    std::vector<const Score*> Ranked(const std::string& leaderboard, bool friendsOnly) const;
    void AppendRecord(std::string& out, const Score& score, int rank, int maxRange) const;

    GameServiceSetup m_Setup;
    bool m_Authenticated = false;
    std::vector<Score> m_Scores;
    uint64_t m_NextOrder = 0;
    std::unique_ptr<GameServiceScoreFile> m_ScoreFile;
};
