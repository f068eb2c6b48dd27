/*
 * Prepares the plug-in services for one run of the player. The configuration is read first and is
 * the only step that can stop the start; localized texts and the log merely report their problems.
 * The parts of the configuration are then moved into the current game service, dialogs and
 * credentials, which the entry points use from there on. Input files are read whole through one
 * size-limited reader whose result tells a missing file from an unusable one.
 */
#include "PlayerServices.h"
#include "PluginAnswers.h"
#include "PluginEntryPoints.h"
#include "ServiceLog.h"
#include "ServicesConfiguration.h"
#include "StringTable.h"
#include "Platform/PlatformFolders.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kSourceFile[] = "Platform/Plugins/PlayerServices";

namespace
{
// Missing is kept apart from unreadable because an absent default file is normal, while one that
// exists but cannot be read is reported.
enum ReadResult { kFileRead, kFileMissing, kFileTooLarge, kFileUnreadable };

// Checks the size before reading anything, so a huge file costs no memory.
ReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents, std::string& reason)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        reason = std::strerror(errno);
        return errno == ENOENT ? kFileMissing : kFileUnreadable;
    }
    struct stat info;
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        reason = "not a regular file";
        return kFileUnreadable;
    }
    // A file of exactly maxBytes is still accepted.
    if (size_t(info.st_size) > maxBytes)
    {
        close(fd);
        return kFileTooLarge;
    }
    contents.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < contents.size())
    {
        // A read may return fewer bytes than asked, so the loop goes on from done; one interrupted
        // by a signal is tried again.
        const ssize_t got = read(fd, &contents[done], contents.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    // If the file shrank after its size was taken, the loop ends early and the zero bytes left by
    // resize are cut off.
    contents.resize(done);
    return kFileRead;
}

std::string DataFile(const char* name)
{
    return PlatformGetBundleFolder() + "/Data/" + name;
}

// An empty given path means the bundle's own file, which may be absent: the configuration then
// keeps its defaults and the result is true. A file that was named by the caller must exist. On
// false, error holds the complete message.
bool ReadConfiguration(const std::string& given, ServicesConfiguration& configuration, std::string& error)
{
    const std::string path = given.empty() ? DataFile("services.cfg") : given;
    std::string contents;
    std::string reason;
    switch (ReadSmallFile(path, kServicesConfigurationMaxBytes, contents, reason))
    {
    case kFileMissing:
        if (given.empty())
            return true;
        error = "the services configuration '" + path + "' does not exist";
        return false;
    case kFileTooLarge:
        error = "the services configuration '" + path + "' is larger than " + std::to_string(kServicesConfigurationMaxBytes) + " bytes";
        return false;
    case kFileUnreadable:
        error = "the services configuration '" + path + "' cannot be read (" + reason + ")";
        return false;
    case kFileRead:
        break;
    }
    ServicesConfigurationError bad;
    if (!ReadServicesConfiguration(contents.data(), contents.size(), configuration, bad))
    {
        // Reads as path:line: reason, so the bad line can be found directly.
        error = "services configuration " + path + ":" + std::to_string(bad.line) + ": " + bad.reason;
        return false;
    }
    return true;
}

// Bad lines are reported and skipped: a missing text falls back to the script's default.
void ReadLocalizedTexts(DialogSetup& dialogs)
{
    const std::string path = DataFile("strings.txt");
    std::string contents;
    std::string reason;
    const ReadResult read = ReadSmallFile(path, kStringTableMaxBytes, contents, reason);
    if (read == kFileMissing)
        return;
    std::vector<StringTableProblem> problems;
    // The table is parsed only after a successful read, because the or stops at the first true
    // condition.
    if (read != kFileRead || !ReadStringTable(contents.data(), contents.size(), dialogs.texts, problems))
    {
        const std::string why = read == kFileUnreadable ? "cannot be read (" + reason + ")" : "is larger than " + std::to_string(kStringTableMaxBytes) + " bytes";
        ReportLogMessageString(FormatString("The localized texts '%s' %s; every text keeps its default.", path.c_str(), why.c_str()), 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    for (const StringTableProblem& problem : problems)
        ReportLogMessageString(FormatString("%s:%d: %s; the line is skipped.", path.c_str(), problem.line, problem.reason.c_str()), 0, kSourceFile, __LINE__, kLogModeWarning, 0);
}
}

std::string GetServiceScoreFilePath()
{
    return PlatformGetUserFolder(kPlatformLibraryFolder) + "/GameService/Scores.prefs";
}

std::string GetServiceLogPath()
{
    return PlatformGetUserFolder(kPlatformLibraryFolder) + "/Logs/services.log";
}

// When this returns false, nothing has been installed: the current services, the answer delay and
// the log are as they were.
bool StartPlayerServices(const std::string& configurationFile, std::string& error)
{
    ServicesConfiguration configuration;
    if (!ReadConfiguration(configurationFile, configuration, error))
        return false;
    ReadLocalizedTexts(configuration.dialogs);
    std::string logError;
    // A log that cannot be opened costs only the record of the calls, so the run goes on with a
    // warning.
    if (!ServiceLog::Open(GetServiceLogPath(), logError))
        ReportLogMessageString(FormatString("The services run without a log: %s.", logError.c_str()), 0, kSourceFile, __LINE__, kLogModeWarning, 0);
    // Must be set before SetCurrentGameService, whose new service opens the score file in its
    // constructor; with an empty path, scores would stay in memory only.
    configuration.gameService.scoreFilePath = GetServiceScoreFilePath();
    PluginAnswers::SetDelayFrames(configuration.answerDelayFrames);
    // Each call takes a different member of the configuration, so moving one leaves the others
    // usable.
    SetCurrentGameService(std::move(configuration.gameService));
    SetCurrentDialogs(std::move(configuration.dialogs));
    SetCurrentCredentials(std::move(configuration.credentials));
    return true;
}

// Scores need no step here, since each one is synchronized as it is stored. The current services
// stay installed.
void StopPlayerServices()
{
    ServiceLog::Close();
}
