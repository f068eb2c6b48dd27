/*
 * Connects a camera to the flare manager. InitializeClass installs the drawing step in the
 * camera's render hooks, while joining and leaving the update manager add and remove the camera on
 * the same game object; without such a camera both do nothing.
 */
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/FlareManager.h"

CORVID_IMPLEMENT_CLASS(FlareLayer)

namespace
{
void RenderCameraFlares(Camera& camera)
{
    FlareManager::Get().RenderFlares(camera);
}
}

void FlareLayer::InitializeClass()
{
    GetCameraRenderHooks().renderFlares = &RenderCameraFlares;
}

Camera* FlareLayer::FindCamera() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}

void FlareLayer::JoinUpdateManager()
{
    if (Camera* camera = FindCamera())
        FlareManager::Get().AddCamera(*camera);
}

void FlareLayer::LeaveUpdateManager()
{
    if (Camera* camera = FindCamera())
        FlareManager::Get().RemoveCamera(*camera);
}
