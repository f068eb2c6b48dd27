#pragma once
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

class GfxDevice;

// The device's three matrices, kept around overlay drawing.
struct SavedDeviceMatrices
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};

void SaveDeviceMatrices(SavedDeviceMatrices& saved);
// View first: setting the view resets the world matrix on the devices.
void RestoreDeviceMatrices(const SavedDeviceMatrices& saved);

// x and y to the nearest pixel (halves up), sizes likewise but never below 0.
RectInt RoundRect(const Rectf& rect);
// Mirrors the rectangle against the screen height when the device counts y from the
// top and draws to the back buffer; GL devices count from the bottom as the
// cameras do, so their rectangles stay as they are.
void FlipRectForDevice(const GfxDevice& device, RectInt& rect, int screenHeight);
// FlipRectForDevice against the screen's height.
void FlipRectForScreen(const GfxDevice& device, RectInt& rect);
// Rounded, flipped and set as the viewport of the current device.
void SetViewportFromRect(const Rectf& rect);
// The render manager's window as viewport and pixel-space projection, view identity.
void SetFullWindowPixelViewport();

void GetHalfTexelOffset(const GfxDevice& device, float& x, float& y);
void ApplyHalfTexelOffset(const GfxDevice& device, bool flipY, Matrix4x4f& projection);
void SetOrthoForRect(const Rectf& rect, Matrix4x4f& out);
void SetPixelSpaceProjection(const Rectf& rect, GfxDevice& device, bool setViewIdentity, bool flipY);
// A projection of the unit square over the current viewport, view identity.
void LoadFullScreenOrthoMatrix(float zNear, float zFar, bool noTexelOffset);

// Left, right, bottom, top, near, far; each normalized.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
void NormalizePlane(Plane& plane);
Plane MakePlane(const Vector3f& normal, const Vector3f& point);

// World point to pixels of the rectangle, z the distance in front of the camera;
// false (and the origin) when the point projects to infinity.
bool ProjectPoint(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& rect, Vector3f& out);
// Pixels and a distance in front of the camera back to a world point.
bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& rect, Vector3f& out);

Vector3f Matrix4x4GetTranslation(const Matrix4x4f& m);
Vector3f Matrix4x4GetAxisZ(const Matrix4x4f& m);
Vector4f Matrix4x4GetRow(const Matrix4x4f& m, int index);
