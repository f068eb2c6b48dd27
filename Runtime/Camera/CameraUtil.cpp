/*
 * Turns camera rectangles and points into what the graphics device expects. Float rectangles are
 * rounded to pixels and then flipped for devices that count rows from the top; projections are
 * built for pixel or unit space and shifted by half a texel where the device needs it. Flipping
 * and shifting both read the active render texture, so the target must be bound before either
 * happens. Points convert between world and screen space, with depth measured as distance along
 * the view direction.
 */
#include "Runtime/Camera/CameraUtil.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
// Far beyond any surface, yet every int conversion stays defined.
const float kMaxPixelCoordinate = 1.0e9F;

int32_t FloorToPixel(float v)
{
    return int32_t(std::floor(std::clamp(v + 0.5F, -kMaxPixelCoordinate, kMaxPixelCoordinate)));
}

// Truncation as an unsigned conversion: negative sizes become 0.
int32_t TruncateSize(float v)
{
    return int32_t(std::clamp(v + 0.5F, 0.0F, kMaxPixelCoordinate));
}

int ScreenHeight()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

bool DeviceRendersTopDown(const GfxDevice& device)
{
    return !device.UsesOpenGLTextureCoords();
}

// The camera looks down its negative Z axis, so points in front of it get positive depth.
Vector3f ViewDirection(const Matrix4x4f& cameraToWorld)
{
    return -Matrix4x4GetAxisZ(cameraToWorld);
}
}

void SaveDeviceMatrices(SavedDeviceMatrices& saved)
{
    const GfxDevice& device = GetGfxDevice();
    saved.world = device.GetWorldMatrix();
    saved.view = device.GetViewMatrix();
    saved.projection = device.GetProjectionMatrix();
}

void RestoreDeviceMatrices(const SavedDeviceMatrices& saved)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(saved.view.m_Data);
    device.SetWorldMatrix(saved.world.m_Data);
    device.SetProjectionMatrix(saved.projection);
}

// Halves round up: 2.5 becomes 3 and -2.5 becomes -2. Position and size are rounded separately, so
// x 10.5 with width 10.5 gives 11 and 11.
RectInt RoundRect(const Rectf& rect)
{
    return RectInt{FloorToPixel(rect.x), FloorToPixel(rect.y), TruncateSize(rect.width), TruncateSize(rect.height)};
}

void FlipRectForDevice(const GfxDevice& device, RectInt& rect, int screenHeight)
{
    if (device.GetActiveRenderTexture() != nullptr || !DeviceRendersTopDown(device))
        return;
    // With a screen height of 1080, y 100 and height 200 become y 780 and height 200. A rectangle
    // reaching past the edge is cut: y 1000 and height 200 give edges 80 and -120, hence y 0 and
    // height 80.
    const int32_t top = screenHeight - rect.y;
    const int32_t bottom = screenHeight - rect.y - rect.height;
    rect.y = std::max(std::min(top, bottom), 0);
    rect.height = std::max(top, bottom) - rect.y;
}

void FlipRectForScreen(const GfxDevice& device, RectInt& rect)
{
    FlipRectForDevice(device, rect, ScreenHeight());
}

void SetViewportFromRect(const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    RectInt pixels = RoundRect(rect);
    FlipRectForScreen(device, pixels);
    device.SetViewport(pixels.x, pixels.y, pixels.width, pixels.height);
}

void SetFullWindowPixelViewport()
{
    const Rectf& window = GetRenderManager().GetWindowRect();
    SetViewportFromRect(window);
    SetPixelSpaceProjection(window, GetGfxDevice(), true, false);
}

void GetHalfTexelOffset(const GfxDevice& device, float& x, float& y)
{
    x = 0.0F;
    y = 0.0F;
    if (!device.UsesHalfTexelOffset())
        return;
    x = 0.5F;
    y = device.GetActiveRenderTexture() == nullptr ? -0.5F : 0.5F;
}

void ApplyHalfTexelOffset(const GfxDevice& device, bool flipY, Matrix4x4f& projection)
{
    float x, y;
    GetHalfTexelOffset(device, x, y);
    if (flipY)
        y = -y;
    // Elements 12 and 13 are the translation. Scaling by elements 0 and 5 converts the offset from
    // source units: for a span of 800 units, 0.0025 * 0.5 moves the result by 0.00125, half a
    // pixel in an 800 pixel viewport.
    projection.m_Data[12] -= projection.m_Data[0] * x;
    projection.m_Data[13] -= projection.m_Data[5] * y;
}

void SetOrthoForRect(const Rectf& rect, Matrix4x4f& out)
{
    Matrix4x4SetOrtho(out, rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0F, 100.0F);
}

