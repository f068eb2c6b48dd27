/*
 * Connects the scripts' native calls to the services of this process. The current game service,
 * dialogs and credentials live in function-local statics that the SetCurrent functions replace;
 * the entry points look them up again on each call, so a replacement takes effect at once.
 * Requests are logged and then passed on, while analytics, ads and the leaderboard screens end at
 * the log. The tables at the end pair the names with the functions.
 */
#include "PluginEntryPoints.h"
#include "ServiceLog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Created on first use from an empty setup, so entry points work before SetCurrentGameService:
// there are no leaderboards, and requests that name one are answered with a failure.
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

// Until SetCurrentCredentials has run, the keys handed to the scripts come from a default
// ServiceCredentials.
ServiceCredentials& CurrentCredentials()
{
    static ServiceCredentials credentials;
    return credentials;
}

// Building a std::string from a null pointer is undefined, so texts from the scripts pass through
// here before they are logged or compared.
std::string TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

const char* OnOff(int32_t value)
{
    return value != 0 ? "on" : "off";
}

// The extra byte copies the terminating zero. Ownership passes to the caller, which must release
// the copy with free, not delete.
char* MallocCopy(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Requests and actions go to the service log; queries do not.
void AuthenticateLocalPlayer()
{
    ServiceLog::Write("authenticate");
    Current()->Authenticate();
}

// Flags go out as int32_t because the scripts' side reads 4 bytes, where a C++ bool usually has
// one.
int32_t IsPlayerAuthenticated() { return Current()->IsAuthenticated() ? 1 : 0; }
char* PlayerAlias() { return MallocCopy(Current()->PlayerAlias()); }
char* PlayerIdentifier() { return MallocCopy(Current()->PlayerIdentifier()); }

void ReportScore(int64_t score, const char* leaderboard)
{
    ServiceLog::Write("report-score", { std::to_string(score), TextOrEmpty(leaderboard) });
    // The service gets the pointer as it came: a null leaderboard is logged as an empty text but
    // answered as "no such leaderboard".
    Current()->ReportScore(score, leaderboard);
}

// Every time scope answers as all time.
void RetrieveScoresForLeaderboard(const char* leaderboard, int32_t timeScope, int32_t friendsOnly, int32_t first, int32_t last)
{
    // The time scope is only logged, and the service never sees it.
    ServiceLog::Write("retrieve-scores", { TextOrEmpty(leaderboard), std::to_string(timeScope), friendsOnly != 0 ? "friends" : "everyone", std::to_string(first), std::to_string(last) });
    Current()->RetrieveScores(leaderboard, friendsOnly != 0, first, last);
}

void RetrieveScoresForPlayerIdAndLeaderboard(const char* playerId, const char* leaderboard)
{
    ServiceLog::Write("retrieve-player-scores", { TextOrEmpty(playerId), TextOrEmpty(leaderboard) });
    Current()->RetrieveScoresForPlayer(playerId, leaderboard);
}

void LoadLeaderboardTitles()
{
    ServiceLog::Write("load-titles");
    Current()->LoadLeaderboardTitles();
}

// There is no service screen of our own to show.
void ShowLeaderboardWithTimeScope(int32_t timeScope)
{
    // Only logged: no answer is held, so a script must not wait for an event after this call.
    ServiceLog::Write("show-leaderboards", { std::to_string(timeScope) });
}

void ShowLeaderboardWithTimeScopeAndLeaderboardId(int32_t timeScope, const char* leaderboard)
{
    ServiceLog::Write("show-leaderboard", { std::to_string(timeScope), TextOrEmpty(leaderboard) });
}

char* LocalizedText(const char* key, const char* defaultText) { return MallocCopy(CurrentDialogs()->LocalizedText(key, defaultText)); }
int32_t IsMailAvailable() { return CurrentDialogs()->IsMailAvailable() ? 1 : 0; }
int32_t IsSmsAvailable() { return CurrentDialogs()->IsSmsAvailable() ? 1 : 0; }

void ShowMailComposer(const char* recipient, const char* subject, const char* body, int32_t isHTML)
{
    // Logged before the dialogs act. The texts go only to the log; ShowMailComposer itself takes
    // none of them.
    ServiceLog::Write("mail-composer", { TextOrEmpty(recipient), TextOrEmpty(subject), TextOrEmpty(body), isHTML != 0 ? "html" : "text" });
    CurrentDialogs()->ShowMailComposer();
}

void ShowSmsComposer(const char* body)
{
    ServiceLog::Write("sms-composer", { TextOrEmpty(body) });
    CurrentDialogs()->ShowSmsComposer();
}

// Hands out the analytics and ad keys by name, so that no script holds them as literals.
char* ServiceSetting(const char* name)
{
    const ServiceCredentials& credentials = CurrentCredentials();
    // A null name becomes an empty text, matches no setting and ends in the last return.
    const std::string asked = TextOrEmpty(name);
    if (asked == "analytics-key")
        return MallocCopy(credentials.analyticsKey);
    if (asked == "ad-app-id")
        return MallocCopy(credentials.adAppId);
    if (asked == "ad-signature")
        return MallocCopy(credentials.adSignature);
    // An unknown name gets an allocated empty text, not null, so the marshaller can free the
    // result like any other.
    return MallocCopy("");
}

// Analytics and ads are only recorded; their keys never reach the log.
void AnalyticsStartSession(const char* key)
{
    // Written without the key, as ads-start is without its identifier and signature; an argument
    // added here would end up in the log file.
    ServiceLog::Write("analytics-start-session");
}

void AnalyticsSetReportOnClose(int32_t enabled)
{
    ServiceLog::Write("analytics-report-on-close", { OnOff(enabled) });
}

void AnalyticsSetReportOnPause(int32_t enabled)
{
    ServiceLog::Write("analytics-report-on-pause", { OnOff(enabled) });
}

void AnalyticsLogEvent(const char* name, const char* parameters, int32_t timed)
{
    // The event's name and parameters are recorded as given, with null as an empty text.
    ServiceLog::Write("analytics-event", { TextOrEmpty(name), TextOrEmpty(parameters), timed != 0 ? "timed" : "untimed" });
}

void AdsStart(const char* appId, const char* signature)
{
    ServiceLog::Write("ads-start");
}

void AdsCacheInterstitial(const char* location)
{
    ServiceLog::Write("ads-cache-interstitial", { TextOrEmpty(location) });
}

void AdsShowInterstitial(const char* location)
{
    ServiceLog::Write("ads-show-interstitial", { TextOrEmpty(location) });
}
}

