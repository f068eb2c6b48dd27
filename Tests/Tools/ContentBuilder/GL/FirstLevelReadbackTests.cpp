#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include "Runtime/Utilities/File.h"
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// The project's first level built by the builder and played by the real player on Mesa
// (60 frames on the virtual clock, every frame captured); its first and last frames are
// read back by regions whose colours follow from the level's own numbers below.
namespace
{
// The level's numbers (Content/Scenes/FirstLevel.scene, Content/game.manifest, Content/LICENSES).
const float kSky[3] = {0.45F, 0.62F, 0.85F};
const float kAmbient[3] = {0.15F, 0.15F, 0.18F};
const float kSunColor[3] = {1.0F, 0.96F, 0.88F};
const float kSunIntensity = 0.35F;
// The sun is turned 50 degrees about x: it shines down onto the ground at 50 degrees.
const float kSunElevationDegrees = 50.0F;
const int kSnowTones[2][3] = {{236, 241, 250}, {206, 216, 236}};
const float kCameraPosition[3] = {0, 3, -10};
const float kCameraPitchDegrees = 10.0F;
const float kFieldOfViewDegrees = 60.0F;
// The turned cube: centre, scale 1.5; the GUI text's place in screen fractions.
const float kCubeCentre[3] = {-2.5F, 1.0F, 0.0F};
const float kCubeHalf = 0.75F;
const float kTitlePosition[2] = {0.03F, 0.97F};
const float kPi = 3.14159265F;
// The frame's colour buffer has 5 or 6 bits a channel.
const int kQuantization = 9;

struct ScreenPoint
{
    int x, y;
};

// Where the camera shows a world point: a left-handed view pitched down about x.
ScreenPoint Project(const float point[3], int width, int height)
{
    const float pitch = kCameraPitchDegrees * kPi / 180.0F;
    const float d[3] = {point[0] - kCameraPosition[0], point[1] - kCameraPosition[1], point[2] - kCameraPosition[2]};
    const float x = d[0];
    const float y = d[1] * std::cos(pitch) + d[2] * std::sin(pitch);
    const float z = -d[1] * std::sin(pitch) + d[2] * std::cos(pitch);
    const float tangent = std::tan(kFieldOfViewDegrees * 0.5F * kPi / 180.0F);
    const float aspect = float(width) / float(height);
    const float ndcX = x / (z * tangent * aspect);
    const float ndcY = y / (z * tangent);
    return {int((ndcX + 1.0F) * 0.5F * float(width)), int((1.0F - ndcY) * 0.5F * float(height))};
}

int Brightness(const GUIProbePixel& p)
{
    return p.r + p.g + p.b;
}

class FirstLevelReadback : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/corvid-first-level-XXXXXX";
        s_Folder = mkdtemp(pattern);
        const std::string bundle = s_Folder + "/bundle";
        CreateDirectory(bundle);
        s_Status = RunCommand(std::string(CORVID_BUILD_CONTENT_COMMAND) + " " CORVID_CONTENT_DIR "/game.manifest " + bundle + "/Data --engine-module " CORVID_ENGINE_MODULE, s_Output);
        if (s_Status == 0)
            s_Status = RunCommand(std::string(CORVID_PLAYER_COMMAND) + " --bundle " + bundle + " --home " + bundle + "/home --virtual-clock --frames 60 --capture " + s_Folder + "/frames", s_Output);
        std::set<std::string> names;
        ListDirectory(s_Folder + "/frames", names);
        // Full paths, in frame order.
        const std::vector<std::string> frames(names.begin(), names.end());
        if (s_Status != 0 || frames.empty() || !ReadCapturedFrame(frames.front(), s_First) || !ReadCapturedFrame(frames.back(), s_Last))
            s_Status = s_Status != 0 ? s_Status : -1;
        // Kept in the build tree for a person to look at.
        if (const char* binary = std::getenv("CORVID_BINARY_DIR"); binary != nullptr && !frames.empty())
        {
            CreateDirectory(std::string(binary) + "/captures");
            std::string bytes;
            if (ReadFileToString(frames.back(), bytes))
                WriteBytesToFile(bytes.data(), int(bytes.size()), std::string(binary) + "/captures/FirstLevel-last-frame.png");
        }
    }

    static void TearDownTestSuite() { RemovePathRecursive(s_Folder); }

    void SetUp() override { ASSERT_EQ(s_Status, 0) << s_Output; }

    static std::string s_Folder;
    static std::string s_Output;
    static int s_Status;
    static GUIProbeFrame s_First, s_Last;
};

std::string FirstLevelReadback::s_Folder;
std::string FirstLevelReadback::s_Output;
int FirstLevelReadback::s_Status = -1;
GUIProbeFrame FirstLevelReadback::s_First;
GUIProbeFrame FirstLevelReadback::s_Last;
}

// The built-in Diffuse shader finds its VertexLit fallback through the data's shader
// name map, whichever of the two is parsed first.
TEST_F(FirstLevelReadback, TheShadersFindTheirFallbacks)
{
    EXPECT_EQ(std::string::npos, s_Output.find("fallback shader")) << s_Output;
}