void SetPixelSpaceProjection(const Rectf& rect, GfxDevice& device, bool setViewIdentity, bool flipY)
{
    Matrix4x4f projection;
    SetOrthoForRect(rect, projection);
    ApplyHalfTexelOffset(device, flipY, projection);
    device.SetProjectionMatrix(projection);
    if (setViewIdentity)
        device.SetViewMatrix(Matrix4x4f::identity.m_Data);
}

void LoadFullScreenOrthoMatrix(float zNear, float zFar, bool noTexelOffset)
{
    GfxDevice& device = GetGfxDevice();
    float d = 0.0F;
    float e = 0.0F;
    if (device.UsesHalfTexelOffset() && !noTexelOffset)
    {
        // The projection spans one unit, so half a texel is 0.5 divided by the viewport size,
        // 0.000625 for 800 pixels. An empty viewport keeps the offset at 0 and avoids the
        // division.
        int viewport[4] = {0, 0, 0, 0};
        device.GetViewport(viewport);
        d = viewport[2] != 0 ? 0.5F / float(viewport[2]) : 0.0F;
        e = viewport[3] != 0 ? 0.5F / float(viewport[3]) : 0.0F;
        if (device.GetActiveRenderTexture() == nullptr)
            e = -e;
    }
    Matrix4x4f projection;
    Matrix4x4SetOrtho(projection, d, d + 1.0F, e, e + 1.0F, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity.m_Data);
}

void NormalizePlane(Plane& plane)
{
    const float length = Magnitude(plane.normal);
    plane.normal /= length;
    plane.distance /= length;
}

// Planes come out as left, right, bottom, top, near, far. Each is the fourth row plus or minus one
// of the first three, with the normal facing inwards: the left one states x + w >= 0.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6])
{
    const Vector4f last = Matrix4x4GetRow(matrix, 3);
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f row = Matrix4x4GetRow(matrix, i / 2);
        const Vector4f plane = (i % 2 == 0) ? last + row : last - row;
        planes[i] = Plane{Vector3f(plane.x, plane.y, plane.z), plane.w};
        NormalizePlane(planes[i]);
    }
}

Plane MakePlane(const Vector3f& normal, const Vector3f& point)
{
    return Plane{normal, -Dot(normal, point)};
}

bool ProjectPoint(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& rect, Vector3f& out)
{
    Vector3f clip;
    if (!Matrix4x4TransformPointProjective(worldToClip, world, clip))
    {
        out = Vector3f(0.0F, 0.0F, 0.0F);
        return false;
    }
    out.x = float(rect.x) + (clip.x + 1.0F) * float(rect.width) * 0.5F;
    out.y = float(rect.y) + (clip.y + 1.0F) * float(rect.height) * 0.5F;
    out.z = Dot(ViewDirection(cameraToWorld), world - Matrix4x4GetTranslation(cameraToWorld));
    return true;
}

bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& rect, Vector3f& out)
{
    // The depth 0.95 merely picks a point on the pixel's ray, which is later moved to view
    // distance screen.z. rect must not be empty, as its size is a divisor.
    const Vector3f device((screen.x - float(rect.x)) * 2.0F / float(rect.width) - 1.0F, (screen.y - float(rect.y)) * 2.0F / float(rect.height) - 1.0F, 0.95F);
    Vector3f point;
    const Vector3f eye = Matrix4x4GetTranslation(cameraToWorld);
    const Vector3f forward = ViewDirection(cameraToWorld);
    float distance = 0.0F;
    if (Matrix4x4TransformPointProjective(clipToWorld, device, point))
        distance = Dot(forward, point - eye);
    if (std::fabs(distance) < 1.0e-6F)
    {
        out = Vector3f(0.0F, 0.0F, 0.0F);
        return false;
    }
    // A last row of 0, 0, 0, 1 means parallel rays, so the point moves along the view direction.
    // In perspective it is scaled from the eye: a point at distance 20 with screen.z 5 ends a
    // quarter of the way out.
    const bool orthographic = clipToWorld[3] == 0.0F && clipToWorld[7] == 0.0F && clipToWorld[11] == 0.0F && clipToWorld[15] == 1.0F;
    if (orthographic)
        out = point + forward * (screen.z - distance);
    else
        out = eye + (point - eye) * (screen.z / distance);
    return true;
}

Vector3f Matrix4x4GetTranslation(const Matrix4x4f& m)
{
    return Vector3f(m[12], m[13], m[14]);
}

Vector3f Matrix4x4GetAxisZ(const Matrix4x4f& m)
{
    return Vector3f(m[8], m[9], m[10]);
}

Vector4f Matrix4x4GetRow(const Matrix4x4f& m, int index)
{
    return Vector4f(m[index], m[index + 4], m[index + 8], m[index + 12]);
}
