#pragma once
#include <memory>
#include <string>
#include <vector>
#include "Classes/iPhone_GlesSupport.h"
#include "Platform/HostApplication.h"
#include "Platform/HostView.h"
#include "Runtime/Misc/PlayerShell.h"

class AppController;
class PlatformGLContext;
void SetForceOrientationUpdate(bool force);

// What the shell tells the on-screen keyboard: it starts with the run loop and hears
// of the rotations the shell makes itself. Nothing listens until a keyboard is set.
class ShellKeyboard
{
public:
    virtual ~ShellKeyboard() {}
    virtual void Start() {}
    virtual void RotationStarted() {}
    virtual void RotationEnded() {}
};
// Null takes the one that does nothing.
void SetShellKeyboard(ShellKeyboard* keyboard);

// Gyroscope and device motion as scripts read them. No motion manager is made on this
// host, so the record keeps zero vectors and the identity attitude.
struct ShellMotionRecord
{
    double rotationRate[3] = {0.0, 0.0, 0.0};
    double attitude[4] = {0.0, 0.0, 0.0, 1.0};
    double deviceRotationRate[3] = {0.0, 0.0, 0.0};
    double userAcceleration[3] = {0.0, 0.0, 0.0};
    double gravity[3] = {0.0, 0.0, 0.0};
};
const ShellMotionRecord& GetShellMotionRecord();

// The GL view: its layer holds the drawable; every touch handler hands the changed
// touches and the event's full set to the touch layer.
class EAGLView : public HostView
{
public:
    explicit EAGLView(const HostRect& frame);

protected:
    void TouchesBegan(std::span<const HostTouch> changed, std::span<const HostTouch> all) override;
    void TouchesMoved(std::span<const HostTouch> changed, std::span<const HostTouch> all) override;
    void TouchesEnded(std::span<const HostTouch> changed, std::span<const HostTouch> all) override;
    void TouchesCancelled(std::span<const HostTouch> changed, std::span<const HostTouch> all) override;
};

// Decides which interface rotations the host may make and rebuilds the surface
// after one that crosses between portrait and landscape.
class CorvidViewController : public HostViewController
{
public:
    explicit CorvidViewController(AppController& app) : m_App(app) {}
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;

    EAGLView* view = nullptr;

private:
    AppController& m_App;
};

// The application around the engine: starts it, paces its frames, presents them
// and follows the interface's orientation.
class AppController : public HostApplicationDelegate, public HostAccelerometerDelegate, public PlayerShell
{
public:
    AppController();
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    void registerAccelerometer();
    void RepaintDisplayLink();
    void Repaint();
    [[noreturn]] void startRendering();
    void prepareRunLoop();
    void startCorvid();

    void DidFinishLaunching() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void DidReceiveMemoryWarning() override;
    void WillTerminate() override;
    void DidAccelerate(float x, float y, float z, double timestamp) override;

    bool CreateWindowAndGLContext(void*& window, int& width, int& height, int& glesAPI) override;
    void PresentSurface() override;
    void SetDisplayLinkFrameInterval(int framesPerSecond) override;
    float GetContentScale() override { return m_ContentScale; }
    void StopOrientationNotifications() override { HostEndOrientationNotifications(); }

    void CreateSurface();
    void DestroySurface();
    void ApplyRequestedOrientation();
    // A display link at the frame timer's rate for the engine's target frame rate.
    void StartDisplayLink(int targetFrameRate);

    CorvidViewController& GetViewController() { return m_Controller; }
    EAGLView* GetView() { return m_View.get(); }
    HostWindow* GetWindow() { return m_Window.get(); }
    const EAGLSurfaceDesc& GetSurface() const { return m_Surface; }
    PlatformGLContext* GetContext() { return m_Context; }
    HostDisplayLink* GetDisplayLink() { return m_DisplayLink.get(); }
    const std::string& GetSplashImage() const { return m_SplashImage; }
    int GetCurrentOrientation() const { return m_CurrentOrientation; }
    bool IsSurfaceCreated() const { return m_SurfaceCreated; }

    // The bundle's "UISupportedInterfaceOrientations": all four unless set.
    std::vector<std::string> supportedInterfaceOrientations;

private:
    friend class CorvidViewController;
    friend void SetForceOrientationUpdate(bool force);

    CorvidViewController m_Controller;
    std::unique_ptr<HostWindow> m_Window;
    std::unique_ptr<EAGLView> m_View;
    PlatformGLContext* m_Context = nullptr;
    EAGLSurfaceDesc m_Surface;
    bool m_SurfaceCreated = false;
    bool m_Resizing = false;
    std::string m_SplashImage;
    int m_ActivityIndicatorStyle = -1;
    bool m_ActivityIndicatorAnimating = false;
    std::unique_ptr<HostDisplayLink> m_DisplayLink;
    bool m_IsAtLeast31 = false;
    int m_CurrentOrientation = 1;
    int m_LastAutoOrientation = 0;
    bool m_ForceOrientationUpdate = false;
    bool m_PausedByResign = false;
    bool m_AccelerationReceived = false;
    int m_AccelerometerCountdown = 0;
    float m_ContentScale = 1.0F;
};

// The one application controller of the process (null before it exists).
AppController* GetAppController();
CorvidViewController* GetRootViewController();
void SetForceOrientationUpdate(bool force);
void ApplyRequestedOrientation();

// 30 when the target is 0 or less, at most 60.
int FrameTimerRate(int targetFrameRate);
// The display link's frame interval for a rate: 60 / rate, at least 1.
int DisplayLinkFrameInterval(int framesPerSecond);
// The launch image for a device and a bundle's supported interface orientations.
std::string ChooseSplashImage(bool isPad, int deviceOrientation, const std::vector<std::string>& supportedOrientations, float screenScale);
// Engine orientations 1 and 2 are portrait, 3 and 4 landscape.
bool CrossesPortraitLandscape(int from, int to);
