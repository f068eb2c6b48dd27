#pragma once
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/LinkedList.h"

class ChannelAssigns;
class CompiledPassProgram;
class DynamicVBO;
class GpuProgram;
class ImageReference;
class RenderTexture;
class ShaderErrors;
struct ShaderFloatValue;
struct ShaderVectorValue;
class VBO;
struct DeviceLightRecord;
struct RendererPropertyBlock;
struct SkinMeshJob;
struct TextureStage;
struct VertexStreamData;
namespace Hueform
{
class PropertySheet;
}

// A device's colour or depth buffer of a render texture; each device derives its own.
struct RenderSurfaceBase
{
};
typedef RenderSurfaceBase* RenderSurfaceHandle;
// A pass's texture stages as a device accepted them. The stages are the pass's
// own (not copied): the pass outlives its combiners.
struct TextureCombinersHandle
{
    int count = 0;
    const TextureStage* stages = nullptr;
};

// Per-frame draw counters and the frame timing of the statistics.
struct FrameDrawStats
{
    int32_t renderTargetChanges = 0;
    int32_t vertexBufferUploads = 0;
    int32_t vertexBufferUploadBytes = 0;
    int32_t indexBufferUploads = 0;
    int32_t indexBufferUploadBytes = 0;
    int32_t drawCalls = 0;
    int32_t triangles = 0;
    int32_t statisticTriangles = 0;
    int32_t vertices = 0;
    int32_t batches = 0;
    int32_t batchedDrawCalls = 0;
    int32_t batchedTriangles = 0;
    int32_t batchedVertices = 0;
    int64_t drawTime = 0;
    int64_t batchTime = 0;
    int64_t clearTime = 0;
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t screenSamples = 0;
    int32_t screenBytes = 64 * 64 * (4 + (4 + 4) * 1);
    int32_t renderTextureBytes = 0;
    double frameStartTime = 0.0;
    float frameTime = 0.0F;
    bool timingActive = false;
};

// Every draw of both devices and their vertex buffers adds itself; a statistic
// triangle count of 0 or less counts the triangles instead.
void AddDrawCallStats(FrameDrawStats& stats, int triangles, int vertices, int64_t drawTime, int statisticTriangles);

enum GfxDeviceRenderer
{
    kGfxRendererOpenGLES = 7,
    kGfxRendererOpenGLES20 = 8
};

