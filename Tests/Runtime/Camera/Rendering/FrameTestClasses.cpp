#include "Tests/Support/CameraFrameSupport.h"

CORVID_IMPLEMENT_CLASS(FrameMessageProbe)
CORVID_IMPLEMENT_CLASS(SkyStandIn)
CORVID_IMPLEMENT_CLASS(GUILayerStandIn)
CORVID_IMPLEMENT_CLASS(FlareLayerStandIn)

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new CameraFrameEnvironment);
}
