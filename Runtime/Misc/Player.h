#pragma once
#include <string>

class GfxDevice;

// The engine's side of the application life cycle. The shell starts the engine
// once, prepares the run loop, pauses and resumes it, and quits it.

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    // Inactive, quitting or a full-screen movie playing.
    kPlayerPausedByApplication = 2
};

// The whole start-up from the application bundle's folder; on failure prints
// one line and ends the process with status 1.
void PlayerStartEngine(const std::string& bundlePath);
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder);
bool PlayerInitEngineGraphics();
// Through the shell's window and GL context; null when either fails.
GfxDevice* CreatePlatformGfxDevice();
// Loads the first level and arms the device's frame statistics.
void PlayerPrepareRunLoop();
// From then on the GL surface takes its anti-aliasing from the quality settings.
bool IsFirstLevelLoaded();

// Pausing stores state 2, resuming 0; both write the preferences store.
void PlayerPause(bool pause);
void SetPlayerPause(int state);
int GetPlayerPause();
void SetRunInBackground(bool runInBackground);
bool GetRunInBackground();

// Unforced, a script may cancel the quit in "OnApplicationQuit": false then.
bool PlayerPrepareQuit(bool forceQuit);
bool PlayerCleanup(bool cleanupEverything, bool forceQuit);
// The shell's quit: everything cleaned up, forced.
bool PlayerQuit();
