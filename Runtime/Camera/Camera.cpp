/*
 * Implements the camera's stored settings, its view and projection matrices, its pixel rectangles,
 * point conversions and the culling step of a frame. Setters and transform messages only set dirty
 * flags; the matrix getters rebuild on the next request, and the conversions and culling
 * parameters read through them. A custom view or projection clears its implicit flag, which stops
 * the rebuild. While awake the camera is registered with the render manager, and Cull fills the
 * visible list from the current matrices and layer settings.
 */
#include "Runtime/Camera/Camera.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/BitFieldRecord.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Camera)
CORVID_IMPLEMENT_TRANSFER(Camera)

namespace
{
const char* const kSourceFile = "Runtime/Camera/Camera";
const int kVisibleNodesReserve = 200;
const int kTypeTreeVersion = 2;
const int kSkyboxClassID = 45;
const int kAntiAliasedForwardPath = 1;
const float kMinNearClip = 0.01F;
const float kMinClipRange = 0.01F;

bool (*s_SkyboxMaterialCheck)() = nullptr;

// Message callbacks are plain functions, so this one forwards to the member. The cast relies on
// the callback being registered for the Camera class in InitializeClass.
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

Transform* FindTransform(const Camera& camera)
{
    Corvid::GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Looks the component up by its exact class ID and goes through Behaviour, since only the enabled
// state is needed here.
bool HasEnabledSkybox(const Camera& camera)
{
    Corvid::GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Corvid::Component* skybox = gameObject->QueryComponentExactClass(kSkyboxClassID);
    return skybox != nullptr && static_cast<Behaviour*>(skybox)->GetEnabled();
}
}

// Render textures are textures.
Texture* Camera::ResolveTargetTexture() const
{
    return static_cast<Texture*>(m_TargetTexture.Resolve());
}

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 0x800);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x800);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    // These strings are the names under which values are stored, spaces included. Changing one
    // cuts the field off from existing data unless the old name is registered, as InitializeClass
    // does for "orthographic".
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    // The bool before this takes a single byte, so the stream is realigned before the next float.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // The mask travels in a temporary record, and the copy back afterwards is what makes a read
    // reach the member.
    BitFieldRecord mask = {m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_HDR, "m_HDR");
}

Camera::Camera(MemoryLabel label, CreationMode mode)
    : Behaviour(label, mode)
    , m_CullingMask(0xFFFFFFFF)
    , m_LayerCullSpherical(false)
    , m_ImplicitWorldToCamera(true)
    , m_ImplicitProjection(true)
    , m_ImplicitAspect(true)
    , m_OcclusionCulling(true)
    , m_UsingHDR(false)
    , m_CurrentTargetTexture(nullptr)
    , m_TargetFace(-1)
    , m_DepthTextureMode(0)
    , m_DepthTexture(nullptr)
    , m_DepthNormalsTexture(nullptr)
{
    m_RenderLoop = std::make_unique<RenderLoopContext>(*this);
    m_VisibleNodes.reserve(kVisibleNodesReserve);
    std::fill(m_LayerCullDistances, m_LayerCullDistances + kNumLayers, 0.0F);
    m_Velocity = m_LastPosition = Vector3f(0.0F, 0.0F, 0.0F);
    Matrix4x4SetIdentity(m_WorldToCameraMatrix);
    Matrix4x4SetIdentity(m_ProjectionMatrix);
    Matrix4x4SetIdentity(m_WorldToClipMatrix);
    // The dirty flags and several settings, such as the clear flags and clip planes, are missing
    // from the initializer list and get their first values here.
    ResetToDefaults();
}

// Unregisters here too, so the manager is not left with a pointer to a destroyed camera. The
// manager is fetched through a pointer because it may already be gone.
Camera::~Camera()
{
    ReleaseDepthTextures();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
    ClearIntermediateRenderers(m_IntermediateRenderers);
    m_Culler.reset();
}

void Camera::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
    RegisterAllowNameConversion(GetClassNameStatic(), "is ortho graphic", "orthographic");
    // The manager draws cameras through this function pointer; renders started that way pass no
    // shader and an empty tag.
    RenderManager::SetRenderCameraFunction([](Camera& camera, int renderFlags) { RenderCamera(camera, renderFlags, nullptr, std::string()); });
}

void Camera::SetSkyboxMaterialCheck(bool (*check)())
{
    s_SkyboxMaterialCheck = check;
}