// The new object is built before the old one is destroyed; callers must not keep a reference to
// the old one.
void SetCurrentDialogs(DialogSetup setup)
{
    CurrentDialogs() = std::make_unique<DialogStandIn>(std::move(setup));
}

const PluginEntryPoint* DialogEntryPoints(size_t& count)
{
    // The casts drop the functions' types, so the compiler cannot check them against the scripts'
    // declarations: a changed parameter or return type must be changed on both sides. The table is
    // static, so the returned pointer stays valid for the whole run.
    static const PluginEntryPoint entries[] = {
        { "_dialogLocalizedText", (void*)&LocalizedText },
        { "_dialogIsMailAvailable", (void*)&IsMailAvailable },
        { "_dialogIsSmsAvailable", (void*)&IsSmsAvailable },
        { "_dialogShowMailComposer", (void*)&ShowMailComposer },
        { "_dialogShowSmsComposer", (void*)&ShowSmsComposer },
        { "_dialogServiceSetting", (void*)&ServiceSetting },
    };
    // Counted from the array, so a new row needs no other change here.
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

void SetCurrentCredentials(ServiceCredentials credentials)
{
    CurrentCredentials() = std::move(credentials);
}

const PluginEntryPoint* AnalyticsEntryPoints(size_t& count)
{
    static const PluginEntryPoint entries[] = {
        { "_analyticsStartSession", (void*)&AnalyticsStartSession },
        { "_analyticsSetReportOnClose", (void*)&AnalyticsSetReportOnClose },
        { "_analyticsSetReportOnPause", (void*)&AnalyticsSetReportOnPause },
        { "_analyticsLogEvent", (void*)&AnalyticsLogEvent },
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

const PluginEntryPoint* AdEntryPoints(size_t& count)
{
    static const PluginEntryPoint entries[] = {
        { "_adsStart", (void*)&AdsStart },
        { "_adsCacheInterstitial", (void*)&AdsCacheInterstitial },
        { "_adsShowInterstitial", (void*)&AdsShowInterstitial },
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

void SetCurrentGameService(GameServiceSetup setup)
{
    // The new service has read its score file before the old one is destroyed. It starts signed
    // out, and answers already held in PluginAnswers are still sent.
    Current() = std::make_unique<GameServiceStandIn>(std::move(setup));
}

const PluginEntryPoint* GameServiceEntryPoints(size_t& count)
{
    // As in the other tables, each name is the exact text a script's import is looked up by, so
    // renaming a C++ function is harmless while changing a string breaks the link.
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
