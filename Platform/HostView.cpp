/*
 * Sends a view's touches to the handler for their phase and turns a window's interface when the
 * device turns. The window observes orientation from construction to destruction.
 */
#include "Platform/HostView.h"

namespace
{
    const double kRotationDuration = 0.3;
}

void HostView::HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all)
{
    // One event carries one phase for its changed touches.
    if (changed.empty())
        return;
    switch (changed.front().phase)
    {
    case kHostTouchBegan: TouchesBegan(changed, all); break;
    case kHostTouchMoved:
    case kHostTouchStationary: TouchesMoved(changed, all); break;
    case kHostTouchEnded: TouchesEnded(changed, all); break;
    case kHostTouchCancelled: TouchesCancelled(changed, all); break;
    }
}

HostWindow::HostWindow(HostViewController& controller) : m_Controller(controller)
{
    HostSetOrientationObserver([this](int orientation) { DeviceOrientationChanged(orientation); });
}

HostWindow::~HostWindow()
{
    // The observer captured this, so it must not outlive the window.
    HostSetOrientationObserver(nullptr);
}

void HostWindow::DeviceOrientationChanged(int orientation)
{
    if (orientation < 1 || orientation > 4 || orientation == m_InterfaceOrientation)
        return;
    if (!m_Controller.ShouldAutorotateToInterfaceOrientation(orientation))
        return;
    const int from = m_InterfaceOrientation;
    m_Controller.WillRotateToInterfaceOrientation(orientation, kRotationDuration);
    // Changed between the two calls: the window still reports the old orientation during the first
    // and already the new one during the second.
    m_InterfaceOrientation = orientation;
    m_Controller.DidRotateFromInterfaceOrientation(from);
}
