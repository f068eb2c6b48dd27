/*
 * Drives the engine one frame at a time and decides when the process quits. PlayerRunFrame is the
 * gate: it runs PlayerLoop only while the pause state is running, then acts on a quit request
 * raised during that frame. PlayerLoop moves from time and input through the fixed steps, the
 * script passes and the renderer updates to drawing, reaching most subsystems through the
 * PlayerNeighbours table or a manager looked up by index. The file-level flags carry state from
 * one frame to the next, so the code belongs to a single thread.
 */
#include "Runtime/Misc/PlayerLoop.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ScriptMessageQueue.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Misc/PlayerLoop";
const float kZeroTimeScale = 1e-6F;

// Cleared only at the end of PlayerLoop. A new early return in between would have to clear it too,
// or every later frame would be refused as recursive.
bool s_InPlayerLoop = false;
bool s_FirstFrame = true;
int s_PlayerFrameCount = 0;

// A missing manager makes its steps do nothing.
void ForManager(int index, void (GameManager::*step)())
{
    if (GameManager* manager = GetGameManagerByIndex(index))
        (manager->*step)();
}

void UpdateDelayedCalls(int modeMask)
{
    GetDelayedCallManager().Update(modeMask);
}

void UpdateCursorInside(InputManager& input, ScreenManager& screen)
{
    // Both edges count as inside: on a screen 960 wide, x = 960 still sets the flag and x = 961
    // clears it.
    const Vector2f& mouse = input.GetMousePosition();
    const bool inside = mouse.x >= 0.0F && mouse.x <= float(screen.GetWidth()) && mouse.y >= 0.0F && mouse.y <= float(screen.GetHeight());
    screen.SetCursorFlag(inside);
}

// Runs as many fixed steps as the time manager grants, possibly none in a fast frame or several
// after a slow one. Within a step, scripts and animation come before physics, so physics works on
// what they have just set.
void RunFixedSteps(TimeManager& time, const PlayerNeighbours& neighbours)
{
    bool firstStep = true;
    while (time.StepFixedTime())
    {
        // Needed once, ahead of the first step only: InterpolateRigidbodies runs after the whole
        // loop, so nothing interpolates again between two steps of one frame.
        if (firstStep)
            ForManager(kManagerPhysicsManager, &GameManager::ResetInterpolatedPoses);
        firstStep = false;
        neighbours.audio->FixedUpdate();
        GetFixedBehaviourManager().UpdatePass();
        neighbours.animation->UpdateAnimations();
        ForManager(kManagerPhysicsManager, &GameManager::FixedUpdate);
        UpdateDelayedCalls(DelayedCallManager::kAfterFixedUpdate);
    }
}

// Texture cameras go first so that on-screen cameras can show this frame's textures, and the GUI
// is painted last, on top. Callers check the device state and bracket the call with BeginFrame and
// EndFrame.
void RenderCameras(const PlayerNeighbours& neighbours)
{
    RenderManager& renderManager = GetRenderManager();
    renderManager.RenderTextureCameraList();
    renderManager.RenderOnscreenCameraList();
    neighbours.gui->Repaint();
}
}

