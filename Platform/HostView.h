#pragma once
#include <span>
#include "Platform/HostApplication.h"

// The drawable layer behind a GL view: its bounds in points, the pixels per point
// its drawable takes and the drawable's properties.
enum HostColorFormat
{
    kHostColorRGBA8 = 0,
    kHostColorRGB565 = 1
};

struct HostGLLayer
{
    HostRect bounds = {0.0, 0.0, 0.0, 0.0};
    double contentsScale = 1.0;
    bool opaque = false;
    bool retainedBacking = true;
    HostColorFormat colorFormat = kHostColorRGBA8;
};

// A view of the window. Its bounds are in points; the transform is a rotation in
// radians about the view's centre. Touch handlers get the changed touches and the
// event's full set.
class HostView : public HostInputReceiver
{
public:
    HostRect bounds = {0.0, 0.0, 0.0, 0.0};
    double rotation = 0.0;
    double contentScaleFactor = 1.0;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    HostGLLayer layer;

    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override;
    void HandleAcceleration(float, float, float, double) override {}
    void HandleDeviceOrientation(int) override {}

protected:
    virtual void TouchesBegan(std::span<const HostTouch> changed, std::span<const HostTouch> all) {}
    virtual void TouchesMoved(std::span<const HostTouch> changed, std::span<const HostTouch> all) {}
    virtual void TouchesEnded(std::span<const HostTouch> changed, std::span<const HostTouch> all) {}
    virtual void TouchesCancelled(std::span<const HostTouch> changed, std::span<const HostTouch> all) {}
};

// The window's root view controller: asked before the interface follows a device
// rotation, told before and after it turns.
class HostViewController
{
public:
    virtual ~HostViewController() {}
    virtual bool ShouldAutorotateToInterfaceOrientation(int orientation) = 0;
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) = 0;
    virtual void DidRotateFromInterfaceOrientation(int orientation) = 0;
};

// Device orientations 1 to 4 turn the interface when the controller agrees; faces up
// and down and unknown leave it.
class HostWindow
{
public:
    explicit HostWindow(HostViewController& controller);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void MakeKeyAndVisible() { m_Visible = true; }
    bool IsVisible() const { return m_Visible; }
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    // The status bar's orientation, when the application turns its view itself.
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    void DeviceOrientationChanged(int orientation);

private:
    HostViewController& m_Controller;
    int m_InterfaceOrientation = 1;
    bool m_Visible = false;
};