TEST_F(FirstLevelReadback, TheSkyColourFillsWhereNoObjectIs)
{
    const GUIProbePixel sky{int(kSky[0] * 255 + 0.5F), int(kSky[1] * 255 + 0.5F), int(kSky[2] * 255 + 0.5F)};
    for (const GUIProbeFrame* frame : {&s_First, &s_Last})
    {
        const int w = frame->width;
        // Above the snowfall and between the GUI in the corners.
        for (const ScreenPoint point : {ScreenPoint{w / 2, 20}, ScreenPoint{w / 3, 110}, ScreenPoint{2 * w / 3, 110}})
            EXPECT_TRUE(IsPixel(frame->At(point.x, point.y), sky, kQuantization)) << point.x << "," << point.y;
    }
}

// The ground's texture lit by the ambient light and the sun: the diffuse shader doubles
// the lit colour (texture * primary DOUBLE), into which the ambient goes at half.
TEST_F(FirstLevelReadback, TheGroundShowsItsTextureTimesTheLight)
{
    const float lambert = std::sin(kSunElevationDegrees * kPi / 180.0F);
    int lowest[3], highest[3];
    for (int k = 0; k < 3; ++k)
    {
        const float light = kAmbient[k] + 2.0F * kSunIntensity * kSunColor[k] * lambert;
        lowest[k] = int(float(std::min(kSnowTones[0][k], kSnowTones[1][k])) * light) - kQuantization;
        highest[k] = int(float(std::max(kSnowTones[0][k], kSnowTones[1][k])) * light) + kQuantization;
    }
    const int w = s_Last.width, h = s_Last.height;
    for (const ScreenPoint point : {ScreenPoint{w / 2, h - 40}, ScreenPoint{w / 4, h - 80}, ScreenPoint{3 * w / 4, h - 120}})
    {
        const GUIProbePixel got = s_Last.At(point.x, point.y);
        const int channels[3] = {got.r, got.g, got.b};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(channels[k], lowest[k]) << point.x << "," << point.y << " channel " << k;
            EXPECT_LE(channels[k], highest[k]) << point.x << "," << point.y << " channel " << k;
        }
    }
}

// In the first frame the cube is hardly turned: its face towards the camera takes the
// sun, its face towards +x (seen from the camera's side) is parallel to the sun's rays.
TEST_F(FirstLevelReadback, TheCubesLitFaceIsBrighterThanItsUnlitFace)
{
    const float front[3] = {kCubeCentre[0], kCubeCentre[1], kCubeCentre[2] - kCubeHalf};
    const float side[3] = {kCubeCentre[0] + kCubeHalf, kCubeCentre[1], kCubeCentre[2] - kCubeHalf * 0.5F};
    const ScreenPoint lit = Project(front, s_First.width, s_First.height);
    const ScreenPoint unlit = Project(side, s_First.width, s_First.height);
    const GUIProbePixel litPixel = s_First.At(lit.x, lit.y);
    const GUIProbePixel unlitPixel = s_First.At(unlit.x, unlit.y);
    EXPECT_GT(litPixel.r, litPixel.g * 3) << "the red material";
    EXPECT_GT(Brightness(litPixel), Brightness(unlitPixel) * 2) << lit.x << "," << lit.y << " against " << unlit.x << "," << unlit.y;
}

