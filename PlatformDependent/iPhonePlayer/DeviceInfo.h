#pragma once
#include <cstdint>
#include <string>

// Device and system queries of the phone player layer.

// Computed once from the machine name; 0 for machines not in the table.
int GetDeviceGeneration();
int DeviceGenerationForMachineName(const std::string& machineName);

// The screen of a generation, in points (portrait) and its scale: the first tablets 768 x
// 1024 at 1, the third-generation tablet at 2; phones 320 x 480, at 1 below generation 8.
struct DeviceScreen
{
    double width;
    double height;
    float scale;
};
DeviceScreen DeviceScreenForGeneration(int generation);

int QueryProcessorCount();
// Cached once it succeeded; 0 when the figures cannot be read (a later call tries again).
int QueryPhysicalMemoryMB();

// The engine's real-time clock: seconds since its first call.
double GetTimeSinceStartup();
// Waits on that clock: a virtual clock is advanced instead, so waits of tests take no time.
void SleepOnEngineClock(double seconds);

// 130 on pads, else 160, times the screen scale.
float GetScreenDPI();
float ScreenDPIForMachine(const std::string& machineName, float screenScale);
// min <= system version < max, comparing runs of digits as numbers (4.10 is above 4.9).
bool IsSystemVersionInRange(const char* min, const char* max);
// Negative, zero or positive as a sorts before, with or after b.
int CompareVersionsNumerically(const std::string& a, const std::string& b);
// The script-facing language number of the first preferred language, computed once; 40 unknown.
int GetSystemLanguage();
int SystemLanguageForCode(const std::string& languageCode);
// 0 not reachable, 1 over the carrier's data network, 2 over a local network.
int GetInternetReachability();
int InternetReachabilityForFlags(bool readable, uint32_t flags);

// Off: start-up then makes no motion manager.
void SetGyroscopeStartEnabled(bool enabled);
bool IsGyroscopeStartEnabled();
// The shell's main window, kept for the platform layer.
void SetMainWindow(void* window);
void* GetMainWindow();

std::string GetCachesFolder();
std::string GetLibraryFolder();
std::string GetDocumentsFolder();
std::string GetBundlePath();

// Marks a file the device backup skips; failures are ignored.
void ExcludeFileFromBackup(const std::string& path);
