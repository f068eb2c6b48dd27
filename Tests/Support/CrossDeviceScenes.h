#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TexEnv.h"
#include "External/hueform/TextureStage.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/VBO.h"

// Scenes drawn through the GfxDevice interface alone, so that each GL device draws
// the same frame: the ES 2.0 device's generated programs and the ES 1.1 device's
// fixed-function pipeline follow one lighting, texturing and fog model.
namespace CrossDeviceScenes
{
// Texture names the scenes bind; the test makes them with raw GL calls on each context.
enum
{
    kCheckerTexture = 901,
    kGradientTexture = 902,
    // Made by the scenes themselves, as a render texture's colour surface.
    kRenderTexture = 903
};

// The sheet the combiners are applied with; set by the test and filled by PrepareSheet.
inline const Hueform::PropertySheet*& Sheet()
{
    static const Hueform::PropertySheet* sheet = nullptr;
    return sheet;
}

inline FastPropertyName CheckerProperty()
{
    return FastPropertyName("_SceneChecker");
}

inline FastPropertyName GradientProperty()
{
    return FastPropertyName("_SceneGradient");
}

inline FastPropertyName RenderTextureProperty()
{
    return FastPropertyName("_SceneRenderTexture");
}

// The texture properties, bound to the test textures and the scenes' render texture.
inline void PrepareSheet(Hueform::PropertySheet& sheet)
{
    const struct
    {
        FastPropertyName name;
        int texture;
    } properties[3] = {{CheckerProperty(), kCheckerTexture}, {GradientProperty(), kGradientTexture}, {RenderTextureProperty(), kRenderTexture}};
    for (const auto& property : properties)
    {
        sheet.AddTextureProperty(property.name, TexEnv("white", kTexDim2D, kTexGenDisabled, nullptr));
        sheet.GetTexEnv(property.name)->AssignTexture(property.texture, kTexDim2D, nullptr, nullptr);
    }
}

struct Scene
{
    const char* name;
    void (*draw)(GfxDevice& device);
    // Per channel: one per pass over a pixel, the combiner scale applied to a lit colour, one for fog.
    int tolerance;
    // Only where no blend pass wrote.
    bool compareAlpha;
    // Fog by depth (this pipeline) and by eye distance (the programs) agree near the
    // centre only: the rest of the frame is not compared.
    float comparedRadius;
    // Set where the ES 2.0 device is known to draw it wrongly: the ES 1.1 frame's
    // centre is compared with this colour, derived from the fixed-function rules, instead.
    const float* expectedCenter = nullptr;
};

inline void Identity(GfxDevice& device)
{
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity.m_Data);
    device.SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, 0);
}

// Eye space: the square of half size z at depth z fills the frame.
inline void Perspective(GfxDevice& device)
{
    Matrix4x4f projection;
    Matrix4x4SetPerspective(projection, 90.0F, 1.0F, 0.5F, 20.0F);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity.m_Data);
    device.SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, 0);
}

inline void Clear(GfxDevice& device, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1.0F};
    device.Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
}

inline void States(GfxDevice& device, const BlendStateDesc& blend, float alphaRef, const DepthStateDesc& depth, int cull)
{
    RasterStateDesc raster;
    raster.cullMode = cull;
    device.SetBlendState(device.CreateBlendState(blend), alphaRef);
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetRasterState(device.CreateRasterState(raster));
}

inline void Opaque(GfxDevice& device)
{
    DepthStateDesc depth;
    depth.depthFunc = kFuncAlways;
    States(device, BlendStateDesc(), 0.0F, depth, kCullOff);
}

// Untextured: the vertex colour alone.
inline void NoTextures(GfxDevice& device)
{
    static TextureCombinersHandle none;
    device.SetTextureCombiners(&none, Sheet());
}

inline void Quad(GfxDevice& device, float x0, float y0, float x1, float y1, float z, const float color[4])
{
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateNormal(0.0F, 0.0F, 1.0F);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(uv[i][0], uv[i][1], 0.0F);
        device.ImmediateVertex(corners[i][0], corners[i][1], z);
    }
    device.ImmediateEnd();
}