// Does not touch the implicit flags, so a custom view or projection stays in force after a reset
// even though all the matrices are marked dirty.
void Camera::ResetToDefaults()
{
    m_BackGroundColor = ColorRGBAf(49.0F / 255.0F, 77.0F / 255.0F, 121.0F / 255.0F, 5.0F / 255.0F);
    m_NormalizedViewPortRect = Rectf(0.0F, 0.0F, 1.0F, 1.0F);
    m_Depth = 0.0F;
    m_Aspect = 1.0F;
    m_NearClip = 0.3F;
    m_FarClip = 1000.0F;
    m_RenderingPath = kRenderingPathUsePlayerSettings;
    m_Orthographic = false;
    m_HDR = false;
    m_OrthographicSize = 100.0F;
    m_FieldOfView = 60.0F;
    m_ClearFlags = kClearSkybox;
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, int32_t(kRenderingPathUsePlayerSettings), int32_t(kRenderingPathDeferred));
    // Orthographic cameras may see behind their position.
    if (!m_Orthographic)
        m_NearClip = std::max(m_NearClip, kMinNearClip);
    // Runs after the near plane is settled, since the lower limit builds on it: a perspective
    // camera with near 0 and far 0 ends up with 0.01 and 0.02.
    m_FarClip = std::max(m_FarClip, m_NearClip + kMinClipRange);
}

void Camera::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // A changed depth or target takes effect by registering again.
    if ((mode & kWakeUpLoadedBit) == 0 && IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
    // Loading writes the fields directly, without the setters, so nothing else has marked the
    // matrices as stale. The aspect is refreshed as well because the viewport or target may have
    // changed.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    UpdateAspectIfImplicit();
    UpgradeClearFlags();
    if (m_HDR)
        CheckHDRSupport();
}

// Older data stored other codes; they map onto the four that remain.
void Camera::UpgradeClearFlags()
{
    // Codes 1 to 4 are current and kept. Otherwise the skybox test comes first: 0x4000 becomes a
    // skybox clear on a perspective camera with an enabled skybox and a passing material check,
    // and a solid colour elsewhere. Unknown codes end as skybox.
    if (m_ClearFlags >= kClearSkybox && m_ClearFlags <= kClearNothing)
        return;
    if (HasEnabledSkybox(*this) && s_SkyboxMaterialCheck != nullptr && s_SkyboxMaterialCheck() && !m_Orthographic)
        m_ClearFlags = kClearSkybox;
    else if (m_ClearFlags == 0x100)
        m_ClearFlags = kClearDepthOnly;
    else if (m_ClearFlags == 0x4000 || m_ClearFlags == 0x4100)
        m_ClearFlags = kClearSolidColor;
    else if (m_ClearFlags == 0)
        m_ClearFlags = kClearNothing;
    else
        m_ClearFlags = kClearSkybox;
}

// Only logs warnings; m_HDR keeps its value, so the setting survives on a machine that cannot use
// it.
void Camera::CheckHDRSupport()
{
    Object* quality = GetManagerPtrByIndex(kManagerQualitySettings);
    if (quality != nullptr && static_cast<QualitySettings*>(quality)->GetCurrent().antiAliasing > 0 && GetRenderingPath() == kAntiAliasedForwardPath)
        ReportLogMessage("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.",
            0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    const GfxDevice* device = GetGfxDevicePtr();
    // Without a device the format becomes -1, and the range test below rejects it before it can
    // index the capability table.
    const int format = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
    if (format < 0 || format >= kRTFormatCount || !GetGraphicsCaps().supportsRenderTextureFormat[format])
        ReportLogMessage("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.",
            0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
}

void Camera::JoinUpdateManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    UpdateAspectIfImplicit();
    // Starting from the present position keeps the first UpdateVelocity from reporting a jump from
    // the origin or from where the camera was last active.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0F, 0.0F, 0.0F);
}

void Camera::LeaveUpdateManager()
{
    // GetCuller creates the culler if there is none yet, so a camera that has never culled can
    // leave as well.
    GetCuller().Flush();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::OnTransformChanged()
{
    DirtyTransform();
}

// The world-to-clip matrix is the product of projection and view, so a change to either one must
// mark it too; DirtyTransform does the same for the view side.
void Camera::DirtyProjection()
{
    m_DirtyProjectionMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::DirtyTransform()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCamera)
    {
        // View space looks down negative z while the transform looks along positive z: a point 5
        // units ahead has local z 5 and view z -5. Scale is left out so that a scaled object does
        // not distort the view.
        Matrix4x4f flipZ;
        Matrix4x4SetScale(flipZ, Vector3f(1.0F, 1.0F, -1.0F));
        Matrix4x4f worldToLocal;
        if (Transform* transform = FindTransform(*this))
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        else
            Matrix4x4SetIdentity(worldToLocal);
        MultiplyMatrices4x4(flipZ.m_Data, worldToLocal.m_Data, m_WorldToCameraMatrix.m_Data);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

// Returns a reference to the member, so its contents change with a later rebuild; copy it to keep
// a value. With a custom projection the dirty flag may stay set without effect.
const Matrix4x4f& Camera::CurrentProjection()
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjection)
    {
        CalculateProjection(m_NearClip, m_FarClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    if (m_DirtyWorldToClipMatrix)
    {
        const Matrix4x4f& projection = CurrentProjection();
        const Matrix4x4f& view = GetWorldToCameraMatrix();
        // The view stands on the right so that it applies to a point first. Both inputs come from
        // the getters, which bring them up to date before the product is formed.
        MultiplyMatrices4x4(projection.m_Data, view.m_Data, m_WorldToClipMatrix.m_Data);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

// The inverse is computed afresh on each call, as is the one in GetClipToWorldMatrix; keep the
// result when it is needed repeatedly.
Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f out;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), out);
    return out;
}

Matrix4x4f Camera::GetClipToWorldMatrix()
{
    Matrix4x4f out;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), out);
    return out;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCamera = false;
    // The view's own dirty flag needs no change, because the cleared implicit flag already blocks
    // a rebuild. Only the product has to be formed again.
    m_DirtyWorldToClipMatrix = true;
}

