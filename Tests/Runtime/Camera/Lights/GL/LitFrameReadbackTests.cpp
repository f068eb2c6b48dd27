// Lit frames of a camera on the ES 2.0 device with shaders that read the light
// built-ins: the pixels show what the lights, the fog and the sky handed the device.
// A test-renderer cube and a mesh renderer on a mesh read from its stored form.
#include <GLES2/gl2.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/GLNameTexture.h"

namespace
{
typedef std::array<uint8_t, 4> Pixel;

// The vertex stage hands the fragment stage the world-space normal: a fixed -z for
// the test renderer ("fixed": its buffer holds positions only), the mesh's own
// ("mesh").
std::string VertexProgram(const std::string& normal)
{
    const bool meshNormal = normal == "mesh";
    return std::string("#ifdef VERTEX\nattribute vec4 _glesVertex;\n") + (meshNormal ? "attribute vec3 _glesNormal;\n" : "") +
        "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\nvarying highp vec3 normal;\n"
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = " +
        (meshNormal ? "(_Object2World * vec4(_glesNormal, 0.0)).xyz" : "vec3(0.0, 0.0, -1.0)") + "; }\n#endif\n";
}

std::string GlslPass(const std::string& normal, const std::string& tags, const std::string& state, const std::string& uniforms, const std::string& colour)
{
    return "Pass { Tags { " + tags + " } " + state + " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n" + VertexProgram(normal) +
        "#ifdef FRAGMENT\nvarying highp vec3 normal;\n" + uniforms + "void main() { gl_FragColor = " + colour + "; }\n#endif\n\" } }" +
        " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } ";
}

// Forward: the main light by the normal, the ambient from the SH vectors' w in red;
// each add pass its light's colour, fogged towards black. Vertex-lit: the first two
// device lights and the device ambient.
std::string LitShader(const std::string& normal)
{
    return "Shader \"Lit\" { SubShader { " +
        GlslPass(normal, "\"LightMode\" = \"ForwardBase\"", "ZTest LEqual Cull Off",
            "uniform lowp vec4 _LightColor0;\nuniform highp vec4 _WorldSpaceLightPos0;\nuniform highp vec4 corvid_SHAr;\n",
            "vec4(_LightColor0.rgb * max(0.0, dot(normalize(normal), _WorldSpaceLightPos0.xyz)) + vec3(corvid_SHAr.w, 0.0, 0.0), 1.0)") +
        GlslPass(normal, "\"LightMode\" = \"ForwardAdd\"", "ZTest LEqual ZWrite Off Cull Off Blend One One Fog { Color (0,0,0,0) }",
            "uniform lowp vec4 _LightColor0;\n", "vec4(_LightColor0.rgb, 0.0)") +
        "} SubShader { " +
        GlslPass(normal, "\"LightMode\" = \"Vertex\"", "ZTest LEqual Cull Off",
            "uniform lowp vec4 corvid_LightColor0;\nuniform lowp vec4 corvid_LightColor1;\nuniform lowp vec4 glstate_lightmodel_ambient;\n",
            "vec4(corvid_LightColor0.rgb + corvid_LightColor1.rgb + glstate_lightmodel_ambient.rgb, 1.0)") +
        "} }";
}

// A flat cyan sky that fog never touches.
std::string SkyShader()
{
    std::string passes;
    for (int face = 0; face < 6; ++face)
        passes += " Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) }";
    return "Shader \"Sky\" { SubShader {" + passes + " } }";
}

const Pixel kSky = {0, 255, 255, 255};

class LitFrameReadback : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        buildSettings = Make<BuildSettings>();
        SetManagerByIndex(kManagerBuildSettings, buildSettings);
        Renderer::InitializeIdentityTransform();
        renderSettings->SetAmbientLight(ColorRGBAf(0.2F, 0.0F, 0.0F, 1.0F));
        renderSettings->SetSkyboxMaterial(MakeMaterial(MakeShader(SkyShader())));
        quality->GetLevels()[size_t(quality->GetCurrentIndex())].pixelLightCount = 2;

