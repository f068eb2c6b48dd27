#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"
#include "Tools/ContentBuilder/BuiltinSkin.h"

// A finger on the controls of GUITapProbe.cs, played through the player from an input
// timeline (view points, half the 960 x 640 screen's pixels; about 30 frames a second).
// Frame numbers below lie in the middle of the gaps between the timeline's events.
namespace
{
const char* const kTaps = "0.3 touch 1 began 110 70 1\n"   // on the button at (100, 100, 240, 80)
                          "0.6 touch 1 ended 110 70 1\n"   // released on it: one click
                          "0.9 touch 2 began 110 70 1\n"   // on it again
                          "1.0 touch 2 moved 110 110 1\n"  // dragged off, below it
                          "1.1 touch 2 moved 110 125 1\n"
                          "1.3 touch 2 ended 110 125 1\n"  // released off it: no click
                          "1.5 touch 3 began 110 165 1\n"  // on the toggle at (100, 300, 240, 60)
                          "1.6 touch 3 ended 110 165 1\n"
                          "1.8 touch 4 began 300 60 1\n"   // on the slider at (500, 100, 400, 40)
                          "1.9 touch 4 moved 325 60 1\n"
                          "2.0 touch 4 moved 350 60 1\n"
                          "2.1 touch 4 ended 350 60 1\n"
                          "2.3 touch 5 began 350 162 1\n"  // on the text field at (500, 300, 400, 50)
                          "2.4 touch 5 ended 350 162 1\n"
                          "2.6 keyboard text hello there\n"
                          "2.8 keyboard done\n";

enum
{
    kBefore,      // nothing touched yet
    kHeld,        // the first finger down on the button
    kHeldOff,     // the second finger down, dragged off the button
    kAfterToggle, // the toggle tapped
    kLast,
    kFrameCount
};
const std::vector<int> kFrameNumbers = {5, 16, 38, 54, 95};

// GUI drawing blends the skin's texels over what is there by their alpha.
GUIProbePixel Blend(const std::array<uint8_t, 4>& texel, const GUIProbePixel& under)
{
    auto mix = [&](int t, int u) { return int(std::lround((t * texel[3] + u * (255 - texel[3])) / 255.0)); };
    return GUIProbePixel{mix(texel[0], under.r), mix(texel[1], under.g), mix(texel[2], under.b)};
}

// The numbers in each line the probe logged as "GUITapProbe <what> ...", words skipped.
std::vector<std::vector<double>> Logged(const std::string& output, const std::string& what)
{
    std::vector<std::vector<double>> lines;
    const std::string start = "GUITapProbe " + what + " ";
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1))
    {
        std::istringstream words(output.substr(at + start.size(), output.find('\n', at) - at - start.size()));
        std::vector<double> numbers;
        for (std::string word; words >> word;)
        {
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            if (*end == '\0')
                numbers.push_back(value);
        }
        lines.push_back(numbers);
    }
    return lines;
}

class GUITap : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUITapProbe.cs", "GUITap.scene", kTaps, kFrameNumbers.back()}, kFrameNumbers, s_Frames, s_Output));
    }

    void SetUp() override
    {
        ASSERT_EQ(s_Frames.size(), size_t(kFrameCount));
        for (const GUIProbeFrame& frame : s_Frames)
            ASSERT_EQ(frame.width * 1000 + frame.height, 960640);
        background = s_Frames[kBefore].At(300, 600);
    }

    static GUIProbePixel At(int frame, int x, int y) { return s_Frames[size_t(frame)].At(x, y); }

    GUIProbePixel Look(const char* texture, int x, int y) const { return Blend(BuiltinSkinTexel(texture, x, y), background); }

    // The frame number of each line of the probe's about `what`.
    static std::vector<int> FramesOf(const std::string& what)
    {
        std::vector<int> frames;
        for (const std::vector<double>& numbers : Logged(s_Output, what))
            frames.push_back(int(numbers.back()));
        return frames;
    }

    static std::vector<GUIProbeFrame> s_Frames;
    static std::string s_Output;
    GUIProbePixel background{};
};

std::vector<GUIProbeFrame> GUITap::s_Frames;
std::string GUITap::s_Output;
}

