/*
 * Declares the graphics device that draws through OpenGL ES 2.0, with the state it keeps between
 * calls. Setters for matrices, textures, lights, fog and render states describe the next draw;
 * BeforeDrawCall then matches a program and its uniforms to that description, so it has to come
 * after them and before the GL draw. SetShaders decides where the program comes from: a pass
 * program is used when there is one, and a generated one stands in otherwise. Viewport, scissor
 * and active render targets live in member objects, and the vertex buffers share the enabled
 * attribute mask held here.
 */
#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererPropertyBlock.h"
#include "Runtime/GfxDevice/ViewportScissorGLES.h"
#include "Runtime/GfxDevice/opengles20/DeviceStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/ImmediateModeGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"

class DynamicGLES2VBO;

// Used here through pointers and references alone, so a declaration is enough and the header stays
// out of this one.
class GlslGpuProgramGLES20;
class ProgramParameterSet;

// The device for OpenGL ES 2.0. It keeps a copy of every GL state it sets and skips
// calls that would not change it; the fixed-function pipeline is emulated by programs
// chosen before each draw.
class GfxDeviceGLES20 : public GfxDevice
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    // Skipping a call is right only while the kept copy matches the context. After GL calls made
    // past the device the two can differ, and a needed call would then be left out.
    void InvalidateState() override;
    // GL limits a clear by the write masks and the scissor rectangle in force, so the result
    // depends on that state as well as on the arguments.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    // ES 2.0 has no alpha test of its own, so the reference value has to reach the fragment
    // program; it is no part of the GL blend state.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    // GL takes the reference in the same call as the compare function, so a new value needs that
    // call again even when the state object is unchanged.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;

    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& out) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_DeviceProjection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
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

    // Null when the stages and the three fixed attributes do not fit the attribute limit.
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    // Binds each stage's texture and takes its combiner words for the generated programs.
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props) override;
    void SetTexture(int unit, int textureID, int dimension) override;
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap) override;
    void SetTextureBias(int unit, float bias) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const DeviceLightRecord& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;

    RenderSurfaceHandle CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTarget(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int cubeFace) override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return m_RenderTargets.GetActiveColor(); }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_RenderTargets.GetActiveDepth(); }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    // The region is measured from the bottom left corner, as GL counts its rows upwards.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    int GetDefaultRTFormat() const override;
    // An HDR target gets the same format as an ordinary one, so a caller cannot count on extra
    // range from this default.
    int GetDefaultHDRRTFormat() const override { return GetDefaultRTFormat(); }

    void UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(int textureID) override;

    // Frame bounds do no work here, so state set in one frame is still set in the next.
    void BeginFrame() override {}
    void EndFrame() override {}
    bool IsES20Device() const override { return true; }
    void PresentFrame() override;
    // Answers without asking the context, so the result is no sign that the context still exists.
    bool IsValidState() override { return true; }
    void FinishRendering() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO* GetDynamicVBO() override;
    // Made on first use.
    DynamicGLES2VBO& GetDynamicGLES2VBO();

    // ES 2.0 has no glBegin or glEnd, so the vertices given between ImmediateBegin and
    // ImmediateEnd have to be gathered and drawn as arrays.
    void ImmediateBegin(int primitive) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateEnd() override;

    GpuProgram* CreateGpuProgram(CompiledPassProgram* owner, const std::string& source, ShaderErrors& errors) override;
    // A GLSL program is linked from both stages, since its one text has a VERTEX and a FRAGMENT
    // section.
    void SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram* fragmentProgram, const Hueform::PropertySheet* props) override;
    // False also while a generated program emulates the fixed-function pipeline, because
    // m_ActiveProgram holds the pass's own program and nothing else.
    bool IsShaderActive() const override { return m_ActiveProgram != nullptr; }
    void DestroySubProgram(CompiledPassProgram* program) override;
    void SetMaterialProperties(const RendererPropertyBlock& block) override;
    // Matches the GPU program and its uniforms to the device state before a draw.
    void BeforeDrawCall(bool immediateMode) override;

    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    // Coordinates generated from the position or the normal are computed per vertex, so the vertex
    // data has to bring that channel along.
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForAnyTexGen() const override;
    bool IsNormalRequiredForAnyTexGen() const override;
    // GL names die with their context: textures, buffers, shaders and programs have to be made
    // anew, and the copies of GL state no longer hold.
    void RecreateAfterContextLoss() override;

    // For the vertex buffers: whether the bound vertex data has a colour channel.
    void SetVertexColorPresent(bool present) { m_State.vertexColorPresent = present; }
    // glUseProgram only when the name differs from the last one.
    void UseGLProgram(GLuint program);
    // Arrays 0, 1, 2 and one per texture unit below the attribute limit; the enabled
    // mask becomes 0.
    void DisableVertexAttribArrays();
    // The attribute arrays enabled now (bit per location), shared by all buffers so
    // that a draw switches only what changed.
    uint32_t GetEnabledVertexAttribs() const { return m_EnabledVertexAttribs; }
    // Stores the mask and makes no GL call, so the caller switches the arrays itself. Going from
    // 0b0011 to 0b0101, for example, means disabling location 1, enabling location 2 and leaving
    // location 0 alone.
    void SetEnabledVertexAttribs(uint32_t mask) { m_EnabledVertexAttribs = mask; }

    const DeviceStateGLES20& GetState() const { return m_State; }
    GlslGpuProgramGLES20* GetActiveProgram() const { return m_ActiveProgram; }
    const FogParams& GetFogParams() const { return m_Fog; }
    // The current immediate colour as RGBA8.
    const uint8_t* GetImmediateColor() const { return m_Immediate.GetColor(); }
    const ImmediateModeGLES20& GetImmediateMode() const { return m_Immediate; }

