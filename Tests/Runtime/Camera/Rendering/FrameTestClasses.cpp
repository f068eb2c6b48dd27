/*
 * Expands the class macro from CameraFrameSupport.h at namespace scope.
 */
#include "Tests/Support/CameraFrameSupport.h"

CORVID_CAMERA_FRAME_CLASSES()
