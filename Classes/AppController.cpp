/*
 * Hosts the player inside an application: it opens the window and GL ES surface, paces and
 * presents frames, and turns the view on request. DidFinishLaunching starts the engine, and a
 * delayed prepareRunLoop then chooses what drives Repaint: a display link on system 3.1 or later,
 * otherwise a thread posting to the main thread. Repaint rebuilds a missing surface, updates
 * input, runs the frame and applies the requested orientation. The rotation callbacks and
 * ApplyRequestedOrientation share the current orientation and the surface. Free functions reach
 * the controller through a pointer that its constructor sets and its destructor clears.
 */
#include "Classes/AppController.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <thread>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/Plugins/PluginAnswers.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformGLContext.h"
#include "Platform/PlatformSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A requested orientation of 5 names no direction; the last one accepted by the view controller is
// used in its place.
const int kAutoRotation = 5;
// Frames between two attempts to register the accelerometer: 3 seconds at 30 frames a second.
const int kAccelerometerRetryFrames = 90;
const double kPrepareRunLoopDelay = 0.1;
const double kRunLoopPollTimeout = 0.001;
const double kPi = 3.14159265358979323846;
const char* const kWillRotateNotification = "kCorvidViewWillRotate";
const char* const kDidRotateNotification = "kCorvidViewDidRotate";

AppController* s_AppController = nullptr;
ShellKeyboard s_NoKeyboard;
// Kept non-null, since callers use it without a test; SetShellKeyboard turns null back into the
// default object.
ShellKeyboard* s_Keyboard = &s_NoKeyboard;
const ShellMotionRecord s_MotionRecord;

// Orientations 1 and 2 are portrait, 3 and 4 landscape. Other values, 0 among them, are neither.
bool IsPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool IsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

bool Contains(const std::vector<std::string>& list, const char* a, const char* b)
{
    return std::find(list.begin(), list.end(), a) != list.end() || std::find(list.begin(), list.end(), b) != list.end();
}

// Compares just the first four characters, so "iPad2,1" matches and "iPhone3,1" does not.
bool IsPad()
{
    return PlatformGetMachineName().compare(0, 4, "iPad") == 0;
}

// The engine's other parts the shell waits on while the GPU finishes.
void FinishDeviceRendering()
{
    // Without a device there is no rendering to wait for.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FinishRendering();
}

// Radians: 3 and 4 are quarter turns in opposite directions, while 1 and unknown values leave the
// view unturned.
double RotationFor(int orientation)
{
    switch (orientation)
    {
    case 2: return kPi;
    case 3: return kPi / 2.0;
    case 4: return -kPi / 2.0;
    default: return 0.0;
    }
}
}

EAGLView::EAGLView(const HostRect& frame)
{
    // The frame's origin is dropped, as bounds are in the view's own coordinates. The layer gets
    // the same bounds because CreateSurface takes its size from there.
    bounds = {0.0, 0.0, frame.width, frame.height};
    layer.bounds = bounds;
    multipleTouchEnabled = true;
    exclusiveTouch = true;
}

// The four touch callbacks share one path: UpdateTouches gets both lists, but not which callback
// they came from.
void EAGLView::TouchesBegan(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    UpdateTouches(changed, all);
}

void EAGLView::TouchesMoved(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    UpdateTouches(changed, all);
}

void EAGLView::TouchesEnded(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    UpdateTouches(changed, all);
}

void EAGLView::TouchesCancelled(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    UpdateTouches(changed, all);
}

// A fixed request accepts that one orientation. Under autorotation the orientation has to be in
// the allowed mask, where 3 is bit 1 << 2 = 4, and the host may turn the view only if the settings
// leave rotation to it or an update is forced.
bool CorvidViewController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool known = orientation >= 1 && orientation <= 4;
    // Unknown values count as portrait, which also keeps the shift below from going negative.
    const int code = known ? orientation : 1;
    const int bit = 1 << (code - 1);
    ScreenManager& screen = GetScreenManager();
    const int requested = screen.GetRequestedOrientation();
    if (requested != kAutoRotation)
        return code == requested;
    if ((screen.GetAllowedOrientations() & bit) == 0)
        return false;
    // Stored even when the answer is no: ApplyRequestedOrientation then turns the view to it from
    // the frame loop.
    m_App.m_LastAutoOrientation = code;
    return m_App.m_ForceOrientationUpdate || GetPlayerSettings().GetUseOSAutorotation();
}