private:
    // GL binds a texture to the active unit, so the unit has to be chosen before the bind.
    void ActivateTextureUnit(int unit);
    void ApplyFrontFace();
    void ResetTransformState();
    void ResetBuiltinFixedFunctionVectors();
    void UpdateTexGenMasks(int unit);
    // Uniform calls act on the program in use, so the program these bindings belong to must be
    // current.
    void SendStateMatrices(const BuiltinMatrixParamBindings& bindings, const Matrix4x4f& worldView);
    // Needs the parameter set of the chosen program, because uniform locations differ from one
    // program to the next.
    void ApplyQueuedProperties(ProgramParameterSet& params);

    // The framebuffer render textures are attached to, made on first use.
    GLuint GetRenderTextureFramebuffer();

    DeviceStateGLES20 m_State;
    RenderTargetsGLES20 m_RenderTargets;
    // The pass's GLSL program (none: the fixed-function emulation) and its sheet.
    GlslGpuProgramGLES20* m_ActiveProgram = nullptr;
    // Held as a plain pointer, so the sheet has to stay alive for as long as draws use it.
    const Hueform::PropertySheet* m_ActiveProperties = nullptr;
    RendererPropertyBlock m_QueuedProperties;
    // The mode in here also picks the program variant when a GLSL program is applied.
    FogParams m_Fog;

    enum
    {
        // Separate bits that can be combined: 3 means world and view both changed. The world-view
        // product depends on these two, and a projection change alone (4) leaves it valid.
        kWorldDirty = 1,
        kViewDirty = 2,
        kProjectionDirty = 4
    };
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    // Kept apart from m_DeviceProjection, which is the matrix both projection getters return.
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    // Mutable, like the dirty bits, so that const getters can bring the product up to date when it
    // is asked for.
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_MatrixDirty = 0;

    const DeviceBlendState* m_CurrBlendState = nullptr;
    float m_CurrAlphaRef = 0.0F;
    const DeviceDepthState* m_CurrDepthState = nullptr;
    const DeviceStencilState* m_CurrStencilState = nullptr;
    // Stencil references are not negative, so -1 differs from any real one and the first value set
    // counts as a change.
    int m_StencilRef = -1;
    const DeviceRasterState* m_CurrRasterState = nullptr;

    ViewportScissorGLES m_ViewportScissor;
    // False until a rectangle was sent since the last invalidation.
    ImmediateModeGLES20 m_Immediate;
    // Null until GetDynamicGLES2VBO is first called, so go through that getter.
    DynamicGLES2VBO* m_DynamicVBO = nullptr;
    // Zero fits a new context, where GL starts with the attribute arrays disabled.
    uint32_t m_EnabledVertexAttribs = 0;
};

// Fills the caps from the current context, then makes the device.
GfxDevice* CreateGLES20Device();
