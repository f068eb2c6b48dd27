#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class DynamicVBO;
class Shader;
class Texture;
class Transform;

// One GUI layer pass over its camera, handed to each element it draws. The pass holds the
// pixel-space matrices over the camera rectangle, so elements draw straight into the
// device's chunks; what the pass's GUI textures share is found by the first of them.
struct GUILayerPass
{
    Rectf cameraRect;
    DynamicVBO* chunks;
    Shader* textureShader;
    // The last GUI texture's texture as resolved and measured in this pass: nothing is
    // destroyed or resized while a pass draws, so an element naming the same ID reuses it.
    InstanceID textureID = kInstanceIDNone;
    Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    int textureMipLimit = 0;
};

// A screen-space element placed by its transform in viewport units. It takes part in the
// GUI layers' drawing while active and enabled; enrolment waits for the next layer pass.
class GUIElement : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, kClassIDGUIElement)

    GUIElement(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}

    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    // cameraRect is the camera's pixel viewport; the element draws relative to it.
    virtual void RenderElement(const Rectf& cameraRect) = 0;
    // Pixels relative to the camera viewport, y up.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Half-open: the left and bottom edges hit, the right and top ones miss.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    // Drawn by a layer pass, which has found the element's transform (null without one). An
    // element that sets matrices of its own restores them.
    virtual void RenderInLayerPass(GUILayerPass& pass, Transform* transform) { RenderElement(pass.cameraRect); }

protected:
    // The transform's world position and lossy world scale, in viewport units; the origin
    // and unit scale without a transform.
    struct Placement
    {
        Vector3f position;
        Vector3f scale;
    };
    Placement GetPlacement();
    static Placement GetPlacement(Transform* transform);
};
