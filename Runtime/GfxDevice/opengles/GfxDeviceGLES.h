/*
 * Exposes fixed-function OpenGL ES 1.1 rendering through the GfxDevice interface. State objects
 * and combiners are created first and later handed back to the setters, while the private fields
 * remember the current ones by address. Viewport and scissor calls are forwarded to one helper and
 * surface queries to another, so those values live outside the device class itself. Matrices,
 * texture transforms and render state have to be in place before BeforeDrawCall, which completes
 * the setup that a draw depends on.
 */
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ViewportScissorGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/ImmediateModeGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class DynamicGLESVBO;

// The device for OpenGL ES 1.1, the fixed-function API: state objects, texture
// combiners, lights, materials and fog map onto their GL counterparts, texture
// coordinates are generated through texture matrices and immediate mode draws from
// client arrays. Every GL state it sets is cached so that unchanged requests send nothing.
class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Needed after anything else has changed GL state on this context: with a stale cache, a
    // setter would take a request for unchanged and skip a call that GL does need.
    void InvalidateState() override;
    // Editing a property sheet in place leaves its address the same, so the remembered combiner
    // and sheet pointers cannot reveal the new values by themselves.
    void InvalidateTextureCombinerCache() override;
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    // GL takes the alpha reference with the alpha function, outside the blend state. The same
    // state object with alphaRef 0.5 after 0.3 is therefore a different request, which is why both
    // are remembered.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;

    // ES 1.1 has a single modelview matrix, so world and view are kept apart here and must be
    // combined before GL sees them. A change to either one makes the loaded modelview out of date.
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // Same matrix as GetProjectionMatrix: callers get back what was set, with no clip-space
    // conversion for this device.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    // mode: 0 none, 2 uniform scale (rescaled normals), 1, 4 and 6 normalized normals.
    void SetNormalizationBackface(int mode, bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override { m_ViewportScissor.SetViewport(x, y, width, height); }
    void GetViewport(int values[4]) const override { m_ViewportScissor.GetViewport(values); }
    void SetScissorRect(int x, int y, int width, int height) override { m_ViewportScissor.SetScissorRect(x, y, width, height); }
    void DisableScissor() override { m_ViewportScissor.DisableScissor(); }
    bool IsScissorEnabled() const override { return m_ViewportScissor.IsScissorEnabled(); }
    void GetScissorRect(int values[4]) const override { m_ViewportScissor.GetScissorRect(values); }

    // Null when the pass needs more units than the context has, a multiply-add
    // combiner or a cube or 3D texture.
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props) override;
    void SetTexture(int unit, int textureID, int dimension) override;
    // Filter and wrap belong to the GL texture object, hence an ID and no unit. hasMipMap matters
    // because a mipmapped minification filter on a texture without its mip levels makes it
    // incomplete, and GL then draws as if texturing were off.
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    // ES 1.1 has no programmable stage for compiled programs to run on; shading comes from the
    // combiners, lighting and material calls.
    void SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram* fragmentProgram, const Hueform::PropertySheet* props) override;
    void DisableLights(int startLight) override;
    // glLight transforms a position by the modelview matrix loaded at that moment, so that matrix
    // must match the space of the light data, and the object's own modelview must be back before
    // drawing.
    void SetLight(int light, const DeviceLightRecord& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO* GetDynamicVBO() override;

    // Through the device-neutral upload and read-back routines both GL devices share:
    // formats the context cannot take are converted or decoded on the way.
    void UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(int textureID) override;

    RenderSurfaceHandle CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // Only the first colour surface is used.
    void SetRenderTarget(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int face) override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return m_RenderTargets.GetActiveColor(); }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_RenderTargets.GetActiveDepth(); }
    // ES 1.1 has no separate read framebuffer, so the pixels come from the target bound at the
    // time of the call; grab before switching targets.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    int GetDefaultRTFormat() const override;
    // An HDR request gets the ordinary default format, so callers cannot count on extra range or
    // precision.
    int GetDefaultHDRRTFormat() const override { return GetDefaultRTFormat(); }

    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override;
    // Constant, so a lost context is not reported here; whoever detects the loss has to call
    // RecreateAfterContextLoss.
    bool IsValidState() override { return true; }
    void FinishRendering() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    // ES has no glBegin and glEnd, so the vertices given up to ImmediateEnd are gathered in
    // m_Immediate to form the client arrays.
    void ImmediateBegin(int primitive) override;
    void ImmediateEnd() override;

    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    // Loads the texture matrices that generate coordinates.
    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    // The mask has a bit for each unit: position-based generation on units 0 and 2 gives 1 + 4 =
    // 5, so this returns true until both bits are cleared.
    bool IsPositionRequiredForAnyTexGen() const override { return m_State.positionTexGenMask != 0; }
    // Sphere mapping is the one generation mode counted as needing normals.
    bool IsNormalRequiredForAnyTexGen() const override { return m_State.sphereMapTexGenMask != 0; }
    // GL object names die with their context, and cached state describes the old one, so neither
    // may be carried over.
    void RecreateAfterContextLoss() override;

    // A reference to the live state, not a snapshot: later setter calls show through it.
    const DeviceStateGLES& GetState() const { return m_State; }
    const FogParams& GetFogParams() const { return m_Fog; }
    const TextureCombinersHandle* GetCurrentCombiners() const { return m_CurrentCombiners; }

private:
    // Binds, combiner settings and texture matrices act on the active unit, so this must come
    // before them.
    void ActivateTextureUnit(int unit);
    void DisableTextureUnit(int unit);
    // Must follow a change to the unit's generation mode, or the queries above would answer from
    // stale bits.
    void UpdateTexGenMasks(int unit);
    void ApplyFrontFace();
    void LoadModelView();
    void SetBlending(bool enabled);
    // An outside bind leaves the unit different from what the remembered combiners set up; without
    // forgetting them, applying the same ones again could be skipped.
    void ForgetCombinersAfterBind(int unit);
    // The active render target holds only depth: the colour writes are dropped.
    bool IsActiveTargetDepthOnly() const { return !m_RenderTargets.IsTargetColorWritable(); }

    DeviceStateGLES m_State;
    FogParams m_Fog;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    ViewportScissorGLES m_ViewportScissor;

    const DeviceBlendState* m_CurrBlendState = nullptr;
    // Outside the 0 to 1 range of real references, so the first request cannot match it.
    float m_CurrAlphaRef = -1.0F;
    const DeviceDepthState* m_CurrDepthState = nullptr;
    const DeviceStencilState* m_CurrStencilState = nullptr;
    int m_StencilRef = -1;
    const DeviceRasterState* m_CurrRasterState = nullptr;
    const TextureCombinersHandle* m_CurrentCombiners = nullptr;
    // Paired with m_CurrentCombiners, since the same combiners can take different values from
    // another sheet.
    const Hueform::PropertySheet* m_CurrentCombinerProps = nullptr;
    // While set, binds belong to the combiners being applied.
    bool m_ApplyingCombiners = false;

    ImmediateModeGLES m_Immediate;
    RenderTargetsGLES m_RenderTargets;
    DynamicGLESVBO* m_DynamicVBO = nullptr;
};

// Fills the caps from the current ES 1.1 context, then makes the device.
GfxDevice* CreateGLES11Device();