inline void ClearsAndScissoredClears(GfxDevice& device)
{
    Clear(device, 0.2F, 0.4F, 0.6F);
    device.SetScissorRect(4, 6, 12, 10);
    const float red[4] = {1.0F, 0.0F, 0.0F, 1.0F};
    device.Clear(kGfxClearColor, red, 1.0F, 0);
    device.DisableScissor();
}

inline void BlendDepthAndAlphaTest(GfxDevice& device)
{
    Identity(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    DepthStateDesc write;
    write.depthFunc = kFuncLEqual;
    write.depthWrite = true;
    States(device, BlendStateDesc(), 0.0F, write, kCullOff);
    const float green[4] = {0.0F, 0.8F, 0.0F, 1.0F};
    Quad(device, -1.0F, -1.0F, 0.5F, 0.5F, 0.0F, green);
    // Behind the green one: only its uncovered part shows.
    const float blue[4] = {0.0F, 0.0F, 0.9F, 1.0F};
    Quad(device, -0.5F, -0.5F, 1.0F, 1.0F, 0.5F, blue);
    BlendStateDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    DepthStateDesc always;
    always.depthFunc = kFuncAlways;
    States(device, alpha, 0.0F, always, kCullOff);
    const float halfRed[4] = {1.0F, 0.0F, 0.0F, 0.5F};
    Quad(device, -1.0F, 0.25F, 1.0F, 0.75F, 0.0F, halfRed);
    // Alpha 0.3 fails a Greater 0.5 test: nothing of it shows.
    BlendStateDesc tested;
    tested.alphaTest = kFuncGreater;
    States(device, tested, 0.5F, always, kCullOff);
    const float faint[4] = {1.0F, 1.0F, 1.0F, 0.3F};
    Quad(device, -1.0F, -1.0F, 0.0F, 0.0F, 0.0F, faint);
}

// Two triangles of each winding; back faces culled under a view that mirrors z.
inline void CullUnderMirrors(GfxDevice& device, bool mirrored, bool userBackface)
{
    device.SetProjectionMatrix(Matrix4x4f::identity);
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[10] = -1.0F;
    device.SetViewMatrix(view.m_Data);
    device.SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, mirrored ? 8 : 0);
    device.SetUserBackfaceMode(userBackface);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    DepthStateDesc always;
    always.depthFunc = kFuncAlways;
    States(device, BlendStateDesc(), 0.0F, always, kCullBack);
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateColor(1.0F, 0.5F, 0.0F, 1.0F);
    const float clockwise[3][2] = {{-1.0F, -1.0F}, {-1.0F, 1.0F}, {0.0F, -1.0F}};
    for (const auto& v : clockwise)
        device.ImmediateVertex(v[0], v[1], 0.0F);
    device.ImmediateColor(0.0F, 0.5F, 1.0F, 1.0F);
    const float counterClockwise[3][2] = {{0.0F, -1.0F}, {1.0F, -1.0F}, {1.0F, 1.0F}};
    for (const auto& v : counterClockwise)
        device.ImmediateVertex(v[0], v[1], 0.0F);
    device.ImmediateEnd();
    device.SetUserBackfaceMode(false);
}

inline void CullPlain(GfxDevice& device) { CullUnderMirrors(device, false, false); }
inline void CullMirrored(GfxDevice& device) { CullUnderMirrors(device, true, false); }
inline void CullUserBackface(GfxDevice& device) { CullUnderMirrors(device, false, true); }
inline void CullMirroredAndUser(GfxDevice& device) { CullUnderMirrors(device, true, true); }

// Word bytes: scale, first source, operation, second source; sources 0 previous,
// 1 texture, 2 constant, 3 primary (+4 alpha, +8 one minus).
inline uint32_t Word(uint32_t scale, uint32_t first, uint32_t operation, uint32_t second)
{
    return scale << 24 | first << 16 | operation << 8 | second;
}

