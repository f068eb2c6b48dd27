#pragma once
#include <string>

class Camera;
class Shader;
namespace Corvid { class Component; }

// Draws one culled camera: depth textures, target and viewport, built-in values,
// clear, the render loop or a replacement shader, the post-render steps and the
// release of the frame's temporary textures. A null shader uses the camera's own.
void RenderCamera(Camera& camera, int renderFlags, Shader* shader, const std::string& tag);

// The steps of a render that other subsystems draw; unset ones are skipped.
struct CameraRenderHooks
{
    // Lens flares, for a camera whose game object has an enabled flare layer.
    void (*renderFlares)(Camera& camera) = nullptr;
    // The game object's enabled GUI layer.
    void (*renderGUILayer)(Camera& camera, Corvid::Component& guiLayer) = nullptr;
};
CameraRenderHooks& GetCameraRenderHooks();
