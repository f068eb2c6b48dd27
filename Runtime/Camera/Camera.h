#pragma once
#include <memory>
#include <string>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassReference.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"

class Culler;
class RenderTexture;
class Shader;
struct ImageFilter;
namespace Corvid { class Material; }
class RenderLoopContext;
class Texture;

// The texture a camera draws into instead of the window: a render texture.
struct RenderTextureClass
{
    static constexpr ClassID kClassID = kClassIDRenderTexture;
    static const char* GetTypeString() { return "PPtr<RenderTexture>"; }
};
typedef ClassReference<RenderTextureClass> CameraTargetTexture;

enum CameraClearFlags
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4
};

enum RenderingPath
{
    kRenderingPathUsePlayerSettings = -1,
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathDeferred = 2
};

typedef dynamic_array<VisibleNode> VisibleNodes;

// Flags of one camera render.
enum CameraRenderFlags
{
    // Render a disabled camera in full, post-render steps included.
    kRenderFlagStandalone = 1,
    // Bind the camera's target and set its viewport.
    kRenderFlagSetRenderTarget = 2,
    // Get the image filters' intermediate textures.
    kRenderFlagPrepareImageFilters = 4,
    // Draw into the second intermediate instead of the first.
    kRenderFlagSecondIntermediate = 16
};

enum DepthTextureModeBits
{
    kDepthTexDepthBit = 1,
    kDepthTexDepthNormalsBit = 2
};

// The component that looks into the scene: view and projection of one rendering
// pass, its viewport in the window or a target texture, how the target is
// cleared, which layers it sees and its order among cameras. Its matrices are
// rebuilt lazily; a stored custom matrix stays in force.
class Camera : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(Camera, Behaviour, kClassIDCamera)
    CORVID_DECLARE_TRANSFER()

    Camera(MemoryLabel label, CreationMode mode);
    ~Camera() override;

    // The "OnTransformChanged" handler and the old field name.
    static void InitializeClass();
    // Whether the render settings' skybox material resolves; asked by the clear-flag
    // upgrade of old data. Null answers no.
    static void SetSkyboxMaterialCheck(bool (*check)());
    // How the material of a sky component (class 45) is read; null reads none.
    typedef Corvid::Material* SkyboxMaterialReader(Corvid::Component& skybox);
    static void SetSkyboxMaterialReader(SkyboxMaterialReader* reader);

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    void OnTransformChanged();

    // Matrices, rebuilt when dirty and implicit.
    const Matrix4x4f& GetWorldToCameraMatrix();
    const Matrix4x4f& CurrentProjection();
    const Matrix4x4f& GetWorldToClipMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    Matrix4x4f GetClipToWorldMatrix();
    bool IsWorldToCameraImplicit() const { return m_ImplicitWorldToCamera; }
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    // Stays in force: no operation makes the projection implicit again.
    void StoreCustomProjection(const Matrix4x4f& matrix);
    // The implicit formula with other planes; the stored matrix is untouched.
    void CalculateProjection(float zNear, float zFar, Matrix4x4f& out) const;
    void CalculateProjectionWithNear(float zNear, Matrix4x4f& out) const { CalculateProjection(zNear, m_FarClip, out); }
    float GetProjectionNear() const;
    float GetProjectionFar() const;

    // Rectangles.
    Rectf GetTargetRect() const;
    Rectf GetPixelViewportRect() const;
    // An image effect's intermediate while one is bound, else the pixel rectangle.
    Rectf GetRenderTargetRect() const;
    // The camera's pixel rectangle, or the window's at (0, 0) without a camera.
    static Rectf GetScreenViewportRect(const Camera* camera);
    float GetPixelWidth() const { return GetPixelViewportRect().width; }
    float GetPixelHeight() const { return GetPixelViewportRect().height; }
    void ResetAspect();
    void UpdateAspectIfImplicit();
    void SetAspect(float aspect);
    float GetAspect() const { return m_Aspect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }

    // Conversions; on failure the zero vector (and false where asked).
    Vector3f WorldToScreenPoint(const Vector3f& world, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& world);
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen, bool* ok = nullptr);
    Ray ScreenPointToRay(const Vector3f& screen);
    float GetFarPlaneWorldWidth();
    Vector3f GetPosition() const;

    // Rendering queries.
    bool IsValidToRender() const;
    int GetRenderingPath() const;
    Culler& GetCuller();
    void CalculateCullingParameters(CullingParameters& params, bool useOcclusion);
    // What the render manager runs: the visible list of this frame.
    void Cull();
    void CullVisible(bool cullEvenIfDisabled, bool useOcclusion);
    VisibleNodes& GetVisibleNodes() { return m_VisibleNodes; }
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    RenderLoopContext& GetRenderLoop() { return *m_RenderLoop; }
    // Moves the camera's position into its velocity; at the start of every render.
    void UpdateVelocity();

    // One render, in the order RenderCamera runs them.
    void UpdateDepthTextures();
    void SetupRender(int renderFlags);
    // shader null: the render loop; else every visible renderer drawn with the shader.
    void DoRender(bool explicitReplacement, Shader* shader, const std::string& tag);
    // Rectangle in pixels of the bound target; clear flags 4 touch nothing.
    static void ClearTarget(uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxWillDraw, float depth, int stencil);
    void SetCameraShaderProps();
    // Into a temporary texture of the camera's size, bound as a global shader texture.
    void RenderDepthTexture(RenderTexture*& slot, int colorFormat, Shader* shader, const ColorRGBAf& clearColor, const char* property);
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }

    // Image effects.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool NeedsOpaqueImageEffects() const;
    bool RendersDirectToTarget(bool opaqueEffects) const;

    // The enabled sky component's material, else the render settings'; may be none.
    Corvid::Material* GetSkyboxMaterial() const;
    void DrawSkyboxIfNeeded();

    // Fields.
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    int GetRenderingPathField() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    void SetLayerCullDistance(int layer, float distance) { m_LayerCullDistances[layer] = distance; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    const CameraTargetTexture& GetTargetTexture() const { return m_TargetTexture; }
    // Null when none is set or it names no render texture.
    Texture* ResolveTargetTexture() const;
    void SetTargetTexture(const CameraTargetTexture& texture) { m_TargetTexture = texture; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    bool GetUsingHDR() const { return m_UsingHDR; }
    void SetUsingHDR(bool value) { m_UsingHDR = value; }
    // The texture drawn into during this render; null is the back buffer.
    Texture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(Texture* texture) { m_CurrentTargetTexture = texture; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // Used for every render without a shader of its own; null resets.
    void SetReplacementShader(Shader* shader, const std::string& tag);
    Shader* GetReplacementShader() const;
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    int GetTargetFace() const { return m_TargetFace; }
    void SetTargetFace(int face) { m_TargetFace = face; }

private:
    void UpgradeClearFlags();
    void CheckHDRSupport();
    void DirtyProjection();
    void DirtyTransform();

    VisibleNodes m_VisibleNodes;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    IntermediateRenderers m_IntermediateRenderers;
    uint32_t m_CullingMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kNumLayers];
    bool m_LayerCullSpherical;
    float m_Aspect;
    std::unique_ptr<Culler> m_Culler;
    std::unique_ptr<RenderLoopContext> m_RenderLoop;
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    bool m_DirtyWorldToCameraMatrix;
    bool m_DirtyProjectionMatrix;
    bool m_DirtyWorldToClipMatrix;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    CameraTargetTexture m_TargetTexture;
    bool m_HDR;
    bool m_UsingHDR;
    Texture* m_CurrentTargetTexture;
    int32_t m_TargetFace;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    int32_t m_DepthTextureMode;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
};
