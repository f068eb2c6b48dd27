// The plug-in stand-ins' readers of outside files: byte 0 picks the services
// configuration, the localized texts or the score file; the rest is the file. Each
// accepts or refuses any bytes without faults, within its caps.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "Platform/Plugins/GameServiceScoreFile.h"
#include "Platform/Plugins/ServicesConfiguration.h"
#include "Platform/Plugins/StringTable.h"
#include "Platform/PlatformString.h"

namespace
{
// Passes the bytes after the first to one of three readers and checks only results that were
// accepted; a refusal is a valid end. Each helper keeps its results in locals and aborts when they
// break a rule. The text travels as pointer and length, since the input has no closing zero byte.
void ReadConfiguration(const char* text, size_t size)
{
    ServicesConfiguration configuration;
    ServicesConfigurationError error;
    if (!ReadServicesConfiguration(text, size, configuration, error))
        return;
    const GameServiceSetup& service = configuration.gameService;
    // A list exactly at its cap is still valid.
    if (service.leaderboards.size() > kServicesMaxLeaderboards || service.friends.size() > kServicesMaxFriends || service.scores.size() > kServicesMaxScores)
        abort();
    if (configuration.answerDelayFrames < 1 || configuration.answerDelayFrames > kServicesMaxAnswerDelayFrames)
        abort();
}

void ReadTexts(const char* text, size_t size)
{
    std::map<std::string, std::string> texts;
    std::vector<StringTableProblem> problems;
    if (!ReadStringTable(text, size, texts, problems))
        return;
    for (const auto& entry : texts)
    {
        // Only the keys are checked; the values may hold anything the reader let through.
        if (entry.first.empty() || entry.first.find('=') != std::string::npos || !IsValidUTF8(entry.first.data(), entry.first.size()))
            abort();
    }
}

void ReadScores(const char* text, size_t size)
{
    UserDefaultsEntries entries;
    std::string error;
    if (!ReadUserDefaultsFile(text, size, entries, error))
        return;
    int skipped = 0;
    const std::vector<StoredServiceScore> scores = ReadStoredServiceScores(entries, skipped);
    // Each entry must be either returned or counted as skipped: 10 entries with 3 skipped must
    // give 7 scores.
    if (scores.size() + size_t(skipped) != entries.size())
        abort();
    for (size_t i = 1; i < scores.size(); ++i)
    {
        // Equal neighbours pass, and lists of fewer than two scores never get here.
        if (scores[i - 1].order > scores[i].order)
            abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    // For example, 4 % 3 = 1 picks the localized texts.
    switch (data[0] % 3)
    {
    case 0: ReadConfiguration(text, size - 1); break;
    case 1: ReadTexts(text, size - 1); break;
    default: ReadScores(text, size - 1); break;
    }
    return 0;
}
