#pragma once
#include <string>
#include <vector>

// Start and shutdown of the embedded managed runtime. The runtime can be started
// once per process; it cannot be started again after StopManagedRuntime.
// The class library is not copied into a data folder: the runtime finds it where the
// system keeps it, searched after the data folder's Managed/.
extern const char* const kSystemClassLibraryFolder;
extern const char* const kSystemConfigFolder;

bool StartManagedRuntime(const std::vector<std::string>& searchFolders, const std::string& configFolder);
void StopManagedRuntime();
bool IsManagedRuntimeRunning();

// A platform module is one found in one of the folders given at start.
bool IsPlatformModulePath(const std::string& path);
