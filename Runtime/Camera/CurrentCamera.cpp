/*
 * Keeps the one installed camera source and asks it on demand, filling a local record first so a
 * failed query leaves the caller's untouched.
 */
#include "Runtime/Camera/CurrentCamera.h"

namespace
{
const CurrentCameraSource* gCurrentCameraSource = nullptr;
}

void SetCurrentCameraSource(const CurrentCameraSource* source)
{
    gCurrentCameraSource = source;
}

bool GetCurrentCameraInfo(CurrentCameraInfo& out)
{
    if (gCurrentCameraSource == nullptr)
        return false;
    CurrentCameraInfo info;
    if (!gCurrentCameraSource->GetCurrentCamera(info))
        return false;
    out = info;
    return true;
}
