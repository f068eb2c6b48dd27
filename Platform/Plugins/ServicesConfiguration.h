#pragma once
#include <cstddef>
#include <string>
#include "DialogStandIn.h"
#include "GameServiceStandIn.h"

// The keys the analytics service and the ad network are started with. They are handed
// to the scripts on request and never logged.
struct ServiceCredentials
{
    std::string analyticsKey;
    std::string adAppId;
    std::string adSignature;
};

// How the plug-in stand-ins answer in this run.
struct ServicesConfiguration
{
    GameServiceSetup gameService;
    DialogSetup dialogs;
    ServiceCredentials credentials;
    int answerDelayFrames = 1;
};

enum
{
    kServicesConfigurationMaxBytes = 1 << 20,
    kServicesMaxLineBytes = 4096,
    kServicesMaxWordBytes = 256,
    kServicesMaxLeaderboards = 1000,
    kServicesMaxFriends = 1000,
    kServicesMaxScores = 100000,
    kServicesMaxAnswerDelayFrames = 600
};

// The services configuration, a UTF-8 text of one setting a line ('#' starts a comment
// line). ID, PLAYER and KEY are single words; TITLE and ALIAS are the rest of the line.
//   leaderboard ID TITLE
//   player ID ALIAS                     the local player
//   friend ID ALIAS
//   score LEADERBOARD PLAYER VALUE      another player's score, before the local ones
//   sign-in allowed|refused
//   mail available|unavailable          and the same for sms
//   mail-result Cancelled|Saved|Sent|Failed   and the same for sms-result
//   fail authenticate|report-score|retrieve-scores|retrieve-player-scores|load-titles
//   answer-delay FRAMES
//   analytics-key KEY, ad-app-id KEY, ad-signature KEY
// The first bad line (0 for the whole text) and what is wrong with it.
struct ServicesConfigurationError
{
    int line = 0;
    std::string reason;
};

// False with the first bad line in error; the configuration is then unset.
bool ReadServicesConfiguration(const char* data, size_t size, ServicesConfiguration& configuration, ServicesConfigurationError& error);
