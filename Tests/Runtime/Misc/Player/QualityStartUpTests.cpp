/*
 * Checks that a graphics quality stored in the player's preferences is applied at start-up. Each
 * level runs in a child process, which stores the level, starts the engine and reports through its
 * exit status whether the texture settings match that level's defaults.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/QualitySettings.h"

namespace
{
// In a child process: the player's stored quality level, then start-up.
void StartWithStoredLevel(const TestBundle& bundle, int level)
{
    // Death tests look at standard error, so standard output is sent there as well.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Set before the level is stored, so that both the write and the start-up use the bundle's own
    // preferences.
    SetStandardUserDefaultsPath(bundle.Path() + "/preferences");
    PlayerPrefs::SetInt("CorvidGraphicsQuality", level);
    RecordingPlayerShell* shell = nullptr;
    InstallPlayerFakes(shell);
    PlayerStartEngine(bundle.Path());
    const QualitySetting expected = QualitySettings::GetDefaultLevel(level);
    fprintf(stderr, "mipmap limit %d, anisotropic filtering %d\n", GetGlobalMipmapLimit(), GetAnisotropicFiltering());
    fflush(stdout);
    const bool texturesReloadAfterContextLoss = GetGraphicsResourceReloaders().reloadAllTextures == &ReloadAllTextures;
    // Status 3 marks a failed comparison, and the line printed above shows the values found.
    exit(GetGlobalMipmapLimit() == expected.textureQuality && GetAnisotropicFiltering() == expected.anisotropicTextures
            && texturesReloadAfterContextLoss ? 0 : 3);
}
}

TEST(PlayerStartUpTest, StoredQualityLevelSetsTheTextureLimits)
{
    // Fastest skips a mip level without anisotropy; Fantastic forces anisotropy.
    for (int level : {0, 5})
    {
        SCOPED_TRACE(level);
        TestBundle bundle(true, RequiredManagers());
        EXPECT_EXIT(StartWithStoredLevel(bundle, level), ::testing::ExitedWithCode(0), "");
    }
}
