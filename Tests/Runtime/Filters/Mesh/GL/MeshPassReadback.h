/*
 * Brings up the device, shader runtime and object world that pixel tests share, and takes them
 * down again in reverse. A derived fixture makes its material from shader text and its meshes
 * through the world, then starts a picture with BeginFrame. The channel binding returned there
 * goes to the draw calls, after which the target is read back.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/RendererWorld.h"

typedef std::vector<uint8_t> Pixels;

// Meshes drawn on Mesa with a material's first pass and no camera: the view and
// projection are the identity, so meshes are given in clip space.
class MeshPassReadback : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        world.reset(new RendererWorld());
    }
    void TearDown() override
    {
        // The world and then the leftover materials and shaders are destroyed while the device and
        // shader runtime still exist. The device pointer is cleared just before the base fixture
        // ends.
        world.reset();
        DestroyAllObjectsOf({kClassIDMaterial, kClassIDShader}, Shader::GetDefaultShader());
        Shader::DestroyErrorShader();
        ClearFixedFunctionProgramCaches();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    Corvid::Material* NewMaterial(const std::string& shaderText)
    {
        Shader* shader = NewObject<Shader>();
        // Whatever parsing prints is captured, so it shows only as the message of a failed support
        // check.
        testing::internal::CaptureStdout();
        shader->SetScriptText(shaderText);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(shader->IsSupported()) << console;
        return Corvid::Material::NewForShader(shader, 0);
    }
    Mesh& NewMesh()
    {
        Mesh& mesh = world->Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        mesh.WakeUp(kWakeUpCreatedByCode);
        return mesh;
    }

    // A cleared target and the material's pass applied; its channel binding.
    const ChannelAssigns& BeginFrame(Corvid::Material& material)
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0F, 0);
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
        Device().SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, kUnitScale);
        // The statistics restart with each frame, so a batch count read later covers only the
        // draws made since this call.
        Device().ResetFrameStats();
        const ChannelAssigns* channels = material.ApplyPassState(0, 0);
        EXPECT_NE(nullptr, channels);
        return *channels;
    }

    std::unique_ptr<RendererWorld> world;
};
