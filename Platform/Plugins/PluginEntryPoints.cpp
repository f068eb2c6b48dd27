#include "PluginEntryPoints.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<GameServiceStandIn>& Current()
{
    static std::unique_ptr<GameServiceStandIn> service = std::make_unique<GameServiceStandIn>(GameServiceSetup());
    return service;
}

std::unique_ptr<DialogStandIn>& CurrentDialogs()
{
    static std::unique_ptr<DialogStandIn> dialogs = std::make_unique<DialogStandIn>(DialogSetup());
    return dialogs;
}

char* MallocCopy(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void AuthenticateLocalPlayer() { Current()->Authenticate(); }
int32_t IsPlayerAuthenticated() { return Current()->IsAuthenticated() ? 1 : 0; }
char* PlayerAlias() { return MallocCopy(Current()->PlayerAlias()); }
char* PlayerIdentifier() { return MallocCopy(Current()->PlayerIdentifier()); }
void ReportScore(int64_t score, const char* leaderboard) { Current()->ReportScore(score, leaderboard); }

// Every time scope answers as all time.
void RetrieveScoresForLeaderboard(const char* leaderboard, int32_t timeScope, int32_t friendsOnly, int32_t first, int32_t last)
{
    Current()->RetrieveScores(leaderboard, friendsOnly != 0, first, last);
}

void RetrieveScoresForPlayerIdAndLeaderboard(const char* playerId, const char* leaderboard)
{
    Current()->RetrieveScoresForPlayer(playerId, leaderboard);
}

void LoadLeaderboardTitles() { Current()->LoadLeaderboardTitles(); }

// There is no service screen of our own to show.
void ShowLeaderboardWithTimeScope(int32_t timeScope) {}
void ShowLeaderboardWithTimeScopeAndLeaderboardId(int32_t timeScope, const char* leaderboard) {}

char* LocalizedText(const char* key, const char* defaultText) { return MallocCopy(CurrentDialogs()->LocalizedText(key, defaultText)); }
int32_t IsMailAvailable() { return CurrentDialogs()->IsMailAvailable() ? 1 : 0; }
int32_t IsSmsAvailable() { return CurrentDialogs()->IsSmsAvailable() ? 1 : 0; }
void ShowMailComposer(const char* recipient, const char* subject, const char* body, int32_t isHTML) { CurrentDialogs()->ShowMailComposer(); }
void ShowSmsComposer(const char* body) { CurrentDialogs()->ShowSmsComposer(); }
}

void SetCurrentDialogs(DialogSetup setup)
{
    CurrentDialogs() = std::make_unique<DialogStandIn>(std::move(setup));
}

const PluginEntryPoint* DialogEntryPoints(size_t& count)
{
    static const PluginEntryPoint entries[] = {
        { "_dialogLocalizedText", (void*)&LocalizedText },
        { "_dialogIsMailAvailable", (void*)&IsMailAvailable },
        { "_dialogIsSmsAvailable", (void*)&IsSmsAvailable },
        { "_dialogShowMailComposer", (void*)&ShowMailComposer },
        { "_dialogShowSmsComposer", (void*)&ShowSmsComposer },
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

void SetCurrentGameService(GameServiceSetup setup)
{
    Current() = std::make_unique<GameServiceStandIn>(std::move(setup));
}

const PluginEntryPoint* GameServiceEntryPoints(size_t& count)
{
    static const PluginEntryPoint entries[] = {
        { "_gameCenterAuthenticateLocalPlayer", (void*)&AuthenticateLocalPlayer },
        { "_gameCenterIsPlayerAuthenticated", (void*)&IsPlayerAuthenticated },
        { "_gameCenterPlayerAlias", (void*)&PlayerAlias },
        { "_gameCenterPlayerIdentifier", (void*)&PlayerIdentifier },
        { "_gameCenterReportScore", (void*)&ReportScore },
        { "_gameCenterRetrieveScoresForLeaderboard", (void*)&RetrieveScoresForLeaderboard },
        { "_gameCenterRetrieveScoresForPlayerIdAndLeaderboard", (void*)&RetrieveScoresForPlayerIdAndLeaderboard },
        { "_gameCenterLoadLeaderboardLeaderboardTitles", (void*)&LoadLeaderboardTitles },
        { "_gameCenterShowLeaderboardWithTimeScope", (void*)&ShowLeaderboardWithTimeScope },
        { "_gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId", (void*)&ShowLeaderboardWithTimeScopeAndLeaderboardId },
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}