// Later calls to SetNear, SetFov and the like still store their values and mark the projection
// dirty, but CurrentProjection goes on returning this matrix.
void Camera::StoreCustomProjection(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::CalculateProjection(float zNear, float zFar, Matrix4x4f& out) const
{
    // The orthographic size is half the height of the view: size 100 with aspect 1.5 covers -150
    // to 150 across and -100 to 100 up. The field of view plays no part in that case.
    if (m_Orthographic)
        Matrix4x4SetOrtho(out, -m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    else
        Matrix4x4SetPerspective(out, m_FieldOfView, m_Aspect, zNear, zFar);
}

namespace
{
// A custom projection whose 3x3 block is not diagonal does not give its planes back.
bool HasDerivablePlanes(const Matrix4x4f& m)
{
    // An off-centre frustum, for example, has a value in the third column of row 0 or 1, so it
    // fails this test and callers fall back to the stored clip distances.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0F)
                return false;
    return true;
}

Vector3f XYZ(const Vector4f& v)
{
    return Vector3f(v.x, v.y, v.z);
}
}

// Row 3 plus row 2 is the near plane in view space, and its offset over the length of its normal
// is the distance. For near 1 and far 3 the rows end in (-2, -3) and (-1, 0), giving 3 / 3 = 1.
float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjection || !HasDerivablePlanes(m_ProjectionMatrix))
        return m_NearClip;
    const Vector4f r2 = Matrix4x4GetRow(m_ProjectionMatrix, 2);
    const Vector4f r3 = Matrix4x4GetRow(m_ProjectionMatrix, 3);
    return -(r3.w + r2.w) / Magnitude(XYZ(r3) + XYZ(r2));
}

float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjection || !HasDerivablePlanes(m_ProjectionMatrix))
        return m_FarClip;
    const Vector4f r2 = Matrix4x4GetRow(m_ProjectionMatrix, 2);
    const Vector4f r3 = Matrix4x4GetRow(m_ProjectionMatrix, 3);
    // The far plane is row 3 minus row 2. With the same near 1 and far 3 this is (0 + 3) / |-1 +
    // 2| = 3.
    return (r3.w - r2.w) / Magnitude(XYZ(r3) - XYZ(r2));
}

Rectf Camera::GetTargetRect() const
{
    if (const Texture* target = ResolveTargetTexture())
        return Rectf(0.0F, 0.0F, float(target->GetDataWidth()), float(target->GetDataHeight()));
    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    // Only the window's size is used; its own offset is dropped, so the rectangle starts at (0, 0)
    // as it does for a texture.
    return Rectf(0.0F, 0.0F, window.width, window.height);
}

Rectf Camera::GetPixelViewportRect() const
{
    const Rectf target = GetTargetRect();
    const Rectf& v = m_NormalizedViewPortRect;
    // Scales to pixels, then clips to the target. On an 800 pixel wide target, x 0.5 with width 1
    // gives 400 to 1200, cut to 400 to 800, so the width is 400 and the implicit aspect follows
    // the visible part.
    Rectf rect(v.x * target.width, v.y * target.height, v.width * target.width, v.height * target.height);
    IntersectRects(rect, target);
    return rect;
}

