#pragma once
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Support/TestRenderer.h"

// A component that runs the test's handler when its game object gets "OnPreCull".
class CameraMessageProbe : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(CameraMessageProbe, Behaviour, 210)
    CameraMessageProbe(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    static void InitializeClass();
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}

    std::function<void()> onPreCull;
};

// The skybox component as the clear-flag upgrade sees it: its class and enabled flag.
class SkyboxStandIn : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(SkyboxStandIn, Behaviour, 45)
    SkyboxStandIn(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
};

// A render texture as cameras see it: its class and size.
class TargetTextureStandIn : public Texture
{
    CORVID_DECLARE_OBJECT_CLASS(TargetTextureStandIn, Texture, kClassIDRenderTexture)
    TargetTextureStandIn(MemoryLabel label, CreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return 2; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    bool HasMipMap() const override { return false; }
    void ReloadToGfxDevice() override {}

    int width = 64;
    int height = 32;
};

// A renderer component as the occlusion binding sees it: an object of the
// renderer class whose renderer side is a test renderer.
class RendererStandIn : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(RendererStandIn, Corvid::Component, kClassIDRenderer)
    RendererStandIn(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode) {}

    TestRenderer renderer;
};

// A render manager and a scene in their manager slots; game objects with a
// transform and a camera, destroyed at the end.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Active and enabled, so it is registered with the render manager.
    Camera* MakeCamera(const char* name, float depth = 0.0F, bool active = true);
    Corvid::GameObject* MakeGameObject(const char* name, bool active = true);
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject);
    // A camera drawing into a new 64 x 32 target texture.
    Camera* MakeTextureCamera(const char* name, float depth = 0.0F);

    std::unique_ptr<RenderManager> renderManager;
    std::unique_ptr<Corvid::Scene> scene;
    std::vector<Corvid::GameObject*> made;
    std::vector<Object*> madeObjects;
};

// The camera's game object names, in list order.
std::vector<std::string> CameraNames(const RenderManager::CameraContainer& cameras);
