#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Platform/UserDefaultsFile.h"

class UserDefaults;

// A kept score and its place in the report order (earlier reports win ties).
struct StoredServiceScore
{
    std::string leaderboard;
    std::string playerId;
    int64_t value;
    uint64_t order;
};

// The scores, as entries of the user-defaults store: the key is the leaderboard and the
// player joined by a tab, the value the text "VALUE ORDER". Entries of another form are
// skipped and counted in skipped. In report order.
std::vector<StoredServiceScore> ReadStoredServiceScores(const UserDefaultsEntries& entries, int& skipped);

// The game service's scores kept across runs in one user-defaults file, written
// atomically on every change. A corrupt file is reported, set aside and never
// overwritten; entries that cannot be read are reported once and kept as they are.
class GameServiceScoreFile
{
public:
    explicit GameServiceScoreFile(const std::string& path);
    ~GameServiceScoreFile();

    const std::vector<StoredServiceScore>& Loaded() const { return m_Loaded; }
    void Store(const StoredServiceScore& score);

private:
    std::unique_ptr<UserDefaults> m_Store;
    std::vector<StoredServiceScore> m_Loaded;
};
