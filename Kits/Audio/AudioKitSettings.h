#pragma once
#include <string>

// Settings the player or a test chooses before the audio system starts, the hooks
// every kit thread runs, and the test switch that makes an operation fail.
namespace Audio
{
enum class OutputKind
{
    // Renders on demand on the caller's thread (tests).
    Memory,
    // Mixes on a clock-paced thread and discards the blocks.
    NoSound,
    // Mixes on a clock-paced thread into a 32-bit float WAV file.
    WavWriter,
    // Plays through SDL's audio device, mixing as the device takes blocks.
    SDL
};

typedef void (*KitThreadHook)();

struct KitSettings
{
    OutputKind output = OutputKind::NoSound;
    std::string wavPath;
    // The memory output's drivers and the speaker mode they report.
    int memoryDriverCount = 1;
    int memoryDriverSpeakerMode = 2;
    // 8000 to 192000.
    int outputRate = 44100;
    // Run once at the start and once at the end of each kit thread.
    KitThreadHook threadStart = nullptr;
    KitThreadHook threadExit = nullptr;
};

// A rate outside 8000 to 192000 is refused (false) and nothing changes.
bool SetKitSettings(const KitSettings& settings);
KitSettings GetKitSettings();

// Runs a kit thread's body between the settings' start and exit hooks.
template <typename Body>
void RunKitThread(Body&& body)
{
    const KitSettings settings = GetKitSettings();
    if (settings.threadStart)
        settings.threadStart();
    body();
    if (settings.threadExit)
        settings.threadExit();
}

// Makes every later call of the named operation (for example "System::Init") answer code.
void SetOperationFailure(const std::string& operation, int code);
void ClearOperationFailures();
// 0, or the code the named operation must answer.
int GetOperationFailure(const char* operation);
}
