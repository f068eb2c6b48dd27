/*
 * Provides the scene in which the element tests run: a registered render manager, one camera with
 * a GUI layer, and helpers that build elements and read back what was drawn. A test makes
 * elements, renders through the layer and inspects the device's draws. The manager slot and the
 * layer's request queue are shared beyond one test, so SetUp and TearDown put both in order.
 */
#pragma once
#include <memory>
#include "Tests/Runtime/GUI/Drawing/GUIDrawingTest.h"
#include "Tests/Support/GUIElementScene.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"

// Screen elements on game objects of their own and a camera with a GUI layer over a
// 480 x 320 window, drawn on the recording device.
class GUIElements : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        GUIDrawingTest::SetUp();
        MakeBuiltins(false);
        renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, 480.0F, 320.0F));
        // The slot holds a plain pointer while the fixture keeps ownership, so TearDown has to
        // clear it before the manager is freed.
        SetManagerByIndex(kManagerRenderManager, renderManager.get());
        texture = MakeTestTexture(16, 16);
        Corvid::GameObject& cameraObject = MakeGameObject("Camera");
        camera = AddComponent<Camera>(cameraObject);
        layer = AddComponent<GUILayer>(cameraObject);
        // Works off requests already queued, so that a test counting them starts from zero.
        GUILayer::ApplyPendingRequests();
    }
    void TearDown() override
    {
        // The components go while the render manager is still registered; then the slot is
        // emptied, the manager freed and the base fixture taken down last.
        scene.DestroyAll();
        SetManagerByIndex(kManagerRenderManager, nullptr);
        renderManager.reset();
        GUIDrawingTest::TearDown();
    }

    Corvid::GameObject& MakeGameObject(const char* name) { return scene.MakeGameObject(name); }
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject)
    {
        return scene.AddComponent<T>(gameObject);
    }
    // An active GUI texture at the viewport position with a viewport scale.
    GUITexture* MakeElement(Vector3f position, Vector3f scale, Rectf inset)
    {
        Corvid::GameObject& gameObject = MakeGameObject("Element");
        gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
        gameObject.QueryComponent<Transform>()->SetLocalScale(scale);
        GUITexture* element = AddComponent<GUITexture>(gameObject);
        element->SetTexture(texture);
        element->SetPixelInset(inset);
        // Transform, texture and inset are in place before the element wakes and becomes active.
        // Even then no layer draws it until the next pass applies its queued request.
        element->WakeUp(kWakeUpCreatedByCode);
        gameObject.MakeActive();
        return element;
    }
    // Each draw's first vertex x: which element a draw was.
    std::vector<float> DrawnLeftEdges() const
    {
        std::vector<float> edges;
        // at() throws for a draw without vertices instead of reading past the end.
        for (const GUIDraw& draw : device.draws)
            edges.push_back(draw.vertices.at(0).position.x);
        return edges;
    }

    std::unique_ptr<RenderManager> renderManager;
    GUIElementScene scene;
    Texture2D* texture = nullptr;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
};

// With zero scale the viewport adds nothing to an element's size, which leaves the pixel inset as
// the whole of it.
inline const Vector3f kNoScale(0.0F, 0.0F, 0.0F);
