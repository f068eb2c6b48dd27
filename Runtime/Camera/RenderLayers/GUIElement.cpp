#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(GUIElement)

void GUIElement::JoinUpdateManager()
{
    GUILayer::QueueRequest(true, GetInstanceID());
}

void GUIElement::LeaveUpdateManager()
{
    GUILayer::QueueRequest(false, GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf rect = GetScreenRect(cameraRect);
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}
