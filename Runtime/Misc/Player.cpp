/*
 * Runs the player from start to quit. PlayerStartEngine installs the service hooks, then brings up
 * the managed runtime, the engine without graphics, the graphics device, the rest of the engine
 * and input, each step relying on the one before. PlayerPrepareRunLoop loads the first level, and
 * PlayerCleanup takes everything down again. The pause state is shared: SetPlayerPause changes it
 * while running, and PlayerCleanup sets it directly when quitting.
 */
#include "Runtime/Misc/Player.h"
#include <cstdio>
#include <cstdlib>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineSetup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalManagers.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/LevelLoadingServices.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kMainDataFile = "mainData";
const char* const kBuiltinResourcesFile = "Data/corvid default resources";
const int kPersistentManagerCachedBlocks = 2;
enum { kGLES11 = 1, kGLES20 = 2 };

int s_PlayerPause = kPlayerRunning;
bool s_FirstLevelLoaded = false;

// Ends the process with status 1, so each step of PlayerStartEngine can count on the earlier ones
// having succeeded.
[[noreturn]] void FailStartUp(const char* message)
{
    ConsolePrintf("%s", message);
    fflush(stdout);
    exit(1);
}

// These small readers are installed as hooks and may be called while a manager or the shell does
// not exist; each then returns a neutral value, 0 here and 1.0 for the content scale.
int QualityVSyncCount()
{
    QualitySettings* quality = GetManagerOfClass<QualitySettings>(kManagerQualitySettings);
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}

int ScreenRefreshRate()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
}

int ScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float ShellContentScale()
{
    PlayerShell* shell = GetPlayerShell();
    return shell != nullptr ? shell->GetContentScale() : 1.0F;
}

void ShellStopOrientationNotifications()
{
    if (PlayerShell* shell = GetPlayerShell())
        shell->StopOrientationNotifications();
}

void UpdateParticleSystems() { GetPlayerNeighbours().renderers->UpdateParticleSystems(); }
void UpdateParticleEmitters() { GetPlayerNeighbours().renderers->UpdateParticleEmitters(); }
void UpdatePendingRenderers() { GetPlayerNeighbours().renderers->UpdateAllPendingRenderers(); }
void ClearTextMeshGenerators() { GetPlayerNeighbours().gui->ClearTextMeshGenerators(); }
void InvalidateDeviceState() { GetGfxDevice().InvalidateState(); }

// What the time manager, the settings, the touch layer and level loading need of the player.
void InstallPlayerServices()
{
    // Static because the installed record is used by pointer and must outlive this call. It starts
    // as a copy of the current record, so entries that are not set below, such as hideKeyboard,
    // keep what their owner installed earlier.
    static LevelLoadingServices levelLoading = GetLevelLoadingServices();
    levelLoading.invalidateDeviceState = InvalidateDeviceState;
    levelLoading.pauseVideoTextures = PauseVideoTextures;
    levelLoading.flushCuller = &Culler::FlushAll;
    levelLoading.uploadQueuedTextures = &Texture2D::UploadQueuedTextures;
    levelLoading.releaseRenderTextures = &RenderTexture::ReleaseAll;
    levelLoading.getLightmapCount = GetLightmapCountOfSettings;
    levelLoading.appendLightmaps = AppendLightmapsOfLoadedLevel;
    levelLoading.updateParticleSystems = UpdateParticleSystems;
    levelLoading.updateParticleEmitters = UpdateParticleEmitters;
    levelLoading.updatePendingRenderers = UpdatePendingRenderers;
    levelLoading.clearTextMeshGenerators = ClearTextMeshGenerators;
    SetLevelLoadingServices(&levelLoading);

    const FrameRateServices frameRate = {QualityVSyncCount, ScreenRefreshRate, SetDisplayLinkFrameInterval, SleepOnEngineClock};
    SetFrameRateServices(&frameRate);
    PlayerSettings::SetPlayerPauseHook(SetPlayerPause);
    const TouchInputServices touch = {ShellContentScale, ScreenHeight, ShellStopOrientationNotifications, nullptr};
    SetTouchInputServices(&touch);
}

