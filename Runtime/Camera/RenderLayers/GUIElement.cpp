/*
 * Gives screen elements their shared behaviour: queueing themselves with GUILayer by instance ID,
 * true to join and false to leave, testing a point against their rectangle, and reading position
 * and scale from a transform.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Graphics/Transform.h"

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
    // The left and low edges count, the far ones do not, so touching rectangles never both claim a
    // point: x = 10 with width 5 takes 10 but not 15.
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

GUIElement::Placement GUIElement::GetPlacement()
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    // A missing game object is passed on as a null transform, which yields zero position and unit
    // scale.
    return GetPlacement(gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr);
}

GUIElement::Placement GUIElement::GetPlacement(Transform* transform)
{
    if (transform == nullptr)
        return Placement{Vector3f(0.0F, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F)};
    // Without a parent the lossy scale is the local one; elements rarely have parents and
    // the general form costs more than the element's drawing.
    if (transform->GetParent() == nullptr)
        return Placement{transform->GetLocalPosition(), transform->GetLocalScale()};
    return Placement{transform->GetPosition(), transform->GetWorldScaleLossy()};
}