// Returns true for a refused recursive call as well, so the result does not tell whether a frame
// ran.
bool PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        ReportLogMessage("PlayerLoop called recursively!", 0, kSourceFile, __LINE__, kLogModeError, 0);
        return true;
    }
    s_InPlayerLoop = true;

    const PlayerNeighbours& neighbours = GetPlayerNeighbours();
    GfxDevice& device = GetGfxDevice();
    InputManager& input = GetInputManager();
    ScreenManager& screen = GetScreenManager();
    TimeManager& time = GetTimeManager();

    UpdateCursorInside(input, screen);
    // Shows what the previous call drew. The statistics are reset after that present and before
    // BeginFrame, so they start afresh for the new frame.
    if (!s_FirstFrame)
    {
        device.PresentFrame();
        device.ResetFrameStats();
    }
    device.BeginFrame();
    time.LimitFrameRate(CalculateLimitedFrameRate());
    time.Update();
    RunQueuedMainThreadWork();
    neighbours.webStreams->UpdateAllWebStreams();
    UpdatePreloading();
    neighbours.scene->UpdateRendererRecords();
    neighbours.graphics->UpdateRenderBuffers();
    neighbours.gui->EvictUnusedTextMeshGenerators();
    input.ProcessInput();
    UpdateDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
    // A scale of 0.0000005 counts as stopped, 0.01 does not; the sign is ignored.
    if (std::fabs(time.GetTimeScale()) < kZeroTimeScale)
    {
        if (GameManager* physics = GetGameManagerByIndex(kManagerPhysicsManager))
            physics->SimulateZeroTime(0.0F);
    }
    RunFixedSteps(time, neighbours);
    ForManager(kManagerPhysicsManager, &GameManager::InterpolateRigidbodies);

    // Remembered before the GUI handles its events, so that the test near the end of the frame
    // sees only a change from false to true. A field that already had the focus causes no reset.
    const bool textFieldInputBefore = input.GetTextFieldInput();
    neighbours.gui->ProcessQueuedEvents();
    neighbours.navigation->UpdateNavMeshCrowd();
    GetBehaviourManager().UpdatePass();
    UpdateDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    neighbours.animation->UpdateAnimations();
    ForManager(kManagerPhysicsManager, &GameManager::UpdateCharacterControllers);
    ForManager(kManagerNetworkManager, &GameManager::NetworkUpdate);
    ForManager(kManagerMasterServerInterface, &GameManager::NetworkUpdate);
    neighbours.renderers->UpdateParticleSystems();
    GetLateBehaviourManager().UpdatePass();
    UpdateDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    neighbours.audio->Update();
    neighbours.renderers->UpdateParticleEmitters();
    // The device state is asked again before each step that depends on it, so a device lost in
    // mid-frame is noticed at the next such step.
    if (device.IsValidState())
        ForManager(kManagerPhysicsManager, &GameManager::LateUpdateCloth);
    neighbours.renderers->UpdateAllPendingRenderers();
    if (device.IsValidState())
        neighbours.renderers->SkinAllForFrame();
    // Delivered whether or not the frame is drawn.
    DispatchQueuedScriptMessages();
    GetUpdateManager().UpdatePass();
    if (device.IsValidState())
        neighbours.graphics->UpdateVideoTextures();

    if (device.IsValidState())
    {
        RenderCameras(neighbours);
        UpdateDelayedCalls(DelayedCallManager::kEndOfFrame);
        neighbours.scene->ReleaseFrameRecords();
    }
    else
    {
        CORVID_LOG_AT(kSourceFile, __LINE__, "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        device.HandleInvalidState();
    }
    device.EndFrame();

    // The next call opens with a present, but this present has just used up the drawn frame.
    // Drawing it again leaves something for that call to show.
    if (s_FirstFrame)
    {
        device.PresentFrame();
        RedrawFrameWithoutPresent();
        s_FirstFrame = false;
    }
    screen.Update();
    input.InputEndFrame();
    ++s_PlayerFrameCount;
    // Keys that went to a text field taking focus this frame are no game input.
    if (input.GetTextFieldInput() && !textFieldInputBefore)
        input.ResetInputAxes();
    neighbours.scriptApi->DeliverQueuedSocialCallback();
    // Coroutine records whose managed wrappers the finaliser thread let go.
    ProcessReleasedCoroutines();

    s_InPlayerLoop = false;
    return true;
}

void PlayerRunFrame()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    // The quit request is read after the frame, so a script's request takes effect in the same
    // call. PlayerQuit's result is ignored: the process ends either way.
    PlayerLoop();
    if (GetInputManager().GetShouldQuit())
    {
        PlayerQuit();
        fflush(stdout);
        exit(0);
    }
}

void PlayerUpdateInput()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    // No motion manager exists, so there is no motion sample to take.
    AgeTouches();
}

// Nothing is simulated and no end-of-frame calls run; only the cameras and the GUI are drawn
// again, from the state the last frame left.
void RedrawFrameWithoutPresent()
{
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    if (device.IsValidState())
        RenderCameras(GetPlayerNeighbours());
    device.EndFrame();
}

int GetPlayerFrameCount()
{
    return s_PlayerFrameCount;
}