void ApplyOrientationSettings()
{
    // The bit cannot be computed as 1 shifted by the setting: setting 2 maps to 8 and setting 3 to
    // 4, so the pairs are listed.
    struct Allowed { int setting; int bit; };
    // Settings 0 to 3: portrait, upside down, landscape right, landscape left.
    const Allowed kAllowed[] = {{0, 1}, {1, 2}, {2, 8}, {3, 4}};
    const PlayerSettings& settings = GetPlayerSettings();
    ScreenManager& screen = GetScreenManager();
    for (const Allowed& allowed : kAllowed)
        screen.SetAllowedOrientation(allowed.bit, settings.GetAutoRotationAllowed(allowed.setting));
    screen.SetRequestedOrientation(settings.GetStartScreenOrientation());
}

void SendToAllGameObjects(const MessageIdentifier& message, MessageData data)
{
    SendMessageToAllGameObjects(message, data);
}
}

void PlayerStartEngine(const std::string& bundlePath)
{
    InstallPlayerServices();
    const std::string dataFolder = JoinPath(bundlePath, "Data");
    const std::string managedFolder = JoinPath(dataFolder, "Managed");
    // The runtime comes first, ahead of any engine object. A bundle path of "/App" gives
    // "/App/Data" for the data and "/App/Data/Managed" for the managed code.
    if (!StartManagedRuntime({managedFolder, kSystemClassLibraryFolder}, kSystemConfigFolder))
        FailStartUp("   mono intialization failed\n");
    if (!PlayerInitEngineNoGraphics(dataFolder, bundlePath))
        FailStartUp("   engine intialization failed\n");
    // Needs the player settings, which PlayerInitEngineNoGraphics has just loaded, and is done
    // before the device and its window are created.
    ApplyOrientationSettings();
    if (!InitializeGfxDevice())
        FailStartUp("   gfx device intialization failed\n");
    if (!PlayerInitEngineGraphics())
        FailStartUp("   gfx intialization failed\n");
    InitInput();
}

// Prepares all that can be done without a device. The data file is checked by its full path first;
// after the change of directory, the bare name "mainData" is enough for the loading calls here and
// in PlayerInitEngineGraphics.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder)
{
    if (!RegularFileExists(JoinPath(dataFolder, kMainDataFile)))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }
    // The pointer is not stored here: the object is reached through GetPersistentManager from the
    // next lines on, and PlayerCleanup deletes it.
    new PathNamePersistentManager(kPersistentManagerCachedBlocks);
    SetCurrentDirectoryPath(dataFolder);
    // Built from the application folder, so the built-in resources are found there whatever the
    // current directory is.
    GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, JoinPath(applicationFolder, kBuiltinResourcesFile));
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const std::string problem = PreloadGlobalManagers(kMainDataFile);
    if (!problem.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", problem.c_str());
        return false;
    }
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // The full set of managers waits until graphics are initialized; the few needed earlier were
    // loaded by PreloadGlobalManagers.
    const std::string problem = PlayerLoadGlobalManagers(kMainDataFile);
    if (!problem.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", problem.c_str());
        return false;
    }
    GetPlayerNeighbours().renderers->CreatePlaceholderTransform();
    return true;
}

// Creates window and context first, since they determine the size and the GLES version that the
// rest depends on. Returns null when the window cannot be made or the version is neither 1 nor 2.
GfxDevice* CreatePlatformGfxDevice()
{
    void* window = nullptr;
    int width = 0, height = 0, glesAPI = 0;
    if (!CreateWindowAndGLContext(window, width, height, glesAPI))
        return nullptr;
    SetMainWindow(window);
    GetScreenManager().SetScreenSize(width, height);
    // The output area covers the whole screen from the origin; a 640 by 960 window gives the
    // rectangle 0, 0, 640, 960.
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, float(width), float(height)));
    if (glesAPI != kGLES11 && glesAPI != kGLES20)
        return nullptr;
    return CreateGLESDevice(glesAPI);
}

void PlayerPrepareRunLoop()
{
    PlayerLoadFirstLevel();
    GetGfxDevice().BeginFrameStats();
    // Set last, so code that runs while the first level loads still sees IsFirstLevelLoaded return
    // false.
    s_FirstLevelLoaded = true;
}

