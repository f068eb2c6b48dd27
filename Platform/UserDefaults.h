#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include "Platform/UserDefaultsFile.h"

// The player's user-defaults store: typed values by key, kept in memory and
// written to one file by Synchronize. The file is loaded when the store
// opens; a file that cannot be parsed is reported once and moved aside
// ("<path>.corrupt", or ".corrupt.1" and on when taken), never overwritten.
// Safe to use from several threads.
class UserDefaults
{
public:
    // What the store holds names it in its reports ("preferences" and so on).
    explicit UserDefaults(std::string path, std::string contentsName = "preferences");

    void SetInteger(const std::string& key, int64_t value);   // type code "q"
    void SetFloat(const std::string& key, float value);       // "f"
    void SetDouble(const std::string& key, double value);     // "d"
    void SetBool(const std::string& key, bool value);         // "c", 0 or 1
    void SetString(const std::string& key, std::string value);
    void SetValue(const std::string& key, UserDefaultsValue value);

    std::optional<UserDefaultsValue> GetValue(const std::string& key) const;
    UserDefaultsEntries GetEntries() const;

    // Writes the store to its file when it changed since the last write.
    // Returns false (and reports why) when the file could not be written.
    bool Synchronize();

    const std::string& GetPath() const { return m_Path; }

private:
    void Load();
    void SetAsideCorruptFile(const std::string& reason);

    std::string m_Path;
    std::string m_ContentsName;
    mutable std::mutex m_Mutex;
    UserDefaultsEntries m_Entries;
    bool m_Changed = false;
    // Set when the file on disk could be neither read nor moved aside:
    // writing would destroy it.
    std::string m_SaveBlockedReason;
};

// "<home>/Library/Preferences/CorvidPlayer.prefs" in the player's home folder.
std::string GetDefaultUserDefaultsPath();

// The store the engine uses; opened at the default path on first use.
UserDefaults& GetStandardUserDefaults();
// Reopens the standard store from another file (start-up and tests), without
// writing the current one. No other thread may use the store meanwhile.
void SetStandardUserDefaultsPath(const std::string& path);