void CorvidViewController::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    m_App.m_CurrentOrientation = orientation;
    HostPostNotification(kWillRotateNotification, this);
}

// The argument is the orientation being left; the new one was stored by
// WillRotateToInterfaceOrientation.
void CorvidViewController::DidRotateFromInterfaceOrientation(int orientation)
{
    GetScreenManager().SetScreenOrientation(m_App.m_CurrentOrientation);
    const bool crossed = CrossesPortraitLandscape(orientation, m_App.m_CurrentOrientation);
    // The surface is just dropped here; Repaint makes a new one when it finds no renderbuffer.
    // Before the window and context are complete there is nothing to drop.
    if ((crossed || m_App.m_ForceOrientationUpdate) && m_App.m_SurfaceCreated)
        m_App.DestroySurface();
    // A forced update holds for one rotation.
    m_App.m_ForceOrientationUpdate = false;
    HostPostNotification(kDidRotateNotification, this);
}

AppController::AppController() : m_Controller(*this)
{
    supportedInterfaceOrientations = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"};
    s_AppController = this;
}

AppController::~AppController()
{
    // The surface goes while its context still exists, since its GL objects are deleted through
    // that context. The display link goes before the context too, so that it drives no frame
    // without one.
    if (m_Context != nullptr)
        DestroySurface();
    // The delegate, the shell and the global pointer are cleared only if they still refer to this
    // object, so a later holder stays registered.
    if (HostGetAccelerometerDelegate() == this)
        HostSetAccelerometerDelegate(nullptr);
    m_DisplayLink.reset();
    delete m_Context;
    m_Window.reset();
    if (GetPlayerShell() == this)
        SetPlayerShell(nullptr);
    if (s_AppController == this)
        s_AppController = nullptr;
}

void AppController::registerAccelerometer()
{
    // Clearing first lets Repaint call this again for a fresh registration, and leaves the
    // accelerometer off when the frequency is zero.
    HostSetAccelerometerDelegate(nullptr);
    const int frequency = GetPlayerSettings().GetAccelerometerFrequency();
    if (frequency <= 0)
        return;
    HostSetAccelerometerUpdateInterval(1.0 / frequency);
    HostSetAccelerometerDelegate(this);
}

void AppController::RepaintDisplayLink()
{
    // The link is paused while host events are worked off, so that the nested run loop does not
    // enter this callback again.
    m_DisplayLink->SetPaused(true);
    while (HostRunLoopRunOnce(kRunLoopPollTimeout)) {}
    m_DisplayLink->SetPaused(false);
    Repaint();
}

void AppController::Repaint()
{
    // A rotation may have dropped the surface. One extra frame fills the new one with m_Resizing
    // set, which makes PresentSurface return early, so that frame is not shown.
    if (m_Surface.renderbuffer == 0)
    {
        CreateSurface();
        m_Resizing = true;
        PlayerRunFrame();
        FinishDeviceRendering();
        m_Resizing = false;
    }
    PlayerUpdateInput();
    // The plug-ins' answers to earlier frames' requests reach the scripts in this frame.
    PluginAnswers::BeginFrame();
    PlayerRunFrame();
    ::ApplyRequestedOrientation();

    if (GetPlayerSettings().GetAccelerometerFrequency() < 1)
        return;
    // Samples are arriving and a delegate is set, so no retry is needed.
    if (m_AccelerationReceived && HostGetAccelerometerDelegate() != nullptr)
        return;
    // The counter is set to 90 and lowered in the same frame, so the next attempt comes 90 frames
    // later.
    if (m_AccelerometerCountdown <= 0)
    {
        ConsolePrintf("-> force accelerometer registration\n");
        registerAccelerometer();
        m_AccelerometerCountdown = kAccelerometerRetryFrames;
    }
    --m_AccelerometerCountdown;
}

void AppController::startRendering()
{
    for (;;)
    {
        const double rate = FrameTimerRate(GetTargetFrameRate());
        const double start = GetTimeSinceStartup();
        HostPerformOnMainThread([this] { Repaint(); }, true);
        // At a rate of 30, a 10 ms frame leaves about 23.3 ms to sleep.
        double remaining = 1.0 / rate - (GetTimeSinceStartup() - start);
        // A frame late by more than 1 ms still gets a 1 ms sleep: 40 ms at a rate of 30 gives -6.7
        // ms, raised to 1 ms. Smaller overruns go on without a pause.
        if (remaining < -0.001)
            remaining = 0.001;
        if (remaining > 0.0)
            SleepOnEngineClock(remaining);
    }
}

