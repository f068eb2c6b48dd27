/*
 * Resolves where the application keeps its user data and where its bundle lies. A path set by the
 * program wins over the environment, which wins over a built-in default; the user folders are
 * created whenever one is asked for.
 */
#include "Platform/PlatformFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::mutex s_FoldersMutex;
    std::string s_HomeFolder;
    std::string s_BundleFolder;

    bool MakeFolder(const std::string& path)
    {
        if (mkdir(path.c_str(), 0755) == 0)
            return true;
        struct stat info;
        // An existing path counts only if it is a folder. errno is tested first because stat may
        // overwrite it.
        return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    std::string EnvironmentOr(const char* name, const std::string& fallback)
    {
        const char* value = getenv(name);
        // A variable that is set but empty counts as unset.
        return value != nullptr && *value != '\0' ? std::string(value) : fallback;
    }

    std::string ExecutableFolder()
    {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0)
            return std::string();
        // readlink does not terminate the text, so the length bounds it.
        std::string executable(path, size_t(length));
        size_t slash = executable.rfind('/');
        // "/opt/game/run" gives "/opt/game"; "/run" gives "/" rather than an empty path.
        return slash == std::string::npos || slash == 0 ? std::string("/") : executable.substr(0, slash);
    }
}

std::string PlatformGetHomeFolder()
{
    std::lock_guard<std::mutex> lock(s_FoldersMutex);
    if (!s_HomeFolder.empty())
        return s_HomeFolder;
    // Not stored, so it follows the environment on each call. HOME=/root gives /root/.corvid,
    // while CORVID_HOME is taken as it is.
    return EnvironmentOr("CORVID_HOME", EnvironmentOr("HOME", "/tmp") + "/.corvid");
}

void PlatformSetHomeFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_FoldersMutex);
    s_HomeFolder = path;
}

std::string PlatformGetUserFolder(PlatformUserFolder folder)
{
    std::string home = PlatformGetHomeFolder();
    std::string library = home + "/Library";
    std::string caches = library + "/Caches";
    std::string documents = home + "/Documents";
    // Parents come first, as mkdir makes a single level.
    if (!MakeFolder(home) || !MakeFolder(library) || !MakeFolder(caches) || !MakeFolder(documents))
        return std::string();
    switch (folder)
    {
        case kPlatformLibraryFolder: return library;
        case kPlatformCachesFolder: return caches;
        case kPlatformDocumentsFolder: return documents;
    }
    return std::string();
}

std::string PlatformGetBundleFolder()
{
    std::lock_guard<std::mutex> lock(s_FoldersMutex);
    // Found once and kept; setting an empty path makes the next call look again.
    if (s_BundleFolder.empty())
        s_BundleFolder = EnvironmentOr("CORVID_BUNDLE", ExecutableFolder());
    return s_BundleFolder;
}

void PlatformSetBundleFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_FoldersMutex);
    s_BundleFolder = path;
}
