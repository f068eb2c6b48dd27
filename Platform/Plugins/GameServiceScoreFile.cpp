/*
 * Turns the game service's kept scores into user-defaults entries and back. On construction the
 * file's entries are parsed into a list sorted by report order, which then stays as it was read:
 * later stores go to the file alone. Each store is synchronized at once, so nothing waits for
 * shutdown.
 */
#include "GameServiceScoreFile.h"
#include "Platform/UserDefaults.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <charconv>

static const char kSourceFile[] = "Platform/Plugins/GameServiceScoreFile";

namespace
{
std::string ScoreKey(const std::string& leaderboard, const std::string& playerId)
{
    return leaderboard + '\t' + playerId;
}

template<class Number>
bool ParseNumber(const char*& text, const char* end, Number& value)
{
    // from_chars needs no terminating zero and reports overflow as an error; text moves to the
    // first unread character so that the caller can go on from there.
    const auto result = std::from_chars(text, end, value);
    text = result.ptr;
    return result.ec == std::errc();
}

bool ParseScore(const std::string& key, const UserDefaultsValue& value, StoredServiceScore& score)
{
    const size_t tab = key.find('\t');
    // Exactly one tab, with text on both sides, makes a score key; number entries are refused
    // before GetString is called.
    if (tab == std::string::npos || tab == 0 || tab + 1 == key.size() || key.find('\t', tab + 1) != std::string::npos || value.IsNumber())
        return false;
    const std::string& text = value.GetString();
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    // "5400 2" gives value 5400 and order 2. A missing or doubled space, a negative order or
    // anything after the second number refuses the entry.
    if (!ParseNumber(cursor, end, score.value) || cursor == end || *cursor++ != ' ' || !ParseNumber(cursor, end, score.order) || cursor != end)
        return false;
    score.leaderboard = key.substr(0, tab);
    score.playerId = key.substr(tab + 1);
    return true;
}
}

std::vector<StoredServiceScore> ReadStoredServiceScores(const UserDefaultsEntries& entries, int& skipped)
{
    skipped = 0;
    std::vector<StoredServiceScore> scores;
    for (const auto& entry : entries)
    {
        StoredServiceScore score;
        if (ParseScore(entry.first, entry.second, score))
            scores.push_back(std::move(score));
        else
            ++skipped;
    }
    std::stable_sort(scores.begin(), scores.end(), [](const StoredServiceScore& a, const StoredServiceScore& b) { return a.order < b.order; });
    return scores;
}

GameServiceScoreFile::GameServiceScoreFile(const std::string& path)
    : m_Store(std::make_unique<UserDefaults>(path, "game service scores"))
{
    int skipped = 0;
    m_Loaded = ReadStoredServiceScores(m_Store->GetEntries(), skipped);
    if (skipped > 0)
        ReportLogMessageString(FormatString("The game service scores file '%s' has %d entries that are not scores; they are kept as they are and not used.", path.c_str(), skipped),
            0, kSourceFile, __LINE__, kLogModeError, 0);
}

// Defined here because the header only forward-declares UserDefaults, and unique_ptr needs the
// complete type to delete it.
GameServiceScoreFile::~GameServiceScoreFile() = default;

void GameServiceScoreFile::Store(const StoredServiceScore& score)
{
    // The key holds no order, so a player's better score goes under the same key as the previous
    // one.
    m_Store->SetString(ScoreKey(score.leaderboard, score.playerId), std::to_string(score.value) + ' ' + std::to_string(score.order));
    m_Store->Synchronize();
}