        camera = MakeCamera();
        camera->SetAspect(1.0F);
        camera->SetClearFlags(kClearSkybox);
        cubeMaterial = MakeMaterial(MakeShader(LitShader("fixed")));
        cube.materials.push_back(PPtr<Corvid::Material>(cubeMaterial));
    }
    void TearDown() override
    {
        // Renderers leave the scene on deactivation, before it goes with the frame.
        for (MeshRenderer* renderer : meshRenderers)
            renderer->GetGameObject().MakeInactive(0);
        TearDownFrame();
        SetManagerByIndex(kManagerBuildSettings, nullptr);
        UpdateAllPendingRenderers();
        Renderer::CleanupIdentityTransform();
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    // The sun shines along +z onto the faces looking back at the camera; the point
    // light in front of them gets an add pass of its own.
    void AddSunAndPointLight()
    {
        AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, 0.5F, 0.0F, 1.0F));
        AddLight(kLightPoint, Vector3f(0, 0, 3), ColorRGBAf(0.0F, 0.0F, 0.25F, 1.0F));
    }
    Light* AddLight(int type, const Vector3f& position, const ColorRGBAf& color)
    {
        Corvid::GameObject* gameObject = MakeGameObject("Light");
        gameObject->QueryComponent<Transform>()->SetPosition(position);
        Light* light = AddComponent<Light>(*gameObject);
        light->SetType(type);
        light->SetColor(color);
        light->SetRange(50.0F);
        gameObject->MakeActive();
        light->WakeUp(0);
        return light;
    }

    // A 2 x 2 square one unit in front of its object, written to its stored form and
    // read back into a new mesh as a level load does: its left half a quad with normals
    // -z, its right half one with normals +z.
    Mesh& TwoFacedSquareReadFromData()
    {
        Mesh* source = Make<Mesh>();
        std::vector<Vector3f> positions, normals;
        std::vector<uint32_t> triangles;
        for (float side : {-1.0F, 1.0F})
        {
            const uint32_t first = uint32_t(positions.size());
            for (const Vector3f& corner : {Vector3f(0, -1, -1), Vector3f(side, -1, -1), Vector3f(0, 1, -1), Vector3f(side, 1, -1)})
            {
                positions.push_back(corner);
                normals.push_back(Vector3f(0, 0, side));
            }
            for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u})
                triangles.push_back(first + index);
        }
        source->SetVertices(positions.data(), int(positions.size()));
        source->SetNormals(normals.data(), int(normals.size()));
        source->SetSubMeshIndices32(triangles.data(), int(triangles.size()), 0, false);
        source->RecalculateBounds();
        const Bytes stored = WriteObjectFields(*source);
        Mesh* loaded = Make<Mesh>();
        EXPECT_EQ(stored.size(), ReadObjectFields(stored, *loaded));
        loaded->WakeUp(kWakeUpLoadedOnMainThread);
        return *loaded;
    }
    // A mesh renderer five units ahead with the normal-reading lit material, or another.
    MeshRenderer& AddMeshRenderer(Mesh& mesh, Corvid::Material* material = nullptr)
    {
        Corvid::GameObject* gameObject = MakeGameObject("Mesh");
        gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
        AddComponent<MeshFilter>(*gameObject)->SetSharedMeshObject(&mesh);
        MeshRenderer* renderer = AddComponent<MeshRenderer>(*gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(material != nullptr ? material : MakeMaterial(MakeShader(LitShader("mesh")))));
        gameObject->MakeActive();
        meshRenderers.push_back(renderer);
        return *renderer;
    }

    // The frame with the cube as the only visible renderer.
    Pixel RenderCube(int path)
    {
        camera->SetRenderingPath(path);
        SetVisible(*camera, {&cube});
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
        return ReadPixel(kSize / 2, kSize / 2);
    }
    // The frame with what the camera's culling finds in the scene.
    Pixel RenderScene(int path)
    {
        camera->SetRenderingPath(path);
        UpdateAllPendingRenderers();
        camera->Cull();
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
        return ReadPixel(kSize / 2, kSize / 2);
    }
    static void ExpectPixel(const Pixel& expected, const Pixel& actual, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(int(expected[size_t(i)]), int(actual[size_t(i)]), 2) << what << ", channel " << i;
    }
    // The whole target after a frame of a 2 x 2 square facing the camera at depth z: the
    // pixels whose centres fall inside its projection by the camera's field of view show
    // the colours of its left and right halves, all others the sky.
    void ExpectSquareAt(float z, const Pixel& left, const Pixel& right, const char* what)
    {
        const float halfSide = kSize * 0.5F / (z * std::tan(camera->GetFov() * 0.5F * 3.14159265F / 180.0F));
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const float cx = x + 0.5F - kSize * 0.5F, cy = y + 0.5F - kSize * 0.5F;
                const bool inside = std::fabs(cx) < halfSide && std::fabs(cy) < halfSide;
                const Pixel& expected = !inside ? kSky : cx < 0 ? left : right;
                const Pixel actual = ReadPixel(x, y);
                bool near = true;
                for (size_t i = 0; i < 3; ++i)
                    near = near && std::abs(int(expected[i]) - int(actual[i])) <= 2;
                if (!near && ++wrong <= 4)
                    ADD_FAILURE() << what << ": pixel " << x << ", " << y << " is " << int(actual[0]) << " " << int(actual[1]) << " "
                                  << int(actual[2]) << ", expected " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
            }
        EXPECT_EQ(wrong, 0) << what;
    }

    BuildSettings* buildSettings = nullptr;
    Camera* camera = nullptr;
    Corvid::Material* cubeMaterial = nullptr;
    TestRenderer cube{AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))};
    std::vector<MeshRenderer*> meshRenderers;
};

