#pragma once
#include <string>

// Sets the plug-in stand-ins up for a run of the player: the services configuration (the
// given file, else Data/services.cfg when the bundle has one, else no leaderboards and
// the defaults), the localized texts (Data/strings.txt), the score file and the service
// log under the home's Library. False with a message when the configuration cannot be
// used: the run then stops before its first frame.
bool StartPlayerServices(const std::string& configurationFile, std::string& error);
// Closes the service log.
void StopPlayerServices();

// Where the player keeps the game service's scores and writes the service log.
std::string GetServiceScoreFilePath();
std::string GetServiceLogPath();
