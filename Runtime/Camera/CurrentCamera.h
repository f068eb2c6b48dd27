#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"

// What drawing code outside the camera needs of the camera rendering now.
struct CurrentCameraInfo
{
    // The camera's instance ID: the same for one camera across frames, so work
    // done once per camera can be keyed on it.
    int32_t identity = 0;
    // The camera's viewport in pixels.
    Rectf pixelRect;
    // The camera's current projection.
    Matrix4x4f projection{};
    // HDR asked for by the camera and in effect.
    bool hdr = false;
};

// The camera code installs one of these; it answers for the camera that is
// rendering at the moment of the call.
class CurrentCameraSource
{
public:
    // False when no camera is rendering.
    virtual bool GetCurrentCamera(CurrentCameraInfo& out) const = 0;

protected:
    ~CurrentCameraSource() = default;
};

// Null uninstalls. The source must outlive its installation.
void SetCurrentCameraSource(const CurrentCameraSource* source);
// False, and out untouched, when no source is installed or no camera is rendering.
bool GetCurrentCameraInfo(CurrentCameraInfo& out);
