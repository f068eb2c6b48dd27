// A test-renderer cube drawn through a camera's render loop on the ES 2.0 device
// with shaders that read the light built-ins: the pixels show what the lights
// handed the device.
#include <GLES2/gl2.h>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// The cube's front face looks back at the camera: its normal is -z.
const char* const kVertexProgram =
    "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n";

std::string GlslPass(const std::string& tags, const std::string& state, const std::string& uniforms, const std::string& colour)
{
    return "Pass { Tags { " + tags + " } " + state + " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n" + kVertexProgram +
        "#ifdef FRAGMENT\n" + uniforms + "void main() { gl_FragColor = " + colour + "; }\n#endif\n\" } }" +
        " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } ";
}

const std::string kLitShader =
    "Shader \"Lit\" { SubShader { " +
    GlslPass("\"LightMode\" = \"ForwardBase\"", "ZTest LEqual Cull Off",
        "uniform lowp vec4 _LightColor0;\nuniform highp vec4 _WorldSpaceLightPos0;\nuniform highp vec4 corvid_SHAr;\n",
        "vec4(_LightColor0.rgb * max(0.0, dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz)) + vec3(corvid_SHAr.w, 0.0, 0.0), 1.0)") +
    GlslPass("\"LightMode\" = \"ForwardAdd\"", "ZTest LEqual ZWrite Off Cull Off Blend One One", "uniform lowp vec4 _LightColor0;\n",
        "vec4(_LightColor0.rgb, 0.0)") +
    "} SubShader { " +
    GlslPass("\"LightMode\" = \"Vertex\"", "ZTest LEqual Cull Off",
        "uniform lowp vec4 corvid_LightColor0;\nuniform lowp vec4 corvid_LightColor1;\nuniform lowp vec4 glstate_lightmodel_ambient;\n",
        "vec4(corvid_LightColor0.rgb + corvid_LightColor1.rgb + glstate_lightmodel_ambient.rgb, 1.0)") +
    "} }";

class LitFrameReadback : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        settings = static_cast<RenderSettings*>(CreateObjectOfClass(kClassIDRenderSettings, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        settings->ResetToDefaults();
        settings->SetAmbientLight(ColorRGBAf(0.2F, 0.0F, 0.0F, 1.0F));
        SetManagerByIndex(kManagerRenderSettings, settings);
        quality.ResetToDefaults();
        quality.GetLevels()[size_t(quality.GetCurrentIndex())].pixelLightCount = 2;
        SetManagerByIndex(kManagerQualitySettings, &quality);

        camera = AddComponentTo<Camera>(*MakeGameObject(Vector3f(0, 0, 0), Quaternionf::identity));
        camera->SetAspect(1.0F);
        Shader* shader = NewObject<Shader>();
        shader->SetScriptText(kLitShader);
        material = NewObject<Corvid::Material>();
        material->SetShader(shader);
        renderer.materials.push_back(PPtr<Corvid::Material>(material));
    }
    void TearDown() override
    {
        for (Corvid::GameObject* gameObject : made)
        {
            for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
            {
                Corvid::Component* component = gameObject->GetComponentAtIndex(i);
                gameObject->RemoveComponentAtIndex(i);
                DestroyObjectNow(component);
            }
            DestroyObjectNow(gameObject);
        }
        for (ClassID classID : {kClassIDMaterial, kClassIDShader})
        {
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
                if (object != Shader::GetDefaultShader())
                    DestroyObjectNow(object);
        }
        SetManagerByIndex(kManagerQualitySettings, nullptr);
        SetManagerByIndex(kManagerRenderSettings, nullptr);
        DestroyObjectNow(settings);
        Shader::DestroyErrorShader();
        CleanupShaderRuntime();
        ClearFixedFunctionProgramCaches();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    Corvid::GameObject* MakeGameObject(const Vector3f& position, const Quaternionf& rotation)
    {
        Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>();
        Transform* transform = NewObject<Transform>();
        gameObject->AttachComponent(*transform);
        transform->SetPositionAndRotation(position, rotation);
        made.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    T* AddComponentTo(Corvid::GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        component->ResetToDefaults();
        gameObject.AttachComponent(*component);
        gameObject.MakeActive();
        return component;
    }
    Light* AddLight(int type, const Vector3f& position, const ColorRGBAf& color)
    {
        Light* light = AddComponentTo<Light>(*MakeGameObject(position, Quaternionf::identity));
        light->SetType(type);
        light->SetColor(color);
        light->SetRange(50.0F);
        light->WakeUp(0);
        return light;
    }

    std::array<uint8_t, 4> Render(int path)
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearColor | kGfxClearDepth, black, 1.0F, 0);
        Device().SetProjectionMatrix(camera->CurrentProjection());
        VisibleNodes& visible = camera->GetVisibleNodes();
        visible.resize_uninitialized(0);
        visible.push_back(VisibleNode{renderer.UpdatedTransformInfo(), &renderer, 0.999F});
        RunRenderLoop(camera->GetRenderLoop(), path, visible, false);
        return ReadPixel(kSize / 2, kSize / 2);
    }

    RenderSettings* settings = nullptr;
    QualitySettings quality{kMemBaseObject, kCreationModeNormal};
    Camera* camera = nullptr;
    Corvid::Material* material = nullptr;
    TestRenderer renderer{AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))};
    std::vector<Corvid::GameObject*> made;
};
}

// The sun shines along +z onto the face, the point light adds its own pass; the
// ambient colour arrives through the SH vectors.
TEST_F(LitFrameReadback, ForwardBaseAndAddPassesSumTheLights)
{
    AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, 0.5F, 0.0F, 1.0F));
    AddLight(kLightPoint, Vector3f(0, 0, 3), ColorRGBAf(0.0F, 0.0F, 0.25F, 1.0F));
    const std::array<uint8_t, 4> pixel = Render(kRenderingPathForward);
    EXPECT_NEAR(51, pixel[0], 2) << "ambient 0.2";
    EXPECT_NEAR(128, pixel[1], 2) << "the main light";
    EXPECT_NEAR(64, pixel[2], 2) << "the point light's add pass";
    EXPECT_EQ(0, ReadPixel(0, 0)[1]) << "the cube does not fill the view";
}

// The same lights as fixed-function light slots: both reach the vertex lights, the
// ambient colour the device's (at half strength).
TEST_F(LitFrameReadback, VertexLitPassReadsTheDeviceLights)
{
    AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, 0.5F, 0.0F, 1.0F));
    AddLight(kLightPoint, Vector3f(0, 0, 3), ColorRGBAf(0.0F, 0.0F, 0.25F, 1.0F));
    const std::array<uint8_t, 4> pixel = Render(kRenderingPathVertexLit);
    EXPECT_NEAR(26, pixel[0], 2) << "half the ambient";
    EXPECT_NEAR(128, pixel[1], 2);
    EXPECT_NEAR(64, pixel[2], 2);
}
