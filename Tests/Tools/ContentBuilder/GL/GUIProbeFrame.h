#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

// The project's content with a probe behaviour and scene of this folder in place of the
// game's own, built with the builder and played by the player on Mesa in landscape
// (960 x 640); one captured frame is read back.
struct GUIProbePixel
{
    int r, g, b;
};

// The default skin's button image: a lighter grey panel inside a dark outline.
inline constexpr GUIProbePixel kSkinButtonFace{74, 77, 82};

struct GUIProbeFrame
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    GUIProbePixel At(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return GUIProbePixel{p[0], p[1], p[2]};
    }
};

struct GUIProbeRun
{
    // File names in this folder's Content.
    std::string script;
    std::string scene;
    // An input timeline for the player, none when empty.
    std::string timeline;
    int frames = 3;
    // The highest GL ES API the player tries.
    int api = 2;
    // The player's home folder; one inside the probe's temporary folder when empty.
    std::string home;
};

// Builds the probe's content into folder/bundle (Data in it); the builder's output comes
// back in output.
::testing::AssertionResult BuildGUIProbeBundle(const std::string& folder, const GUIProbeRun& run, std::string& output);
// Builds and plays the probe, then reads frame `frames`; the player's output comes back
// in output either way.
::testing::AssertionResult PlayGUIProbe(const GUIProbeRun& run, GUIProbeFrame& frame, std::string& output);
// The same, reading each of the numbered frames (none beyond `frames`).
::testing::AssertionResult PlayGUIProbe(const GUIProbeRun& run, const std::vector<int>& numbers, std::vector<GUIProbeFrame>& frames, std::string& output);

// A captured PNG frame, top row first.
bool ReadCapturedFrame(const std::string& path, GUIProbeFrame& frame);
// The command's standard output and error in output; its exit status.
int RunCommand(const std::string& command, std::string& output);

bool IsNear(const GUIProbePixel& a, const GUIProbePixel& b, int tolerance);
::testing::AssertionResult IsPixel(const GUIProbePixel& got, const GUIProbePixel& want, int tolerance = 6);