bool IsFirstLevelLoaded()
{
    return s_FirstLevelLoaded;
}

// The preferences are written on resume as well as on pause, even when the state does not change.
void PlayerPause(bool pause)
{
    SetPlayerPause(pause ? kPlayerPausedByApplication : kPlayerRunning);
    PlayerPrefs::Sync();
}

// Moves between running, paused and paused by the application. The last is the stronger pause: a
// plain pause cannot replace it, and only a return to running ends it. A request for the current
// state does nothing, so the pause message is not repeated.
void SetPlayerPause(int state)
{
    if (state == s_PlayerPause || (s_PlayerPause == kPlayerPausedByApplication && state == kPlayerPaused))
        return;
    // Without build settings the engine is not loaded far enough; the request is dropped and the
    // state stays as it was.
    if (GetManagerOfClass<BuildSettings>(kManagerBuildSettings) == nullptr)
        return;
    GetPlayerNeighbours().audio->SetPause(state != kPlayerRunning);
    if (TimeManager* time = GetManagerOfClass<TimeManager>(kManagerTimeManager))
        time->ResetAfterPause();
    // Stored before the messages go out, so a handler that calls GetPlayerPause reads the new
    // state.
    s_PlayerPause = state;
    if (state == kPlayerPausedByApplication)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorFlag(false);
            screen->SetAllowCursorLock(false);
        }
        SendToAllGameObjects(kOnApplicationPause, MessageData::Bool(true));
    }
    else if (state == kPlayerRunning)
        SendToAllGameObjects(kOnApplicationPause, MessageData::Bool(false));
}

int GetPlayerPause()
{
    return s_PlayerPause;
}

void SetRunInBackground(bool runInBackground)
{
    GetPlayerSettings().SetRunInBackground(runInBackground);
}

bool GetRunInBackground()
{
    return GetPlayerSettings().GetRunInBackground();
}

// Asks the scripts whether the player may quit and, if so, winds down video, network, cursor and
// preloading. Returns false only for a refused quit that was not forced. Without player settings
// there is nothing to ask or stop, so quitting is allowed at once.
bool PlayerPrepareQuit(bool forceQuit)
{
    if (GetManagerOfClass<PlayerSettings>(kManagerPlayerSettings) == nullptr)
        return true;
    InputManager& input = GetInputManager();
    // The flag is raised before the message, so that a handler can veto the quit by clearing it. A
    // forced quit still sends the message but ignores the veto. The check precedes the teardown,
    // because a refused quit must leave the player running.
    input.SetShouldQuit(true);
    SendToAllGameObjects(kOnApplicationQuit, MessageData());
    if (!forceQuit && !input.GetShouldQuit())
        return false;

    GetPlayerNeighbours().graphics->StopVideoTextures();
    for (int index : {kManagerNetworkManager, kManagerMasterServerInterface})
        if (GameManager* network = GetGameManagerByIndex(index))
            network->ResetNetworkState();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorFlag(false);
        screen->SetLockCursor(false);
        screen->SetAllowCursorLock(false);
    }
    DrainPreloadManager();
    return true;
}

// Returns false, with the player running on, when the quit is refused. Otherwise the preload
// manager goes first, while the engine it loads for still exists, and the persistent manager last.
bool PlayerCleanup(bool cleanupEverything, bool forceQuit)
{
    // Assigned directly and not through SetPlayerPause, so no pause message is sent; during the
    // quit handlers, a request for a plain pause has no effect.
    s_PlayerPause = kPlayerPausedByApplication;
    if (!PlayerPrepareQuit(forceQuit))
    {
        s_PlayerPause = kPlayerRunning;
        return false;
    }
    DeletePreloadManager();
    PlayerPrefs::Sync();
    if (cleanupEverything)
    {
        // The reverse of the start order: the engine is cleaned up while the managed runtime is
        // still there, and the runtime stops after it.
        CleanupEngine();
        StopManagedRuntime();
    }
    ShutdownInput();
    delete GetPersistentManagerPtr();
    return true;
}

// Forced, so a handler cannot refuse it and the result is true.
bool PlayerQuit()
{
    return PlayerCleanup(true, true);
}