Rectf Camera::GetRenderTargetRect() const
{
    // The camera's own target keeps the viewport rectangle; another bound texture is used over its
    // full size, whatever the normalized viewport says.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != ResolveTargetTexture())
        return Rectf(0.0F, 0.0F, float(m_CurrentTargetTexture->GetDataWidth()), float(m_CurrentTargetTexture->GetDataHeight()));
    return GetPixelViewportRect();
}

Rectf Camera::GetScreenViewportRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetPixelViewportRect();
    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    return Rectf(0.0F, 0.0F, window.width, window.height);
}

// Goes back to following the viewport: 800 by 400 pixels gives 2. An aspect from SetAspect
// survives viewport changes until this is called.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelViewportRect();
    m_Aspect = rect.width / rect.height;
    DirtyProjection();
    m_ImplicitAspect = true;
}

void Camera::UpdateAspectIfImplicit()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    DirtyProjection();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateAspectIfImplicit();
}

// Like the other setters here, stores the value as given. The limits are applied in
// CheckConsistency, and IsValidToRender rejects ranges that cannot be drawn.
void Camera::SetNear(float value)
{
    m_NearClip = value;
    DirtyProjection();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    DirtyProjection();
}

void Camera::SetFov(float value)
{
    m_FieldOfView = value;
    DirtyProjection();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    DirtyProjection();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    DirtyProjection();
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = FindTransform(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, bool* ok)
{
    Vector3f out;
    // The viewport is rounded to whole pixels before projecting, and ScreenToWorldPoint rounds it
    // the same way, so the two conversions match.
    const bool projected = ProjectPoint(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), RoundRect(GetScreenViewportRect(this)), out);
    if (ok != nullptr)
        *ok = projected;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world)
{
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf r = GetScreenViewportRect(this);
    // With a viewport starting at x 400 and 400 wide, screen x 600 becomes 0.5. The depth in z
    // passes through unscaled.
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, bool* ok)
{
    Vector3f out;
    const bool unprojected = UnprojectPoint(screen, GetCameraToWorldMatrix(), GetClipToWorldMatrix(), RoundRect(GetScreenViewportRect(this)), out);
    if (ok != nullptr)
        *ok = unprojected;
    return out;
}

// Unprojects the same pixel at two depths one unit apart and takes their difference as direction,
// which works for perspective and orthographic cameras alike. The ray starts on the near plane,
// not at the camera. If either point fails, it runs from the camera's position along world z.
Ray Camera::ScreenPointToRay(const Vector3f& screen)
{
    bool nearOk = false;
    bool farOk = false;
    const Vector3f a = ScreenToWorldPoint(Vector3f(screen.x, screen.y, m_NearClip), &nearOk);
    const Vector3f b = ScreenToWorldPoint(Vector3f(screen.x, screen.y, m_NearClip + 1.0F), &farOk);
    if (!nearOk || !farOk)
        return Ray(GetPosition(), Vector3f(0.0F, 0.0F, 1.0F));
    return Ray(a, Normalize(b - a));
}

// Unprojects the two lower corners of the viewport at far-plane depth and measures the distance
// between them in world units.
float Camera::GetFarPlaneWorldWidth()
{
    const Rectf r = GetPixelViewportRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(right - left);
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 1e-5F || v.height <= 1e-5F)
        return false;
    // Rejects viewports that merely touch the target: x -0.5 with width 0.5 ends at exactly 0 and
    // shows nothing.
    if (v.x >= 1.0F || v.x + v.width <= 0.0F || v.y >= 1.0F || v.y + v.height <= 0.0F)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // An orthographic camera may have a near plane at or behind its position, so only the
    // perspective case demands a positive one. The absolute values allow negative sizes and
    // angles.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6F;
    return m_NearClip > 0.0F && std::fabs(m_FieldOfView) >= 1e-6F;
}

int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderingPathUsePlayerSettings)
    {
        Object* settings = GetManagerPtrByIndex(kManagerPlayerSettings);
        path = settings != nullptr ? static_cast<PlayerSettings*>(settings)->GetRenderingPath() : kRenderingPathForward;
    }
    // A deferred request takes the same branch as forward, so it ends as forward on capable
    // hardware and as vertex lit elsewhere.
    if (path == kRenderingPathForward || path == kRenderingPathDeferred)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.shaderCapsLevel >= 20 && caps.gles20.hasGLSL ? kRenderingPathForward : kRenderingPathVertexLit;
    }
    return path;
}

