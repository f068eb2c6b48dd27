#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Utilities/File.h"

// The project's content with a behaviour of its own drawing controls of the default skin,
// built with the builder and played by the player on Mesa in landscape; the captured
// 960 x 640 frame is read back.
namespace
{
const int kWidth = 960;
const int kHeight = 640;

struct Pixel
{
    int r, g, b;
};

struct Frame
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    Pixel At(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return Pixel{p[0], p[1], p[2]};
    }
};

bool ReadPNG(const std::string& path, Frame& frame)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr) != 0;
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteBytesToFile(text.data(), int(text.size()), path);
}

int RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult Is(const Pixel& got, const Pixel& want, int tolerance = 6)
{
    if (Near(got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") instead of (" << want.r << ", " << want.g << ", " << want.b << ")";
}

class GUIFrameReadback : public ::testing::Test
{
protected:
    // The game's manifest with this folder's script and scene in place of the game's own,
    // in landscape, beside the game's resource texts.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/corvid-gui-frame-XXXXXX";
        s_Folder = mkdtemp(pattern);
        const std::string content = s_Folder + "/content";
        CreateDirectory(content);
        CreateDirectory(content + "/Scripts");
        CreateDirectory(content + "/Scenes");
        ASSERT_EQ(symlink(CORVID_CONTENT_DIR "/Resources", (content + "/Resources").c_str()), 0);
        std::string manifest, script, scene;
        ASSERT_TRUE(ReadFileToString(CORVID_CONTENT_DIR "/game.manifest", manifest));
        ASSERT_TRUE(ReadFileToString(CORVID_GUI_FRAME_DIR "/GUIFrameProbe.cs", script));
        ASSERT_TRUE(ReadFileToString(CORVID_GUI_FRAME_DIR "/GUIFrame.scene", scene));
        std::string ours;
        size_t start = 0;
        while (start < manifest.size())
        {
            size_t end = manifest.find('\n', start);
            end = end == std::string::npos ? manifest.size() : end + 1;
            const std::string line = manifest.substr(start, end - start);
            if (line.rfind("source ", 0) != 0 && line.rfind("level ", 0) != 0)
                ours += line;
            start = end;
        }
        ours += "source Scripts/GUIFrameProbe.cs\nlevel Scenes/GUIFrame.scene\nsetting defaultScreenOrientation 3\n";
        ASSERT_TRUE(WriteText(content + "/game.manifest", ours));
        ASSERT_TRUE(WriteText(content + "/Scripts/GUIFrameProbe.cs", script));
        ASSERT_TRUE(WriteText(content + "/Scenes/GUIFrame.scene", scene));
        const std::string bundle = s_Folder + "/bundle";
        CreateDirectory(bundle);
        std::string output;
        ASSERT_EQ(RunCommand(std::string(CORVID_BUILD_CONTENT_COMMAND) + " " + content + "/game.manifest " + bundle + "/Data --engine-module " CORVID_ENGINE_MODULE, output), 0) << output;
        ASSERT_EQ(RunCommand(std::string(CORVID_PLAYER_COMMAND) + " --bundle " + bundle + " --home " + bundle + "/home --virtual-clock --frames 3 --capture " + s_Folder + "/frames", output), 0) << output;
        ASSERT_TRUE(ReadPNG(s_Folder + "/frames/frame-00003.png", s_Frame)) << output;
    }

    static void TearDownTestSuite() { RemovePathRecursive(s_Folder); }

    void SetUp() override
    {
        ASSERT_EQ(s_Frame.width, kWidth);
        ASSERT_EQ(s_Frame.height, kHeight);
        background = s_Frame.At(900, 600);
    }

    static std::string s_Folder;
    static Frame s_Frame;
    Pixel background{};
};

std::string GUIFrameReadback::s_Folder;
Frame GUIFrameReadback::s_Frame;

// The skin's button image: a lighter grey panel inside a dark outline.
const Pixel kButtonFace{74, 77, 82};
}

TEST_F(GUIFrameReadback, ALabelsTextInksOnlyItsRectangle)
{
    int ink = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 440; ++x)
            ink += s_Frame.At(x, y).r > background.r + 60 ? 1 : 0;
    EXPECT_GT(ink, 200) << "the label's glyphs in the skin's light text colour";
    for (int y = 90; y < 190; y += 7)
        for (int x = 0; x < kWidth; x += 13)
            ASSERT_TRUE(Is(s_Frame.At(x, y), background)) << x << ", " << y;
}

TEST_F(GUIFrameReadback, APushButtonDrawsTheSkinsImageNineSlicedWithItsText)
{
    EXPECT_TRUE(Is(s_Frame.At(60, 260), kButtonFace)) << "the face";
    EXPECT_TRUE(Is(s_Frame.At(330, 210), kButtonFace)) << "the face near a corner";
    const Pixel outline = s_Frame.At(40, 240);
    EXPECT_LT(outline.r + outline.g + outline.b, kButtonFace.r + kButtonFace.g + kButtonFace.b) << "the outline is darker";
    EXPECT_TRUE(Is(s_Frame.At(39, 240), background)) << "left of the button";
    EXPECT_TRUE(Is(s_Frame.At(341, 240), background)) << "right of the button";
    int ink = 0;
    for (int y = 225; y < 255; ++y)
        for (int x = 150; x < 230; ++x)
            ink += s_Frame.At(x, y).r > kButtonFace.r + 60 ? 1 : 0;
    EXPECT_GT(ink, 50) << "the centred text";
}

TEST_F(GUIFrameReadback, ADisabledButtonIsDrawnAtHalfAlpha)
{
    const Pixel half{(background.r + kButtonFace.r) / 2, (background.g + kButtonFace.g) / 2, (background.b + kButtonFace.b) / 2};
    EXPECT_TRUE(Is(s_Frame.At(420, 265), half, 8));
}

TEST_F(GUIFrameReadback, AButtonUnderAScaledMatrixCoversTwiceItsRectangle)
{
    EXPECT_TRUE(Is(s_Frame.At(660, 380), kButtonFace)) << "inside (640, 320, 200, 80)";
    EXPECT_TRUE(Is(s_Frame.At(830, 330), kButtonFace)) << "near its far corner";
    EXPECT_TRUE(Is(s_Frame.At(636, 360), background)) << "left of it";
    EXPECT_TRUE(Is(s_Frame.At(740, 405), background)) << "below it";
    EXPECT_TRUE(Is(s_Frame.At(330, 170), background)) << "nothing where the unscaled rectangle lies";
}
