/*
 * Stores and loads the project's player configuration and answers a few questions about it. The
 * Transfer templates define the stored layout for reading and writing alike, and CheckConsistency
 * forces two of the loaded values into range. The getters turn stored numbers into what the caller
 * needs, with a fallback for values out of range. Changing the run-in-background setting can also
 * resume the player, through a function pointer installed from outside, so this code does not
 * depend on the player itself.
 */
#include "Runtime/Misc/PlayerSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(PlayerSettings)
CORVID_IMPLEMENT_TRANSFER(PlayerSettings)

namespace
{
// Shared by all instances and null until a hook is installed, which is why SetRunInBackground
// tests it.
PlayerSettings::SetPlayerPauseFunction* s_SetPlayerPause = nullptr;
}

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_4_3, "4:3");
    transfer.Transfer(m_5_4, "5:4");
    transfer.Transfer(m_16_10, "16:10");
    transfer.Transfer(m_16_9, "16:9");
    transfer.Transfer(m_Others, "Others");
    // Closes the run of five flags so that whatever follows starts aligned. Without it, the data
    // after this record would be read from the wrong place.
    transfer.Align();
}

PlayerSettings::PlayerSettings(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
}

// The order of these calls is the stored order. Adding, removing or moving a line, an Align
// included, changes the layout, and data written with the old one no longer matches.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is set only when a type tree is being generated; for every other transfer type
    // the branch is dropped at compile time.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);

    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetPlatform, "targetPlatform");
    transfer.Transfer(targetResolution, "targetResolution");
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(use24BitDepthBuffer, "use24BitDepthBuffer");
    // Splits the flags into a run of seven before and a run of ten after. The two runs are padded
    // separately, so they cannot simply be joined.
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // The stored name contains spaces and differs from the field's name; renaming the field must
    // not change it.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(xboxSkinOnGPU, "xboxSkinOnGPU");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableSpeech, "xboxEnableSpeech");
    transfer.Align();
    transfer.Transfer(wiiHio2Usage, "wiiHio2Usage");
    transfer.Transfer(wiiLoadingScreenRectPlacement, "wiiLoadingScreenRectPlacement");
    transfer.Transfer(wiiLoadingScreenBackground, "wiiLoadingScreenBackground");
    transfer.Transfer(wiiLoadingScreenPeriod, "wiiLoadingScreenPeriod");
    transfer.Transfer(wiiLoadingScreenFileName, "wiiLoadingScreenFileName");
    transfer.Transfer(wiiLoadingScreenRect, "wiiLoadingScreenRect");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
}

// Out-of-range values move to the nearest bound: a rendering path of 7 becomes 2 and -1 becomes 0,
// a colour space of 3 becomes 1. The stored orientation is not corrected here;
// GetStartScreenOrientation checks it on each call.
void PlayerSettings::CheckConsistency()
{
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            // An unknown orientation is logged and refused: 4 gives false whatever the flags say.
            CORVID_ERROR_AT("Runtime/Misc/ProjectSettings", __LINE__, "orientation out of range");
            return false;
    }
}

int PlayerSettings::GetStartScreenOrientation() const
{
    // Not simply the stored value plus one: stored 2 gives 4 and stored 3 gives 3. The range test
    // below must match the table's five entries.
    static const int kScreenOrientations[] = {1, 2, 4, 3, 5};
    if (defaultScreenOrientation < 0 || defaultScreenOrientation > 4)
        return 0;
    return kScreenOrientations[defaultScreenOrientation];
}

// The stored choice counts only on a device that supports linear colour: a stored 1 gives 1 there
// and 0 elsewhere.
int PlayerSettings::GetDesiredColorSpace(bool deviceSupportsLinearColorSpace) const
{
    return deviceSupportsLinearColorSpace ? m_ActiveColorSpace : 0;
}

void PlayerSettings::SetRunInBackground(bool value)
{
    // Setting the same value again does nothing, so a second "true" does not resume a player
    // paused in the meantime.
    if (value == runInBackground)
        return;
    // Stored before the hook runs, so code called from the hook already reads the new value.
    // Turning the setting off never pauses the player here.
    runInBackground = value;
    if (value && s_SetPlayerPause != nullptr)
        s_SetPlayerPause(0);
}

// Replaces any earlier hook; null removes it, and SetRunInBackground then only stores the value.
void PlayerSettings::SetPlayerPauseHook(SetPlayerPauseFunction* setPause)
{
    s_SetPlayerPause = setPause;
}

// Neither the slot nor the object's type is checked, so this may be called only while the manager
// exists.
PlayerSettings& GetPlayerSettings()
{
    return static_cast<PlayerSettings&>(*GetManagerByIndex(kManagerPlayerSettings));
}
