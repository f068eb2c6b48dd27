#pragma once
#include <string>

// The user's sandbox: a home folder (set by PlatformSetHomeFolder, else env
// CORVID_HOME, else ~/.corvid) holding Library, Library/Caches and Documents,
// created on first use as the device always has them.
enum PlatformUserFolder
{
    kPlatformLibraryFolder,
    kPlatformCachesFolder,
    kPlatformDocumentsFolder
};

std::string PlatformGetHomeFolder();
void PlatformSetHomeFolder(const std::string& path);
// Empty when the sandbox cannot be made.
std::string PlatformGetUserFolder(PlatformUserFolder folder);

// The application bundle: set by PlatformSetBundleFolder, else env CORVID_BUNDLE,
// else the folder of the running executable.
std::string PlatformGetBundleFolder();
void PlatformSetBundleFolder(const std::string& path);