// Forward: ambient 0.2 red through the SH vectors, the main light's 0.5 green, the
// point light's add pass 0.25 blue. Vertex-lit: both lights as device lights and
// the device's ambient at half strength.
const Pixel kForwardLit = {51, 128, 64, 255};
const Pixel kVertexLit = {26, 128, 64, 255};
}

TEST_F(LitFrameReadback, BothPathsLightTheCubeAndTheSkyFillsTheRest)
{
    AddSunAndPointLight();
    ExpectPixel(kForwardLit, RenderCube(kRenderingPathForward), "forward");
    ExpectPixel(kSky, ReadPixel(0, 0), "forward sky");
    ExpectPixel(kVertexLit, RenderCube(kRenderingPathVertexLit), "vertex-lit");
    ExpectPixel(kSky, ReadPixel(0, 0), "vertex-lit sky");
}

// The first mesh drawn through a camera: found by culling, its normals read from the
// stored mesh, lit as the cube is on both paths where it faces the sun and keeping the
// ambient and the point light's pass (which does not look at the normal) where it faces
// away, within the silhouette the camera's numbers give it.
TEST_F(LitFrameReadback, AMeshRendererOnAStoredMeshIsLitAsTheCubeIs)
{
    AddSunAndPointLight();
    const Pixel facingAway = {51, 0, 64, 255};
    MeshRenderer& mesh = AddMeshRenderer(TwoFacedSquareReadFromData());
    RenderScene(kRenderingPathForward);
    ExpectSquareAt(4, kForwardLit, facingAway, "forward");
    RenderScene(kRenderingPathVertexLit);
    ExpectSquareAt(4, kVertexLit, kVertexLit, "vertex-lit");

    // Turned half round, the square stands a unit further off and its halves have swapped
    // sides with their normals turned: the one facing the sun is on the left again.
    mesh.GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265F));
    RenderScene(kRenderingPathForward);
    ExpectSquareAt(6, kForwardLit, facingAway, "turned half round");
}