void AppController::prepareRunLoop()
{
    // The player is made ready before a display link or thread can ask it for frames.
    PlayerPrepareRunLoop();
    ProbeGLESExtensions();
    if (m_IsAtLeast31)
        StartDisplayLink(GetTargetFrameRate());
    registerAccelerometer();
    s_Keyboard->Start();
    // Without a display link, a thread paces the frames for the rest of the process.
    if (!m_DisplayLink)
        std::thread([this] { startRendering(); }).detach();
    m_ActivityIndicatorAnimating = false;
    m_SplashImage.clear();
    Repaint();
    Repaint();
}

void AppController::StartDisplayLink(int targetFrameRate)
{
    m_DisplayLink = std::make_unique<HostDisplayLink>([this] { RepaintDisplayLink(); });
    // FrameTimerRate returns 1 to 60, so the division is defined and gives at least 1. A target of
    // 0 becomes 30 and an interval of 2; a target of 45 gives 60 / 45 = 1.
    m_DisplayLink->SetFrameInterval(60 / FrameTimerRate(targetFrameRate));
    m_DisplayLink->AddToRunLoop();
}

void AppController::startCorvid()
{
    const std::string version = PlatformGetSystemVersion();
    // Compared as numbers, "10.0" comes after "3.1"; as text it would come before.
    m_IsAtLeast31 = CompareVersionsNumerically(version, "3.1") >= 0;
    PlayerStartEngine(PlatformGetBundleFolder());
    m_ActivityIndicatorAnimating = m_ActivityIndicatorStyle >= 0;
    // The delay lets the launch callback return to the host before the run loop is prepared.
    HostPerformAfterDelay(kPrepareRunLoopDelay, [this] { prepareRunLoop(); });
}

void AppController::DidFinishLaunching()
{
    ConsolePrintf("-> applicationDidFinishLaunching()\n");
    // The host delivers no notifications at launch.
    if (!HostIsGeneratingOrientationNotifications())
        HostBeginOrientationNotifications();
    startCorvid();
}

void AppController::DidBecomeActive()
{
    ConsolePrintf("-> applicationDidBecomeActive()\n");
    // The first activation after launch has no pause to undo, so resuming depends on an earlier
    // resign.
    if (m_PausedByResign)
        PlayerPause(false);
    m_PausedByResign = false;
}

void AppController::WillResignActive()
{
    ConsolePrintf("-> applicationDidResignActive()\n");
    PlayerPause(true);
    m_PausedByResign = true;
}

void AppController::DidEnterBackground()
{
    ConsolePrintf("-> applicationDidEnterBackground()\n");
}

void AppController::WillEnterForeground()
{
    ConsolePrintf("-> applicationWillEnterForeground()\n");
}

