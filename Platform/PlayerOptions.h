#pragma once
#include <string>
#include <vector>
#include "Platform/WindowInput.h"

// The player program's command line. Every option also has a default, so a bare
// run plays the bundle next to the executable in real time.
struct PlayerOptions
{
    std::string bundleFolder;
    std::string homeFolder;
    // 0 runs until the game quits.
    int frames = 0;
    bool virtualClock = false;
    std::string inputTimeline;
    std::string captureFolder;
    // --audio-output: "none" mixes the sound and discards it; "wav" writes it to audioWavFile;
    // "sdl" plays it (the default in a window).
    std::string audioOutput = "none";
    std::string audioWavFile;
    // Comma-separated, most preferred first.
    std::vector<std::string> languages;
    // "none", "wifi" or "carrier"; empty keeps the default.
    std::string reachability;
    std::string systemVersion;
    std::string machine;
    // The highest GL ES API tried: 2 (then 1), 1, or 0 for none.
    int highestGLESAPI = 2;
    // The plug-in stand-ins' configuration; empty uses Data/services.cfg.
    std::string servicesFile;
    // Plays in a window on the desktop instead of headless.
    bool window = false;
    // Per second: how fast held tilt keys ease the window's tilt.
    float tiltRate = WindowInput::kDefaultTiltRate;
    bool help = false;
};

// False with a message naming the bad option in error.
bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error);
// Applies the folder, device and system settings to the platform layers; false with
// a message when one cannot be applied.
bool ApplyPlayerOptions(const PlayerOptions& options, std::string& error);
const char* PlayerOptionsUsage();