// Fog of each mode mixes the fog colour into every lit pass by the depth of the
// face (the add pass fades to black, so the lights' sum fades as one); the sky
// stays unfogged.
TEST_F(LitFrameReadback, FogMixesTheLitFacesAndLeavesTheSky)
{
    AddSunAndPointLight();
    const ColorRGBAf fogColor(0.6F, 0.2F, 0.4F, 1.0F);
    renderSettings->SetFogColor(fogColor);
    // The depth the fog is computed from: the face's clip-space z.
    const Matrix4x4f& projection = camera->CurrentProjection();
    const float z = projection.Get(2, 2) * -4.0F + projection.Get(2, 3);
    const struct
    {
        const char* name;
        bool fog;
        int mode;
        float start, end, density;
        float visible;
    } cases[] = {
        {"fog off", false, 3, 0, 2, 0.2F, 1.0F},
        {"linear, ending before the face", true, 1, 0, 2, 0, 0.0F},
        {"linear, starting past the face", true, 1, 1000, 2000, 0, 1.0F},
        {"linear, the face within", true, 1, 0, 10, 0, (10 - z) / 10},
        {"exponential", true, 2, 0, 0, 0.1F, std::exp(-0.1F * z)},
        {"squared exponential", true, 3, 0, 0, 0.2F, std::exp(-(0.2F * z) * (0.2F * z))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderSettings->SetUseFog(c.fog);
        renderSettings->SetFogMode(c.mode);
        renderSettings->SetLinearFogStart(c.start);
        renderSettings->SetLinearFogEnd(c.end);
        renderSettings->SetFogDensity(c.density);
        renderSettings->ApplyFog();
        for (int path : {kRenderingPathForward, kRenderingPathVertexLit})
        {
            const Pixel& lit = path == kRenderingPathForward ? kForwardLit : kVertexLit;
            const float fog[3] = {fogColor.r, fogColor.g, fogColor.b};
            Pixel expected = lit;
            for (int i = 0; i < 3; ++i)
                expected[size_t(i)] = uint8_t(std::lround(fog[i] * 255.0F * (1.0F - c.visible) + lit[size_t(i)] * c.visible));
            ExpectPixel(expected, RenderCube(path), path == kRenderingPathForward ? "forward" : "vertex-lit");
            ExpectPixel(kSky, ReadPixel(0, 0), "sky");
        }
    }
}

// The built-in lit shaders on the forward path: their fixed-function passes are lit
// by the device's lights, so the face towards the sun shows the ambient plus the
// diffuse term (white texture, combined with the lighting at double strength); the
// face turned away is culled.
TEST_F(LitFrameReadback, TheBuiltinLitShadersAreLitByTheSunOnTheForwardPath)
{
    const float sunGreen = 0.25F, ambientRed = 0.2F;
    AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, sunGreen, 0.0F, 1.0F));
    // The device ambient is the scene's at half strength; N.L is 1 on the lit face.
    const uint8_t ambient = uint8_t(std::lround(2.0F * 0.5F * ambientRed * 255.0F));
    const Pixel facingSun = {ambient, uint8_t(std::lround(2.0F * sunGreen * 1.0F * 255.0F)), 0, 255};
    const char* root = getenv("CORVID_SOURCE_DIR");
    ASSERT_NE(nullptr, root);
    Mesh& square = TwoFacedSquareReadFromData();
    GLNameTexture white;
    const uint8_t texel[4] = {255, 255, 255, 255};
    white.Fill(texel);
    for (const char* file : {"Normal-Diffuse.shader", "Normal-VertexLit.shader"})
    {
        SCOPED_TRACE(file);
        std::string text;
        ASSERT_TRUE(ReadFileToString(std::string(root) + "/Content/Resources/" + file, text));
        Corvid::Material* material = MakeMaterial(MakeShader(text));
        // No highlight, so that the face shows the diffuse term alone.
        material->SetColor(FastPropertyName("_SpecColor"), ColorRGBAf(0, 0, 0, 0));
        material->SetTexture(FastPropertyName("_MainTex"), &white);
        MeshRenderer& mesh = AddMeshRenderer(square, material);
        RenderScene(kRenderingPathForward);
        ExpectSquareAt(4, facingSun, kSky, file);
        mesh.GetGameObject().MakeInactive(0);
        material->SetTexture(FastPropertyName("_MainTex"), nullptr);
    }
}