Culler& Camera::GetCuller()
{
    if (m_Culler == nullptr)
        m_Culler = std::make_unique<Culler>();
    return *m_Culler;
}

// Moving 0.5 units in a 0.02 second frame gives 0.5 * 50 = 25 units per second. The stored
// position moves on with each call, so a second call without movement in between yields zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const float inverseDelta = GetTimeManager().GetInvDeltaTime();
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

void Camera::CalculateCullingParameters(CullingParameters& params, bool useOcclusion)
{
    params.worldToClip = GetWorldToClipMatrix();
    const Vector3f position = GetPosition();
    params.lodPosition = position;
    ExtractProjectionPlanes(params.worldToClip, params.planes);

    float baseDistance;
    // A custom view may not match the transform, so the extracted planes are kept. Taking the far
    // clip distance off the far plane's offset leaves the base to which layer distances are added.
    if (!m_ImplicitWorldToCamera)
    {
        baseDistance = params.planes[kFarCullingPlane].distance - m_FarClip;
    }
    else
    {
        const Vector3f forward = -Matrix4x4GetAxisZ(GetCameraToWorldMatrix());
        const float along = Dot(forward, position);
        // A point is inside when dot(normal, point) + distance is not negative. For a camera at z
        // 10 facing positive z, near 0.3 gives -10.3 and far 1000 gives 1010. The clip fields are
        // used even with a custom projection.
        params.planes[kFarCullingPlane - 1] = Plane{forward, -along - m_NearClip};
        params.planes[kFarCullingPlane] = Plane{-forward, along + m_FarClip};
        baseDistance = along;
    }

    params.position = position;
    params.fieldOfView = m_FieldOfView;
    params.orthographicSize = m_OrthographicSize;
    params.pixelHeight = int32_t(GetPixelViewportRect().height);
    params.planeCount = kCameraCullingPlaneCount;
    params.cullingMask = m_CullingMask;
    params.isOrthographic = m_Orthographic;
    params.useOcclusion = useOcclusion;
    params.lodMasks = nullptr;
    params.occlusionBuffer = nullptr;
    if (m_LayerCullSpherical)
    {
        // Spherical distances are handed over raw, with 0 for layers that have none; the planar
        // case below turns them into plane offsets. With base 10, a layer distance of 50 becomes
        // 60, and 0 becomes far + 10, the far plane itself.
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kNumLayers, params.layerCullDistances);
        params.layerCull = kLayerCullSpherical;
    }
    else
    {
        // Far-plane d values: a layer's own distance, or the far plane.
        for (int layer = 0; layer < kNumLayers; ++layer)
            params.layerCullDistances[layer] = (m_LayerCullDistances[layer] != 0.0F ? m_LayerCullDistances[layer] : m_FarClip) + baseDistance;
        params.layerCull = kLayerCullPlanar;
    }
}

// Does not force a disabled camera, and uses the camera's own occlusion setting.
void Camera::Cull()
{
    CullVisible(false, m_OcclusionCulling);
}

void Camera::CullVisible(bool cullEvenIfDisabled, bool useOcclusion)
{
    // Emptied before the validity test, so a camera that cannot render shows an empty list and not
    // the last frame's nodes.
    m_VisibleNodes.resize_uninitialized(0);
    if (!IsValidToRender())
        return;
    // Paired with LowerRenderDepth at the end; a return added in between must lower the depth as
    // well.
    RaiseRenderDepth();
    MessageData none;
    if (GetGameObjectPtr() != nullptr)
        SendMessageToGameObject(kOnPreCull, none);

    // Built only after the OnPreCull message, so that changes scripts make to the camera in it
    // count for this frame.
    CullingParameters params;
    CalculateCullingParameters(params, useOcclusion);
    if (params.cullingMask != 0)
    {
        const MonoManager* mono = GetMonoManagerPtr();
        if (mono != nullptr && mono->GetCommonClasses().cullAllTerrains != nullptr)
        {
            int32_t mask = int32_t(params.cullingMask);
            // Script arguments are passed as an array of pointers to the values, so mask has to
            // stay alive until the call returns.
            void* arguments[] = {&mask};
            mono->CallStaticScriptMethod(mono->GetCommonClasses().cullAllTerrains, arguments);
        }
    }
    // For an inactive or disabled camera without the override, the message and the terrain call
    // have already run, but the visible list stays empty.
    if ((IsGameObjectActive() && GetEnabled()) || cullEvenIfDisabled)
        GetCuller().CullForCamera(params, &m_IntermediateRenderers, m_VisibleNodes);
    LowerRenderDepth();
}
