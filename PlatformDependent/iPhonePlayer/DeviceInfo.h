#pragma once
#include <string>

// Device and system queries of the phone player layer.

// Computed once from the machine name; 0 for machines not in the table.
int GetDeviceGeneration();
int DeviceGenerationForMachineName(const std::string& machineName);

int QueryProcessorCount();
// Cached once it succeeded; 0 when the figures cannot be read (a later call tries again).
int QueryPhysicalMemoryMB();

// The engine's real-time clock: seconds since its first call.
double GetTimeSinceStartup();

std::string GetCachesFolder();
std::string GetLibraryFolder();
std::string GetDocumentsFolder();
std::string GetBundlePath();

// Marks a file the device backup skips; failures are ignored.
void ExcludeFileFromBackup(const std::string& path);
