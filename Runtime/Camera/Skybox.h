#pragma once

class Camera;
namespace Corvid { class Material; }

// Draws the sky cube just in front of the far plane around the camera: a
// six-pass shader gets one face per pass, any other is drawn as a cube-map sky.
void RenderSkybox(Corvid::Material* material, Camera& camera);
