/*
 * Keeps typed values in a map behind a mutex and stores them in one file. The constructor loads
 * the file: a missing one gives an empty store, a corrupt one is moved aside, and one that cannot
 * be read or moved sets m_SaveBlockedReason. The setters only change memory and mark it changed;
 * Synchronize then writes the whole map, or refuses while saving is blocked. The functions at the
 * end hold one shared store, opened on first use unless a path was set before.
 */
#include "Platform/UserDefaults.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include "Platform/AtomicFileWriter.h"
#include "Platform/PlatformFolders.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

static const char kSourceFile[] = "Platform/UserDefaults";

enum ReadStatus { kReadOk, kReadMissing, kReadFailed };

// On kReadFailed errno tells why, and contents may hold the part already read.
static ReadStatus ReadWholeFile(const std::string& path, std::string& contents)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? kReadMissing : kReadFailed;
    contents.clear();
    char buffer[65536];
    for (;;)
    {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // close may change errno, which Load still puts into its report.
            int savedErrno = errno;
            close(fd);
            errno = savedErrno;
            return got == 0 ? kReadOk : kReadFailed;
        }
        contents.append(buffer, size_t(got));
    }
}

UserDefaults::UserDefaults(std::string path, std::string contentsName)
    : m_Path(std::move(path)), m_ContentsName(std::move(contentsName))
{
    Load();
}

void UserDefaults::Load()
{
    std::string contents;
    ReadStatus status = ReadWholeFile(m_Path, contents);
    // No file yet is normal: saving stays allowed, and the first Synchronize after a change
    // creates it.
    if (status == kReadMissing)
        return;
    // The file may hold good values that were not seen, so the empty store must not be saved over
    // it.
    if (status == kReadFailed)
    {
        m_SaveBlockedReason = FormatString("the %s file '%s' could not be read (%s)", m_ContentsName.c_str(), m_Path.c_str(), std::strerror(errno));
        ReportLogMessageString(FormatString("Failed to load %s: %s; %s will not be saved in this run.", m_ContentsName.c_str(), m_SaveBlockedReason.c_str(), m_ContentsName.c_str()),
            0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    std::string error;
    if (!ReadUserDefaultsFile(contents.data(), contents.size(), m_Entries, error))
        SetAsideCorruptFile(error);
}

void UserDefaults::SetAsideCorruptFile(const std::string& reason)
{
    // link() refuses an existing name, so an earlier corrupt copy is never
    // replaced; once linked the bytes are kept whatever happens to m_Path.
    std::string asideName;
    int linkErrno = 0;
    // Tries .corrupt, then .corrupt.1 up to .corrupt.99. Only a taken name is worth another try;
    // another error would most likely come back for the next name too.
    for (int attempt = 0; attempt < 100 && asideName.empty(); ++attempt)
    {
        std::string candidate = m_Path + ".corrupt" + (attempt == 0 ? std::string() : FormatString(".%d", attempt));
        if (link(m_Path.c_str(), candidate.c_str()) == 0)
            asideName = candidate;
        else if ((linkErrno = errno) != EEXIST)
            break;
    }
    if (!asideName.empty())
    {
        unlink(m_Path.c_str());
        ReportLogMessageString(FormatString("The %s file '%s' is corrupt (%s). It was moved to '%s'; %s start empty.",
            m_ContentsName.c_str(), m_Path.c_str(), reason.c_str(), asideName.c_str(), m_ContentsName.c_str()), 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    m_SaveBlockedReason = FormatString("the corrupt %s file '%s' could not be moved aside (%s)", m_ContentsName.c_str(), m_Path.c_str(), std::strerror(linkErrno));
    ReportLogMessageString(FormatString("The %s file '%s' is corrupt (%s) and could not be moved aside (%s); %s start empty and will not be saved in this run.",
        m_ContentsName.c_str(), m_Path.c_str(), reason.c_str(), std::strerror(linkErrno), m_ContentsName.c_str()), 0, kSourceFile, __LINE__, kLogModeError, 0);
}

// The typed setters all end here. An equal value still marks the store changed, and a value of
// another type replaces the old one.
void UserDefaults::SetValue(const std::string& key, UserDefaultsValue value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.insert_or_assign(key, std::move(value));
    m_Changed = true;
}

void UserDefaults::SetInteger(const std::string& key, int64_t value) { SetValue(key, UserDefaultsValue::MakeInteger('q', value)); }
void UserDefaults::SetFloat(const std::string& key, float value) { SetValue(key, UserDefaultsValue::MakeFloat(value)); }
void UserDefaults::SetDouble(const std::string& key, double value) { SetValue(key, UserDefaultsValue::MakeDouble(value)); }
void UserDefaults::SetBool(const std::string& key, bool value) { SetValue(key, UserDefaultsValue::MakeInteger('c', value ? 1 : 0)); }
void UserDefaults::SetString(const std::string& key, std::string value) { SetValue(key, UserDefaultsValue::MakeString(std::move(value))); }

// Returns a copy, so the caller holds nothing inside the map once the lock is released.
std::optional<UserDefaultsValue> UserDefaults::GetValue(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        return std::nullopt;
    return found->second;
}

UserDefaultsEntries UserDefaults::GetEntries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

bool UserDefaults::Synchronize()
{
    // Held during the write too: a value set meanwhile could otherwise be missing from the file
    // while m_Changed is cleared.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Changed)
        return true;
    std::string error;
    // m_Changed stays set, so each later call fails and reports again.
    if (!m_SaveBlockedReason.empty())
        error = m_SaveBlockedReason;
    else
    {
        std::error_code folderError;
        std::filesystem::path folder = std::filesystem::path(m_Path).parent_path();
        // A bare file name has no parent folder to create.
        if (!folder.empty())
            std::filesystem::create_directories(folder, folderError);
        std::string contents = WriteUserDefaultsFile(m_Entries);
        if (WriteFileAtomically(m_Path, contents.data(), contents.size(), error))
        {
            // Cleared only after a successful write, so a failed save is tried again by the next
            // call.
            m_Changed = false;
            return true;
        }
    }
    ReportLogMessageString(FormatString("Failed to save %s: %s.", m_ContentsName.c_str(), error.c_str()), 0, kSourceFile, __LINE__, kLogModeError, 0);
    return false;
}

std::string GetDefaultUserDefaultsPath()
{
    return PlatformGetHomeFolder() + "/Library/Preferences/CorvidPlayer.prefs";
}

// Guards the pointer only; the store has a mutex of its own.
static std::mutex s_StandardMutex;
static std::unique_ptr<UserDefaults> s_Standard;

UserDefaults& GetStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(s_StandardMutex);
    if (!s_Standard)
        s_Standard = std::make_unique<UserDefaults>(GetDefaultUserDefaultsPath());
    // The reference outlives the lock and holds until SetStandardUserDefaultsPath replaces the
    // store.
    return *s_Standard;
}

void SetStandardUserDefaultsPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_StandardMutex);
    s_Standard = std::make_unique<UserDefaults>(path);
}
