#pragma once
#include <string>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"

// The supported aspect ratios. In memory "Others" comes first; the stream
// order is the stored one.
struct AspectRatios
{
    bool m_Others = true;
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;

    DECLARE_SERIALIZED_RECORD(AspectRatios)
};

// The project-wide player configuration written by the build. Most fields
// serve other target platforms: they are kept so that the stored record
// round-trips, but this player never reads them.
class PlayerSettings : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, kClassIDPlayerSettings)
    CORVID_DECLARE_TRANSFER()

    PlayerSettings(MemoryLabel label, CreationMode mode);

    void CheckConsistency() override;

    // Orientation 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool GetAutoRotationAllowed(int orientation) const;
    int GetDesiredColorSpace(bool deviceSupportsLinearColorSpace) const;

    bool GetRunInBackground() const { return runInBackground; }
    // Turning it on resumes a paused player.
    void SetRunInBackground(bool value);
    // Start-up installs the player's pause control (SetPlayerPause).
    typedef void SetPlayerPauseFunction(int pauseState);
    static void SetPlayerPauseHook(SetPlayerPauseFunction* setPause);

    const std::string& GetAbsoluteURL() const { return absoluteURL; }
    const std::string& GetSrcValue() const { return srcValue; }

    // The screen manager's orientation to start in: 1, 2, 4, 3 or 5 for the stored
    // 0 to 4, 0 for anything else.
    int GetStartScreenOrientation() const;
    int GetAccelerometerFrequency() const { return accelerometerFrequency; }
    int GetIOSShowActivityIndicatorOnLoading() const { return iosShowActivityIndicatorOnLoading; }
    bool GetUseOSAutorotation() const { return useOSAutorotation; }
    bool GetUse32BitDisplayBuffer() const { return use32BitDisplayBuffer; }
    int GetTargetResolution() const { return targetResolution; }
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetOverrideIPodMusic() const { return overrideIPodMusic; }

    // Stored fields, named as in the record.
    bool AndroidProfiler = false;
    int defaultScreenOrientation = 0;
    int targetDevice = 2;
    int targetPlatform = 1;
    int targetResolution = 0;
    int accelerometerFrequency = 60;
    std::string companyName;
    std::string productName;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 960;
    int defaultScreenHeightWeb = 600;
    int m_RenderingPath = 1;
    int m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    int iosShowActivityIndicatorOnLoading = -1;
    int androidShowActivityIndicatorOnLoading = -1;
    int displayResolutionDialog = 1;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = false;
    bool use24BitDepthBuffer = false;
    bool defaultIsFullScreen = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool usePlayerLog = true;
    bool xboxSkinOnGPU = true;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableSpeech = false;
    int wiiHio2Usage = -1;
    int wiiLoadingScreenRectPlacement = 0;
    ColorRGBAf wiiLoadingScreenBackground{1.0F, 1.0F, 1.0F, 1.0F};
    int wiiLoadingScreenPeriod = 1000;
    std::string wiiLoadingScreenFileName;
    Rectf wiiLoadingScreenRect;
    AspectRatios m_SupportedAspectRatios;

private:
    // Run-time only; nothing in this player fills them.
    std::string absoluteURL;
    std::string srcValue;
};

// Manager slot 0; exists from start-up to shutdown.
PlayerSettings& GetPlayerSettings();