TEST_F(FirstLevelReadback, TheTitlesPixelsLieInsideItsRectangle)
{
    const int w = s_Last.width, h = s_Last.height;
    const int left = int(kTitlePosition[0] * float(w)), top = int((1.0F - kTitlePosition[1]) * float(h));
    // White text over the sky: near-white pixels, all of them right of and below its
    // corner, above the probe's button (from y = 60).
    int inside = 0, outside = 0;
    const int aboveButton = 58;
    for (int y = 0; y < aboveButton; ++y)
        for (int x = 0; x < w / 3; ++x)
        {
            const GUIProbePixel p = s_Last.At(x, y);
            if (p.r < 230 || p.g < 230 || p.b < 230)
                continue;
            const bool inRectangle = x >= left - 1 && y >= top - 1 && x < left + 80 && y < top + 24;
            (inRectangle ? inside : outside)++;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(FirstLevelReadback, TheTurnedCubesSilhouetteChangesFromTheFirstFrameToTheLast)
{
    const float corner[3] = {kCubeCentre[0] - 2 * kCubeHalf, kCubeCentre[1] + 2 * kCubeHalf, kCubeCentre[2] - kCubeHalf};
    const float opposite[3] = {kCubeCentre[0] + 2 * kCubeHalf, kCubeCentre[1] - kCubeHalf, kCubeCentre[2] - kCubeHalf};
    const ScreenPoint from = Project(corner, s_First.width, s_First.height);
    const ScreenPoint to = Project(opposite, s_First.width, s_First.height);
    int changed = 0, red = 0;
    for (int y = from.y; y < to.y; ++y)
        for (int x = std::max(from.x, 0); x < to.x; ++x)
        {
            const GUIProbePixel a = s_First.At(x, y), b = s_Last.At(x, y);
            const bool redA = a.r > a.g * 3, redB = b.r > b.g * 3;
            red += redA ? 1 : 0;
            changed += redA != redB ? 1 : 0;
        }
    EXPECT_GT(red, 1000) << "the cube is in its region";
    EXPECT_GT(changed, 100);
}

namespace
{
// The first level again with its camera on the vertex-lit path (the path the ES 1.1 device
// takes), built once and played on API 2 and on API 1: the last frames match region by
// region in RGB (alpha blends with the colour factors on ES 1.1).
class FirstLevelReadbackES11 : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/corvid-first-level-es11-XXXXXX";
        s_Folder = mkdtemp(pattern);
        const std::string content = s_Folder + "/content";
        CreateDirectory(content);
        CreateDirectory(content + "/Scenes");
        for (const char* shared : {"Resources", "Scripts", "Services", "Textures", "game.manifest", "LICENSES"})
            if (symlink((std::string(CORVID_CONTENT_DIR "/") + shared).c_str(), (content + "/" + shared).c_str()) != 0)
                return;
        std::string scene;
        if (!ReadFileToString(CORVID_CONTENT_DIR "/Scenes/FirstLevel.scene", scene))
            return;
        const std::string camera = "  component Camera\n";
        const size_t at = scene.find(camera);
        if (at == std::string::npos)
            return;
        scene.insert(at + camera.size(), "    field m_RenderingPath 0\n");
        if (!WriteBytesToFile(scene.data(), int(scene.size()), content + "/Scenes/FirstLevel.scene"))
            return;
        const std::string bundle = s_Folder + "/bundle";
        CreateDirectory(bundle);
        if (RunCommand(std::string(CORVID_BUILD_CONTENT_COMMAND) + " " + content + "/game.manifest " + bundle + "/Data --engine-module " CORVID_ENGINE_MODULE, s_Output) != 0)
            return;
        for (int api : {2, 1})
        {
            const std::string frames = s_Folder + "/frames" + std::to_string(api);
            if (RunCommand(std::string(CORVID_PLAYER_COMMAND) + " --bundle " + bundle + " --home " + bundle + "/home" + std::to_string(api) + " --gles-api "
                        + std::to_string(api) + " --virtual-clock --frames 60 --capture " + frames,
                    s_Output)
                != 0)
                return;
            std::set<std::string> names;
            ListDirectory(frames, names);
            if (names.empty() || !ReadCapturedFrame(*names.rbegin(), api == 2 ? s_ES20 : s_ES11))
                return;
        }
        s_Played = true;
    }
    static void TearDownTestSuite() { RemovePathRecursive(s_Folder); }
    void SetUp() override { ASSERT_TRUE(s_Played) << s_Output; }

    static std::string s_Folder;
    static std::string s_Output;
    static bool s_Played;
    static GUIProbeFrame s_ES20, s_ES11;
};

std::string FirstLevelReadbackES11::s_Folder;
std::string FirstLevelReadbackES11::s_Output;
bool FirstLevelReadbackES11::s_Played = false;
GUIProbeFrame FirstLevelReadbackES11::s_ES20;
GUIProbeFrame FirstLevelReadbackES11::s_ES11;
}

TEST_F(FirstLevelReadbackES11, EachRegionLooksAsOnTheES20Device)
{
    EXPECT_NE(s_Output.find("Creating OpenGLES1.x graphics device"), std::string::npos) << s_Output;
    ASSERT_EQ(s_ES11.width, s_ES20.width);
    ASSERT_EQ(s_ES11.height, s_ES20.height);
    const int w = s_ES20.width, h = s_ES20.height;
    const ScreenPoint cube = Project(kCubeCentre, w, h);
    const struct
    {
        const char* name;
        int x0, y0, x1, y1;
    } regions[] = {
        {"the sky", w / 3, 0, 2 * w / 3, h / 5},
        {"the title", 0, 0, w / 3, 58},
        {"the OnGUI button", 0, 58, w / 3, 110},
        {"the snowfall", w / 8, h / 7, 7 * w / 8, 2 * h / 5},
        {"the badge", 4 * w / 5, 0, w, h / 5},
        {"the turned cube", std::max(cube.x - 60, 0), std::max(cube.y - 60, 0), std::min(cube.x + 60, w), std::min(cube.y + 60, h)},
        {"the ground", 0, 3 * h / 4, w, h},
        {"the whole frame", 0, 0, w, h},
    };
    for (const auto& region : regions)
    {
        int apart = 0;
        const int pixels = (region.x1 - region.x0) * (region.y1 - region.y0);
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x)
                apart += IsNear(s_ES11.At(x, y), s_ES20.At(x, y), kQuantization) ? 0 : 1;
        EXPECT_LE(apart, pixels / 100) << region.name << ": " << apart << " of " << pixels << " pixels apart";
    }
    // Not two cleared frames: the sky and the ground differ.
    EXPECT_FALSE(IsNear(s_ES11.At(w / 2, 20), s_ES11.At(w / 2, h - 40), kQuantization));
}