// One stage over the texture of the property with the given words. Each scene that
// applies it ends on NoTextures, so the next application is never taken as a repeat.
inline void ApplyOneStage(GfxDevice& device, const FastPropertyName& property, int texture, int filter, int wrap, uint32_t colorWord, uint32_t alphaWord,
    bool constant)
{
    static TextureStage stage;
    stage = TextureStage();
    stage.textureProperty = property.index;
    stage.colorCombiner = colorWord;
    stage.alphaCombiner = alphaWord;
    stage.hasConstantColor = constant;
    stage.constantColor = ShaderVectorValue{0.25F, 0.5F, 0.75F, 0.6F};
    static TextureCombinersHandle combiners;
    combiners.count = 1;
    combiners.stages = &stage;
    device.SetTextureParams(texture, kTexDim2D, filter, wrap, 1, false);
    device.SetTextureCombiners(&combiners, Sheet());
}

// One stage over the checker texture with the given colour and alpha words.
inline void CombinerScene(GfxDevice& device, uint32_t colorWord, uint32_t alphaWord, bool constant)
{
    Identity(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    Opaque(device);
    ApplyOneStage(device, CheckerProperty(), kCheckerTexture, kTexFilterNearest, kTexWrapRepeat, colorWord, alphaWord, constant);
    const float color[4] = {0.8F, 0.4F, 0.2F, 0.5F};
    Quad(device, -1.0F, -1.0F, 1.0F, 1.0F, 0.0F, color);
    NoTextures(device);
}

inline void CombineReplace(GfxDevice& device) { CombinerScene(device, Word(1, 1, 0, 0), Word(1, 5, 0, 4), false); }
inline void CombineModulateDouble(GfxDevice& device) { CombinerScene(device, Word(2, 1, 1, 3), Word(1, 5, 1, 7), false); }
inline void CombineAdd(GfxDevice& device) { CombinerScene(device, Word(1, 1, 2, 3), Word(1, 5, 0, 4), false); }
inline void CombineAddSignedQuad(GfxDevice& device) { CombinerScene(device, Word(4, 1, 3, 3), Word(1, 5, 0, 4), false); }
inline void CombineSubtract(GfxDevice& device) { CombinerScene(device, Word(1, 1, 4, 3), Word(1, 5, 0, 4), false); }
inline void CombineLerpByConstant(GfxDevice& device) { CombinerScene(device, Word(1, 1, 0x80 | 2, 3), Word(1, 5, 0, 4), true); }
inline void CombineConstantColor(GfxDevice& device) { CombinerScene(device, Word(1, 2, 1, 3), Word(1, 6, 0, 4), true); }
inline void CombineOneMinusTexture(GfxDevice& device) { CombinerScene(device, Word(1, 9, 1, 3), Word(1, 13, 0, 4), false); }

inline DeviceLightRecord Light(float x, float y, float z, float w, float r, float g, float b)
{
    DeviceLightRecord light = {};
    light.position = Vector4f(x, y, z, w);
    light.spotDirection = Vector4f(1.0F, 0.0F, 0.0F, 0.0F);
    light.color = ColorRGBAf(r, g, b, 1.0F);
    light.spotAngle = -1.0F;
    light.type = w == 0.0F ? kLightDirectional : kLightPoint;
    return light;
}

// Up to four directional and point lights on a quad facing the eye, the vertex colour
// feeding ambient and diffuse; the sums stay below 1.
inline void LitQuad(GfxDevice& device, int lights, int transformType, const Matrix4x4f& world)
{
    Perspective(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    DepthStateDesc write;
    write.depthFunc = kFuncLEqual;
    write.depthWrite = true;
    States(device, BlendStateDesc(), 0.0F, write, kCullOff);
    const float ambient[4] = {0.1F, 0.1F, 0.1F, 1.0F};
    device.SetAmbient(ambient);
    const DeviceLightRecord records[4] = {Light(0.0F, 0.0F, -1.0F, 0.0F, 0.3F, 0.2F, 0.1F), Light(-0.6F, 0.0F, -0.8F, 0.0F, 0.1F, 0.3F, 0.1F),
                                          Light(0.0F, 0.5F, -1.0F, 1.0F, 0.2F, 0.1F, 0.3F), Light(0.0F, -0.4F, -0.8F, 0.0F, 0.1F, 0.1F, 0.2F)};
    for (int i = 0; i < lights; ++i)
        device.SetLight(i, records[i]);
    device.DisableLights(lights);
    device.SetFFLighting(true, false, 2);
    const float black[4] = {0.0F, 0.0F, 0.0F, 1.0F};
    const float white[4] = {1.0F, 1.0F, 1.0F, 1.0F};
    device.SetMaterial(white, white, black, black, 0.0F);
    device.SetWorldMatrixAndType(world.m_Data, transformType);
    const float color[4] = {0.9F, 0.8F, 0.7F, 1.0F};
    Quad(device, -1.0F, -1.0F, 1.0F, 1.0F, 0.0F, color);
    device.SetFFLighting(false, false, 0);
    device.DisableLights(0);
}

inline Matrix4x4f AtDepth(float depth, float sx, float sy, float sz)
{
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[0] = sx;
    world.m_Data[5] = sy;
    world.m_Data[10] = sz;
    world.m_Data[14] = -depth;
    return world;
}

inline void OneLight(GfxDevice& device) { LitQuad(device, 1, 0, AtDepth(1.0F, 1.0F, 1.0F, 1.0F)); }
inline void FourLights(GfxDevice& device) { LitQuad(device, 4, 0, AtDepth(1.0F, 1.0F, 1.0F, 1.0F)); }
// A non-uniform scale: the normals need normalizing.
inline void NonUniformlyScaledLitQuad(GfxDevice& device) { LitQuad(device, 2, 4, AtDepth(1.0F, 1.0F, 0.5F, 3.0F)); }

inline void FogScene(GfxDevice& device, int mode)
{
    Perspective(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    Opaque(device);
    FogParams fog;
    fog.mode = mode;
    fog.start = 1.0F;
    fog.end = 6.0F;
    fog.density = 0.3F;
    fog.color = ColorRGBAf(0.0F, 0.2F, 0.9F, 1.0F);
    device.EnableFog(fog);
    device.SetWorldMatrixAndType(AtDepth(3.0F, 3.0F, 3.0F, 1.0F).m_Data, 0);
    const float color[4] = {0.9F, 0.7F, 0.1F, 1.0F};
    Quad(device, -1.0F, -1.0F, 1.0F, 1.0F, 0.0F, color);
    device.DisableFog();
}

// The fogged colour at eye depth 3: f x colour + (1 - f) x fog colour.
inline const float* FoggedColor(float f)
{
    static float colors[3][3];
    static int next = 0;
    float* color = colors[next++ % 3];
    const float surface[3] = {0.9F, 0.7F, 0.1F};
    const float fog[3] = {0.0F, 0.2F, 0.9F};
    for (int c = 0; c < 3; ++c)
        color[c] = f * surface[c] + (1.0F - f) * fog[c];
    return color;
}

inline void FogLinear(GfxDevice& device) { FogScene(device, kFogLinear); }
inline void FogExp(GfxDevice& device) { FogScene(device, kFogExp); }
inline void FogExp2(GfxDevice& device) { FogScene(device, kFogExp2); }

// The gradient texture looked up through generated coordinates.
inline void TexGenScene(GfxDevice& device, int texGen)
{
    Perspective(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    Opaque(device);
    ApplyOneStage(device, GradientProperty(), kGradientTexture, kTexFilterBilinear, kTexWrapClamp, Word(1, 1, 0, 0), Word(1, 5, 0, 4), false);
    // Eye-linear: eye x and y scaled into 0..1 across the quad.
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (texGen == kTexGenEyeLinear)
    {
        matrix.m_Data[0] = 0.25F;
        matrix.m_Data[5] = 0.25F;
        matrix.m_Data[12] = 0.5F;
        matrix.m_Data[13] = 0.5F;
    }
    device.SetTextureTransform(0, kTexDim2D, texGen, texGen != kTexGenEyeLinear, matrix.m_Data);
    device.SetWorldMatrixAndType(AtDepth(2.0F, 1.0F, 1.0F, 1.0F).m_Data, 0);
    // Through a dynamic chunk: the ES 2.0 device feeds positions and normals to
    // generating units from buffers, not from its immediate vertices.
    struct LitVertex
    {
        float position[3];
        float normal[3];
        float uv[2];
    };
    DynamicVBO& dynamic = *device.GetDynamicVBO();
    void* out = nullptr;
    void* unusedIndices = nullptr;
    const uint32_t mask = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskTexCoord0;
    if (dynamic.GetChunk(mask, 4, 0, kDrawQuads, &out, &unusedIndices))
    {
        LitVertex* vertices = static_cast<LitVertex*>(out);
        // A tilted normal per corner, so that the sphere map varies over the quad.
        const float corners[4][2] = {{-2.0F, -2.0F}, {2.0F, -2.0F}, {2.0F, 2.0F}, {-2.0F, 2.0F}};
        for (int i = 0; i < 4; ++i)
        {
            const float* c = corners[i];
            const float length = std::sqrt(c[0] * c[0] * 0.04F + c[1] * c[1] * 0.04F + 1.0F);
            vertices[i] = LitVertex{{c[0], c[1], 0.0F}, {c[0] * 0.2F / length, c[1] * 0.2F / length, 1.0F / length}, {0.0F, 0.0F}};
        }
        dynamic.ReleaseChunk(4, 0);
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        const float white[4] = {1.0F, 1.0F, 1.0F, 1.0F};
        device.SetColor(white);
        dynamic.DrawChunk(channels, 2);
    }
    device.SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, nullptr);
    NoTextures(device);
}

inline void SphereMap(GfxDevice& device) { TexGenScene(device, kTexGenSphereMap); }
inline void EyeLinear(GfxDevice& device) { TexGenScene(device, kTexGenEyeLinear); }

// 600 vertices of one strip: cut into batches, no triangle may go missing.
inline void LongStrip(GfxDevice& device)
{
    Identity(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    Opaque(device);
    device.ImmediateBegin(kPrimitiveTriangleStripDeprecated);
    for (int v = 0; v < 600; ++v)
    {
        const float x = -1.0F + 2.0F * float(v / 2) / 299.0F;
        device.ImmediateColor(float(v % 7) / 6.0F, 0.5F, 1.0F - float(v / 2) / 299.0F, 1.0F);
        device.ImmediateVertex(x, v % 2 == 0 ? -0.8F : 0.8F, 0.0F);
    }
    device.ImmediateEnd();
}

struct MeshVertex
{
    float position[3];
    uint8_t color[4];
};

// The scenes' render texture over the given rectangle of the frame, as it is.
inline void SampleRenderTexture(GfxDevice& device, float x0, float y0, float x1, float y1)
{
    Identity(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    Opaque(device);
    ApplyOneStage(device, RenderTextureProperty(), kRenderTexture, kTexFilterNearest, kTexWrapClamp, Word(1, 1, 0, 0), Word(1, 5, 0, 4), false);
    const float white[4] = {1, 1, 1, 1};
    Quad(device, x0, y0, x1, y1, 0.0F, white);
    NoTextures(device);
}

// A 16 x 16 render texture cleared, then half covered by a nearer quad that a farther
// one does not overdraw, sampled over part of the frame.
inline void RenderTextureDrawnAndSampled(GfxDevice& device)
{
    int viewport[4];
    device.GetViewport(viewport);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(kRenderTexture, 16, 16, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 16, 16, 1, 0);
    device.SetRenderTarget(1, &color, depth, -1);
    device.SetViewport(0, 0, 16, 16);
    Identity(device);
    Clear(device, 0.2F, 0.4F, 0.6F);
    NoTextures(device);
    DepthStateDesc write;
    write.depthFunc = kFuncLess;
    write.depthWrite = true;
    States(device, BlendStateDesc(), 0.0F, write, kCullOff);
    const float green[4] = {0.1F, 0.9F, 0.3F, 1.0F};
    Quad(device, -1.0F, -1.0F, 0.0F, 1.0F, 0.2F, green);
    const float red[4] = {0.9F, 0.1F, 0.1F, 1.0F};
    Quad(device, -1.0F, -1.0F, 0.5F, 0.5F, 0.6F, red);
    device.SetRenderTarget(0, nullptr, nullptr, -1);
    device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    SampleRenderTexture(device, -0.75F, -0.75F, 1.0F, 1.0F);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

// The checker drawn over the frame, its upper-right quarter grabbed into a render
// texture and shown over the lower-left three quarters.
inline void GrabPass(GfxDevice& device)
{
    int viewport[4];
    device.GetViewport(viewport);
    CombinerScene(device, Word(1, 1, 0, 0), Word(1, 5, 0, 4), false);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(kRenderTexture, viewport[2] / 2, viewport[3] / 2, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, viewport[2] / 2, viewport[3] / 2, 0, 0);
    device.GrabIntoRenderTexture(color, depth, viewport[2] / 2, viewport[3] / 2, viewport[2] / 2, viewport[3] / 2);
    SampleRenderTexture(device, -1.0F, -1.0F, 0.5F, 0.5F);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

// A 2x2 grid of quads in a static buffer, drawn by its indices, then the same
// quads moved through a dynamic chunk.
inline void IndexedAndDynamicMeshes(GfxDevice& device)
{
    Identity(device);
    Clear(device, 0.0F, 0.0F, 0.0F);
    NoTextures(device);
    Opaque(device);
    MeshVertex vertices[9];
    for (int i = 0; i < 9; ++i)
        vertices[i] = MeshVertex{{-0.9F + 0.45F * float(i % 3), -0.9F + 0.45F * float(i / 3), 0.0F},
                                 {uint8_t(40 * i), uint8_t(255 - 20 * i), uint8_t(100), 255}};
    uint16_t indices[24];
    int n = 0;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
        {
            const uint16_t a = uint16_t(qy * 3 + qx);
            const uint16_t quad[6] = {a, uint16_t(a + 3), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 4)};
            std::copy(quad, quad + 6, indices + n);
            n += 6;
        }
    VertexBufferData data;
    std::memset(&data, 0, sizeof(data));
    data.channels[kShaderChannelVertex] = vertices[0].position;
    data.channels[kShaderChannelColor] = vertices[0].color;
    data.stride = sizeof(MeshVertex);
    data.vertexCount = 9;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    VBO* vbo = device.CreateVBO();
    vbo->UpdateVertexData(data);
    vbo->UpdateIndexData(IndexBufferData{indices, 2, 24});
    vbo->DrawVBO(channels, 0, 24, 0, 8, 0, 9, 0, kChannelMaskVertex | kChannelMaskColor);
    device.DeleteVBO(vbo);

    DynamicVBO& dynamic = *device.GetDynamicVBO();
    void* vertexOut = nullptr;
    void* indexOut = nullptr;
    if (!dynamic.GetChunk(kChannelMaskVertex | kChannelMaskColor, 9, 24, kDrawIndexedTriangles, &vertexOut, &indexOut))
        return;
    MeshVertex* moved = static_cast<MeshVertex*>(vertexOut);
    for (int i = 0; i < 9; ++i)
    {
        moved[i] = vertices[i];
        moved[i].position[0] += 0.9F;
        moved[i].position[1] += 0.9F;
    }
    std::copy(indices, indices + 24, static_cast<uint16_t*>(indexOut));
    dynamic.ReleaseChunk(9, 24);
    dynamic.DrawChunk(channels, 8);
}

inline const std::vector<Scene>& All()
{
    static const std::vector<Scene> scenes = {
        {"clears and scissored clears", &ClearsAndScissoredClears, 0, true, 0.0F},
        {"blend, depth and alpha test", &BlendDepthAndAlphaTest, 2, false, 0.0F},
        {"cull back", &CullPlain, 1, true, 0.0F},
        {"cull back, mirrored", &CullMirrored, 1, true, 0.0F},
        {"cull back, user back faces", &CullUserBackface, 1, true, 0.0F},
        {"cull back, mirrored and user back faces", &CullMirroredAndUser, 1, true, 0.0F},
        {"combine texture", &CombineReplace, 1, true, 0.0F},
        {"combine texture * primary double", &CombineModulateDouble, 3, true, 0.0F},
        {"combine texture + primary", &CombineAdd, 1, true, 0.0F},
        {"combine texture +- primary quad", &CombineAddSignedQuad, 5, true, 0.0F},
        {"combine texture - primary", &CombineSubtract, 1, true, 0.0F},
        {"combine lerp by constant", &CombineLerpByConstant, 1, true, 0.0F},
        {"combine constant * primary", &CombineConstantColor, 1, true, 0.0F},
        {"combine one minus texture * primary", &CombineOneMinusTexture, 1, true, 0.0F},
        {"one directional light", &OneLight, 1, true, 0.0F},
        {"four directional and point lights", &FourLights, 1, true, 0.0F},
        {"non-uniformly scaled lit quad", &NonUniformlyScaledLitQuad, 1, true, 0.0F},
        // The ES 2.0 programs fog these far too strongly.
        {"linear fog", &FogLinear, 2, true, 0.12F, FoggedColor((6.0F - 3.0F) / 5.0F)},
        {"exp fog", &FogExp, 2, true, 0.12F, FoggedColor(std::exp(-0.3F * 3.0F))},
        {"exp2 fog", &FogExp2, 2, true, 0.12F, FoggedColor(std::exp(-0.81F))},
        {"sphere-map texgen", &SphereMap, 1, true, 0.0F},
        {"eye-linear texgen", &EyeLinear, 1, true, 0.0F},
        {"600-vertex strip", &LongStrip, 1, true, 0.0F},
        {"indexed mesh and dynamic batch", &IndexedAndDynamicMeshes, 1, true, 0.0F},
        {"render texture drawn and sampled", &RenderTextureDrawnAndSampled, 1, true, 0.0F},
        {"grab pass", &GrabPass, 1, true, 0.0F},
    };
    return scenes;
}

// What differs beyond the scene's tolerance, "" when the frames match. Pixels whose
// neighbourhood in the reference is not uniform are edges: they may differ freely,
// but on no more than 0.5 % of the frame.
inline std::string CompareFrames(const Scene& scene, const std::vector<uint8_t>& reference, const std::vector<uint8_t>& frame, int size)
{
    if (scene.expectedCenter != nullptr)
    {
        const uint8_t* center = &frame[size_t(((size / 2) * size + size / 2) * 4)];
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(center[c]) - int(std::lround(scene.expectedCenter[c] * 255.0F))) > scene.tolerance)
                return "centre channel " + std::to_string(c) + ": " + std::to_string(center[c]) + ", expected "
                    + std::to_string(std::lround(scene.expectedCenter[c] * 255.0F));
        return "";
    }
    const auto at = [size](const std::vector<uint8_t>& rgba, int x, int y, int c) { return int(rgba[size_t((y * size + x) * 4 + c)]); };
    const int channels = scene.compareAlpha ? 4 : 3;
    int edgeDifferences = 0;
    std::string first;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            if (scene.comparedRadius > 0.0F)
            {
                const float u = (float(x) + 0.5F) / float(size) * 2.0F - 1.0F;
                const float v = (float(y) + 0.5F) / float(size) * 2.0F - 1.0F;
                if (u * u + v * v > scene.comparedRadius * scene.comparedRadius)
                    continue;
            }
            int worst = 0;
            for (int c = 0; c < channels; ++c)
                worst = std::max(worst, std::abs(at(reference, x, y, c) - at(frame, x, y, c)));
            if (worst <= scene.tolerance)
                continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx)
                {
                    const int nx = std::clamp(x + dx, 0, size - 1);
                    const int ny = std::clamp(y + dy, 0, size - 1);
                    for (int c = 0; c < channels; ++c)
                        uniform = uniform && std::abs(at(reference, nx, ny, c) - at(reference, x, y, c)) <= scene.tolerance;
                }
            if (!uniform)
            {
                ++edgeDifferences;
                continue;
            }
            if (first.empty())
            {
                first = "inside at (" + std::to_string(x) + ", " + std::to_string(y) + "): ES 2.0";
                for (int c = 0; c < 4; ++c)
                    first += " " + std::to_string(at(reference, x, y, c));
                first += ", ES 1.1";
                for (int c = 0; c < 4; ++c)
                    first += " " + std::to_string(at(frame, x, y, c));
            }
        }
    if (!first.empty())
        return first;
    if (edgeDifferences * 200 > size * size)
        return std::to_string(edgeDifferences) + " edge pixels differ";
    return "";
}
}