// The one abstract graphics device every drawing subsystem talks to. Exactly one
// exists from InitializeGfxDevice to shutdown. The order of the virtual operations
// is the interface; the bodies here are the shared defaults and the neutral answers
// of operations each device supplies.
class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    virtual ~GfxDevice();

    // Forgets every cached state so that the next set of each applies in full.
    virtual void InvalidateState() = 0;
    virtual void InvalidateTextureCombinerCache() {}
    // flags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    virtual void Clear(uint32_t flags, const float color[4], float depth, int stencil) {}
    virtual void SetInvertProjectionMatrix(bool enable) {}
    virtual bool GetInvertProjectionMatrix() const { return false; }

    // One state object per distinct descriptor, owned by the device.
    virtual DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) { return nullptr; }
    virtual DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) { return nullptr; }
    virtual DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) { return nullptr; }
    virtual DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) { return nullptr; }
    // Resolves the alpha reference against the sheet, then sets the state.
    virtual void SetBlendStateFromProperty(const DeviceBlendState* state, const ShaderFloatValue& alphaRef, const Hueform::PropertySheet& props);
    // A null state changes nothing.
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) {}
    virtual void SetRasterState(const DeviceRasterState* state) {}
    virtual void SetDepthState(const DeviceDepthState* state) {}
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) {}
    virtual void SetSRGBWrite(bool enable) {}
    virtual bool GetSRGBWrite() { return false; }
    virtual void SetUserBackfaceMode(bool enable) {}

    // Transform type bits 2 and 4 select the normalization, bit 8 marks a mirrored transform.
    virtual void SetWorldMatrixAndType(const float matrix[16], int transformType);
    virtual void SetWorldMatrix(const float matrix[16]) {}
    virtual void SetViewMatrix(const float matrix[16]) {}
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) {}
    virtual void GetWorldViewMatrix(Matrix4x4f& out) const { out = Matrix4x4f::identity; }
    virtual const Matrix4x4f& GetWorldMatrix() const { return Matrix4x4f::identity; }
    virtual const Matrix4x4f& GetViewMatrix() const { return Matrix4x4f::identity; }
    virtual const Matrix4x4f& GetProjectionMatrix() const { return Matrix4x4f::identity; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return GetProjectionMatrix(); }
    // The built-in corvid_Scale becomes (0, 0, 0, scale).
    virtual void SetInverseScale(float scale);
    // mode: 0 none, 2 uniform scale, 4 non-uniform scale.
    virtual void SetNormalizationBackface(int mode, bool backface) {}
    virtual void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) {}
    virtual void SetMaterialFromProperties(const ShaderVectorValue& ambient, const ShaderVectorValue& diffuse, const ShaderVectorValue& specular,
        const ShaderVectorValue& emissive, const ShaderFloatValue& shininess, const Hueform::PropertySheet& props);
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) {}
    virtual void SetColorFromProperty(const ShaderVectorValue& color, const Hueform::PropertySheet& props);
    virtual void SetColor(const float color[4]) {}
    virtual void SetViewport(int x, int y, int width, int height) {}
    virtual void GetViewport(int values[4]) const {}
    virtual void SetScissorRect(int x, int y, int width, int height) {}
    virtual void DisableScissor() {}
    virtual bool IsScissorEnabled() const { return false; }
    virtual void GetScissorRect(int values[4]) const {}

    // Null when the device cannot draw the stages; the two flags are read by no GL device.
    // Here every set of stages is accepted.
    virtual TextureCombinersHandle* CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular);
    // Frees the combiners and nulls the reference.
    virtual void DeleteTextureCombiners(TextureCombinersHandle*& combiners);
    virtual void SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props) {}
    virtual void SetTexture(int unit, int textureID, int dimension) {}
    virtual void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap) {}
    virtual void SetTextureBias(int unit, float bias) {}
    virtual void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) {}
    virtual void SetMaterialProperties(const RendererPropertyBlock& block) {}
    // Null until programs can be made for the running API.
    virtual GpuProgram* CreateGpuProgram(CompiledPassProgram* owner, const std::string& source, ShaderErrors& errors) { return nullptr; }
    virtual void SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram* fragmentProgram, const Hueform::PropertySheet* props) {}
    virtual bool IsShaderActive() const { return false; }
    // The program, its parameter sets and the record.
    virtual void DestroySubProgram(CompiledPassProgram* program);
    virtual void DisableLights(int startLight) {}
    virtual void SetLight(int light, const DeviceLightRecord& data) {}
    virtual void SetAmbient(const float ambient[4]) {}
    virtual void EnableFogFromProperties(int mode, const ShaderFloatValue& start, const ShaderFloatValue& end, const ShaderFloatValue& density,
        const ShaderVectorValue& color, const Hueform::PropertySheet& props);
    virtual void EnableFog(const FogParams& fog) {}
    virtual void DisableFog() {}

    // Every buffer the device made is in its VBO list, to be recreated after a context loss.
    virtual VBO* CreateVBO() { return nullptr; }
    virtual void DeleteVBO(VBO* vbo) {}
    // Made on first use and owned by the device.
    virtual DynamicVBO* GetDynamicVBO() { return nullptr; }

    // CPU skinning, once per frame: a job with a target is skinned into the target's
    // mapped stream; false (and the job's bone matrices freed) when it cannot be mapped.
    virtual void BeginSkinning(int jobCount);
    virtual bool SkinMesh(const SkinMeshJob& job, VBO* target);
    virtual void EndSkinning();
    // Meshes of one shared vertex buffer drawn with their indices gathered into one
    // 16-bit index list of at most GetStaticBatchIndexLimit indices.
    virtual void BeginStaticBatching(const ChannelAssigns& channels, bool strips);
    virtual void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const void* indexData, uint32_t firstIndexByte, uint32_t indexCount);
    virtual void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int triangleCount, int missingChannels, int bufferChannels);
    // Small meshes transformed to world space into one dynamic chunk and drawn once with
    // the identity world matrix. False when no chunk was granted: then nothing of the
    // batch is drawn and the caller draws the meshes itself.
    virtual bool BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t vertexCount, uint32_t indexCount, bool strips);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexStreamData& vertices, uint32_t firstVertex, uint32_t vertexCount, const void* indexData, uint32_t firstIndexByte, uint32_t indexCount);
    virtual void EndDynamicBatching(int transformType, int triangleCount);

    virtual RenderSurfaceHandle CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags) { return nullptr; }
    virtual RenderSurfaceHandle CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags) { return nullptr; }
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) {}
    // cubeFace -1 is none.
    virtual void SetRenderTarget(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int cubeFace) {}
    // The flags word is not used.
    virtual void SetRenderTargets(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int cubeFace, uint32_t flags);
    virtual void DiscardContents(RenderSurfaceHandle& surface) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface() { return nullptr; }
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() { return nullptr; }
    virtual bool IsRenderTargetSizeSupported(int width, int height, int format, int depthFormat) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags) {}

    // Safe from any thread: successive positive IDs, never waiting. Devices use
    // them directly as GL texture names.
    virtual int CreateTextureID();
    virtual void FreeTextureID(int textureID) {}
    // flags and the last two words are not used by the GL devices.
    virtual void UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace) {}
    virtual void UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace) {}
    virtual void UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) {}
    virtual void UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) {}
    virtual void DeleteTexture(int textureID) {}

    // Bracket all drawing of a frame.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsES20Device() const { return false; }
    // Shows the back buffer.
    virtual void PresentFrame() = 0;
    // False while the device is lost.
    virtual bool IsValidState() = 0;
    // Called once per frame skipped because the device is lost.
    virtual bool HandleInvalidState() { return true; }
    // Waits until the GPU has finished every command.
    virtual void FinishRendering() = 0;
    virtual int InsertDeferredWorkFence() { return 0; }
    virtual int GetDeferredWorkContext() { return 0; }
    virtual void WaitOnDeferredWork(int fence) {}

    virtual void ImmediateVertex(float x, float y, float z) {}
    virtual void ImmediateNormal(float x, float y, float z) {}
    virtual void ImmediateColor(float r, float g, float b, float a) {}
    virtual void ImmediateTexCoordAll(float x, float y, float z) {}
    virtual void ImmediateTexCoord(int unit, float x, float y, float z) {}
    virtual void ImmediateBegin(int primitive) {}
    virtual void ImmediateEnd() {}

    // A rectangle of the bound framebuffer as 4-byte RGBA pixels, rows bottom first.
    virtual bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) { return false; }
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) { return false; }
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) {}
    virtual void BeforeDrawCall(bool immediateMode) {}
    virtual bool IsPositionRequiredForTexGen(int unit) const { return false; }
    virtual bool IsNormalRequiredForTexGen(int unit) const { return false; }
    virtual bool IsPositionRequiredForAnyTexGen() const { return false; }
    virtual bool IsNormalRequiredForAnyTexGen() const { return false; }

    // Clears the draw counters; the screen figures and the timing stay.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void RecreateAfterContextLoss() {}
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    const FrameDrawStats& GetFrameStats() const { return m_Stats; }
    FrameDrawStats& GetFrameStats() { return m_Stats; }
    const FrameDrawStats& GetSavedFrameStats() const { return m_SavedStats; }
    int GetRenderer() const { return m_Renderer; }
    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    RenderTexture* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    void SetActiveRenderTexture(RenderTexture* texture) { m_ActiveRenderTexture = texture; }
    BuiltinMatrixParamBindings* GetBuiltinMatrixParamBindings() const { return m_BuiltinMatrixBindings; }
    void SetBuiltinMatrixParamBindings(BuiltinMatrixParamBindings* bindings) { m_BuiltinMatrixBindings = bindings; }
    LinkedListElement& GetVBOList() { return *m_VBOList; }