TEST_F(GUITap, AButtonShowsItsActiveImageOnlyWhileTheFingerIsOnIt)
{
    const std::vector<std::vector<double>> border = Logged(s_Output, "border");
    ASSERT_EQ(border.size(), 1u) << s_Output;
    ASSERT_EQ(border[0].size(), 4u);
    const int left = int(border[0][0]);
    ASSERT_GT(left, 0);

    // Inside the border the button's pixels are its image's texels one to one from the
    // rectangle's left edge; the middle stretches the image's centre.
    struct Case
    {
        int frame;
        const char* texture;
    };
    const Case cases[] = {{kBefore, "button.png"}, {kHeld, "button active.png"}, {kHeldOff, "button.png"}, {kLast, "button.png"}};
    for (const Case& c : cases)
    {
        for (int i = 0; i < left; ++i)
            EXPECT_TRUE(IsPixel(At(c.frame, 100 + i, 140), Look(c.texture, i, 4))) << c.texture << " in frame " << kFrameNumbers[size_t(c.frame)] << ", column " << i;
        EXPECT_TRUE(IsPixel(At(c.frame, 220, 140), Look(c.texture, 4, 4))) << c.texture << " in frame " << kFrameNumbers[size_t(c.frame)];
        EXPECT_TRUE(IsPixel(At(c.frame, 99, 140), background));
    }
    EXPECT_FALSE(IsNear(Look("button active.png", 4, 4), Look("button.png", 4, 4), 6)) << "the two looks read apart";
}

TEST_F(GUITap, AReleaseOnTheButtonClicksOnceAndOneDraggedOffItDoesNot)
{
    const std::vector<int> clicks = FramesOf("clicked");
    ASSERT_EQ(clicks.size(), 1u) << s_Output;
    EXPECT_GT(clicks[0], kFrameNumbers[kHeld]) << "on the release, not the press";
    EXPECT_LT(clicks[0], kFrameNumbers[kHeldOff]) << "the first finger's";
}

TEST_F(GUITap, ATapFlipsTheToggleOnce)
{
    const std::vector<int> flips = FramesOf("toggle True");
    ASSERT_EQ(flips.size(), 1u) << s_Output;
    EXPECT_GT(flips[0], kFrameNumbers[kHeldOff]);
    EXPECT_LT(flips[0], kFrameNumbers[kAfterToggle]);
    EXPECT_TRUE(FramesOf("toggle False").empty());
    EXPECT_TRUE(IsPixel(At(kBefore, 105, 330), Look("toggle.png", 4, 4)));
    EXPECT_TRUE(IsPixel(At(kAfterToggle, 105, 330), Look("toggle on.png", 4, 4)));
}

TEST_F(GUITap, ADragMovesTheSliderByItsPixelsPerUnitAndDrawsTheThumbThere)
{
    const std::vector<std::vector<double>> numbers = Logged(s_Output, "track padding");
    ASSERT_EQ(numbers.size(), 1u) << s_Output;
    ASSERT_EQ(numbers[0].size(), 5u) << "left, right, thumb width, thumb left and right padding";
    const double trackLeft = numbers[0][0], trackRight = numbers[0][1];
    const double thumb = numbers[0][2] != 0 ? numbers[0][2] : numbers[0][3] + numbers[0][4];
    const double perUnit = (400 - trackLeft - trackRight - thumb) / 100;

    // The press at x 600 puts the thumb's middle under the finger; the drag to 700 then
    // moves it by the finger's 100 pixels.
    const double pressed = (600 - 500 - thumb / 2) / perUnit;
    const double dragged = pressed + 100 / perUnit;
    const std::vector<std::vector<double>> values = Logged(s_Output, "slider");
    ASSERT_GE(values.size(), 2u) << s_Output;
    EXPECT_NEAR(values.front()[0], pressed, 0.01);
    EXPECT_NEAR(values.back()[0], dragged, 0.01);

    const int thumbX = int(std::lround(500 + trackLeft + dragged * perUnit));
    const int middle = thumbX + int(thumb / 2);
    EXPECT_TRUE(IsPixel(At(kLast, middle, 120), Look("slider thumb.png", 4, 4))) << middle;
    EXPECT_TRUE(IsPixel(At(kLast, thumbX - 4, 120), Look("horizontalslider.png", 4, 4))) << "the track before it";
    EXPECT_TRUE(IsPixel(At(kLast, thumbX + int(thumb) + 4, 120), Look("horizontalslider.png", 4, 4))) << "the track after it";
}

TEST_F(GUITap, ATappedTextFieldTakesWhatIsTypedOnTheKeyboard)
{
    EXPECT_NE(s_Output.find("GUITapProbe text [hello there] at frame"), std::string::npos) << s_Output;
    EXPECT_EQ(s_Output.find("GUITapProbe text [hello there]", s_Output.find("GUITapProbe text [hello there]") + 1), std::string::npos)
        << "reported once";
    int ink = 0;
    for (int y = 305; y < 345; ++y)
        for (int x = 505; x < 700; ++x)
        {
            const GUIProbePixel p = At(kLast, x, y);
            ink += p.r > 150 && p.g > 150 ? 1 : 0;
        }
    EXPECT_GT(ink, 100) << "the typed text is drawn in the field";
}