void AppController::DidReceiveMemoryWarning()
{
    ConsolePrintf("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void AppController::WillTerminate()
{
    ConsolePrintf("-> applicationWillTerminate()\n");
    PlayerQuit();
}

void AppController::DidAccelerate(float x, float y, float z, double timestamp)
{
    AddAccelerationSample(x, y, z, timestamp);
    // Tells Repaint to stop registering again.
    m_AccelerationReceived = true;
}

// The four outputs are written only on success; on a false return they keep the caller's values.
bool AppController::CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI)
{
    const HostRect screen = HostGetScreenBounds();
    m_Window = std::make_unique<HostWindow>(m_Controller);
    m_View = std::make_unique<EAGLView>(screen);
    m_Controller.view = m_View.get();
    HostSetTouchReceiver(m_View.get());

    const float scale = PlatformGetScreenScale();
    const PlayerSettings& settings = GetPlayerSettings();
    m_SplashImage = ChooseSplashImage(IsPad(), HostGetDeviceOrientation(), supportedInterfaceOrientations, scale);
    m_ActivityIndicatorStyle = settings.GetIOSShowActivityIndicatorOnLoading();

    // The engine turns the view itself: the current device orientation is reported once.
    if (!settings.GetUseOSAutorotation())
        HostSetDeviceOrientation(HostGetDeviceOrientation());

    std::string error2, error1;
    // GL ES 2 is tried first, then 1. Each attempt has its own error string so that the message
    // can show both.
    m_Context = PlatformGLContext::Create(2, error2);
    if (m_Context == nullptr)
        m_Context = PlatformGLContext::Create(1, error1);
    if (m_Context == nullptr)
    {
        ConsolePrintf("   no GL ES context: %s; %s\n", error2.c_str(), error1.c_str());
        return false;
    }
    if (!m_Context->MakeCurrent())
    {
        delete m_Context;
        // Set to null because the destructor deletes this pointer and PresentSurface tests it.
        m_Context = nullptr;
        return false;
    }

    // The description starts from defaults and is filled in before CreateSurface passes it on to
    // make the framebuffer.
    m_Surface = EAGLSurfaceDesc();
    m_Surface.use32bitColor = settings.GetUse32BitDisplayBuffer();
    m_Surface.format = m_Surface.use32bitColor ? GL_RGBA8_OES : GL_RGB565;
    m_Surface.depthFormat = GL_DEPTH_COMPONENT16;
    m_Surface.msaaSamples = GetDesiredMSAASampleCount(0);
    // Points into the view, so the view has to outlive the surface.
    m_Surface.eaglLayer = &m_View->layer;

    CreateSurface();
    GLES_CHK(glViewport(0, 0, GLsizei(m_Surface.w), GLsizei(m_Surface.h)));
    m_Window->MakeKeyAndVisible();

    window = m_Window.get();
    width = int(m_Surface.w);
    height = int(m_Surface.h);
    glesAPI = m_Context->GetAPI();
    // Set last, since DidRotateFromInterfaceOrientation takes it as leave to destroy the surface.
    m_SurfaceCreated = true;
    return true;
}

// Turns the layer's size into pixels: 320 x 480 at a scale of 2 gives 640 x 960. The layer's
// bounds have to be current before the call.
void AppController::CreateSurface()
{
    HostGLLayer& layer = m_View->layer;
    double width = std::round(layer.bounds.width);
    double height = std::round(layer.bounds.height);
    const int targetResolution = GetPlayerSettings().GetTargetResolution();
    const float scale = PlatformGetScreenScale();
    // Reset first, so that a target resolution that skips the branch below does not keep an
    // earlier scale.
    layer.contentsScale = 1.0;
    m_ContentScale = 1.0F;
    if ((targetResolution == 0 || targetResolution == 2) && scale > 0.0F)
    {
        m_View->contentScaleFactor = scale;
        layer.contentsScale = scale;
        width = std::round(width * scale);
        height = std::round(height * scale);
        m_ContentScale = scale;
    }
    m_Surface.w = float(width);
    m_Surface.h = float(height);
    CreateFramebuffer(&m_Surface);
    if (m_Surface.renderbuffer != 0)
        GLES_CHK(m_Context->GetFramebufferFunctions().bindRenderbuffer(GL_RENDERBUFFER, m_Surface.renderbuffer));
}

void AppController::PresentSurface()
{
    // Frames run while the surface is being rebuilt are drawn but not shown.
    if (m_Resizing || m_Context == nullptr)
        return;
    // The caller's context is remembered and put back at the end, so presenting does not change
    // which one is current.
    PlatformGLContext* previous = PlatformGLContext::GetCurrent();
    if (previous != m_Context)
        m_Context->MakeCurrent();
    PreparePresent(&m_Surface);
    // Presenting acts on the bound renderbuffer, so it is bound again after PreparePresent.
    GLES_CHK(m_Context->GetFramebufferFunctions().bindRenderbuffer(GL_RENDERBUFFER, m_Surface.renderbuffer));
    if (!m_Context->PresentRenderbuffer())
        ConsolePrintf("failed to present renderbuffer (%s:%i)\n", __FILE__, __LINE__);
    AfterPresent(&m_Surface);
    if (previous != m_Context)
        PlatformGLContext::SetCurrent(previous);
}

void AppController::DestroySurface()
{
    PlatformGLContext* previous = PlatformGLContext::GetCurrent();
    // GL deletes objects in the current context, so this one has to be current. Rendering is
    // finished first, as frames in flight may still use the buffers.
    if (previous != m_Context)
        m_Context->MakeCurrent();
    FinishDeviceRendering();
    DestroyFramebuffer(&m_Surface);
    if (previous != m_Context)
        PlatformGLContext::SetCurrent(previous);
}

void AppController::SetDisplayLinkFrameInterval(int framesPerSecond)
{
    // A rate of zero would divide by zero in DisplayLinkFrameInterval, and there is no link when
    // the thread drives the frames.
    if (framesPerSecond > 0 && m_DisplayLink)
        m_DisplayLink->SetFrameInterval(DisplayLinkFrameInterval(framesPerSecond));
}

void AppController::ApplyRequestedOrientation()
{
    ScreenManager& screen = GetScreenManager();
    int requested = screen.GetRequestedOrientation();
    if (requested == kAutoRotation)
        requested = m_LastAutoOrientation;
    // Zero means no orientation is known yet; an unchanged one needs no work, which is the usual
    // case as this runs every frame.
    if (requested == 0 || requested == m_CurrentOrientation)
        return;

    FinishDeviceRendering();
    s_Keyboard->RotationStarted();
    const HostRect bounds = HostGetScreenBounds();
    m_View->rotation = RotationFor(requested);
    // Landscape swaps the sides: a 320 x 480 screen gives 480 x 320. This comes before the rebuild
    // below, where CreateSurface reads the layer's bounds.
    m_View->bounds = IsLandscape(requested) ? HostRect{0.0, 0.0, bounds.height, bounds.width} : bounds;
    m_View->layer.bounds = m_View->bounds;
    m_Window->SetInterfaceOrientation(requested >= 1 && requested <= 4 ? requested : 1);
    screen.SetScreenOrientation(requested);

    // A turn from 1 to 2 or from 3 to 4 keeps the size, so the surface stays.
    if (CrossesPortraitLandscape(m_CurrentOrientation, requested))
    {
        DestroySurface();
        CreateSurface();
        // Two frames are drawn into the new surface unseen, then the finished result is presented
        // once.
        m_Resizing = true;
        PlayerRunFrame();
        PlayerRunFrame();
        FinishDeviceRendering();
        m_Resizing = false;
        PresentSurface();
    }
    s_Keyboard->RotationEnded();
    // Updated last because the crossing test above needs the old orientation.
    m_CurrentOrientation = requested;
}

void SetShellKeyboard(ShellKeyboard* keyboard)
{
    s_Keyboard = keyboard != nullptr ? keyboard : &s_NoKeyboard;
}

const ShellMotionRecord& GetShellMotionRecord()
{
    return s_MotionRecord;
}

AppController* GetAppController()
{
    return s_AppController;
}

CorvidViewController* GetRootViewController()
{
    return s_AppController != nullptr ? &s_AppController->GetViewController() : nullptr;
}

void SetForceOrientationUpdate(bool force)
{
    if (s_AppController != nullptr)
        s_AppController->m_ForceOrientationUpdate = force;
}

void ApplyRequestedOrientation()
{
    if (s_AppController != nullptr)
        s_AppController->ApplyRequestedOrientation();
}

// The result is 1 to 60; zero or a negative target means 30.
int FrameTimerRate(int targetFrameRate)
{
    return targetFrameRate <= 0 ? 30 : std::min(targetFrameRate, 60);
}

// Display refreshes per frame at 60 a second: 30 gives 2, 25 also gives 2, and 100 gives 0, raised
// to 1. The argument must not be zero.
int DisplayLinkFrameInterval(int framesPerSecond)
{
    return std::max(1, 60 / framesPerSecond);
}

// Phones choose by screen scale alone. A pad follows the device's orientation if it is supported:
// held in landscape with portrait support only, it gets the portrait image.
std::string ChooseSplashImage(bool isPad, int deviceOrientation, const std::vector<std::string>& supportedOrientations, float screenScale)
{
    if (!isPad)
        return screenScale > 1.0F ? "Default@2x.png" : "Default.png";
    const bool portraitSupported = Contains(supportedOrientations, "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown");
    const bool landscapeSupported = Contains(supportedOrientations, "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight");
    if (IsPortrait(deviceOrientation) && portraitSupported)
        return "Default-Portrait.png";
    if (IsLandscape(deviceOrientation) && landscapeSupported)
        return "Default-Landscape.png";
    return portraitSupported ? "Default-Portrait.png" : "Default-Landscape.png";
}

// An unknown orientation belongs to neither group, so a turn from 0 is not a crossing.
bool CrossesPortraitLandscape(int from, int to)
{
    return (IsPortrait(from) && IsLandscape(to)) || (IsLandscape(from) && IsPortrait(to));
}