protected:
    // The base part's statistics, matrix binding table, active render texture and
    // VBO list back to their construction values.
    void ResetBaseState();

    BuiltinShaderParamValues m_BuiltinParamValues;
    FrameDrawStats m_Stats;
    FrameDrawStats m_SavedStats;
    int m_Renderer = 0;
    RenderTexture* m_ActiveRenderTexture = nullptr;
    BuiltinMatrixParamBindings m_DefaultMatrixBindings;
    BuiltinMatrixParamBindings* m_BuiltinMatrixBindings = nullptr;
    bool m_UsesOpenGLTextureCoords = false;
    bool m_UsesHalfTexelOffset = false;
    LinkedListElement* m_VBOList = nullptr;
};

// Makes the device for a GL context of the given API (1 for ES 1.1, 2 for ES 2.0);
// null when this build has no such device.
typedef GfxDevice* GfxDeviceFactory(int glesAPI);
// The graphics devices install theirs; null removes it.
void SetGfxDeviceFactory(GfxDeviceFactory* factory);
GfxDevice* CreateGLESDevice(int glesAPI);

GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
void SetGfxDevice(GfxDevice* device);
// Creates the device through the player (CreatePlatformGfxDevice) and makes it current,
// then fixes the active colour space; false when none was made.
bool InitializeGfxDevice();

enum
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4
};
// Handled in the order textures, shaders, render textures.
void ReloadGraphicsResources(uint32_t flags);
// The hooks owners install for their part of a reload; unset ones are skipped.
struct GraphicsResourceReloaders
{
    void (*reloadAllTextures)() = nullptr;
    void (*reloadAllShaders)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
};
GraphicsResourceReloaders& GetGraphicsResourceReloaders();
