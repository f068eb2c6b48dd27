#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include "Runtime/Utilities/File.h"
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// The player takes a script's screenshot from the presented frame and writes it into the
// documents folder of its home before it exits.
TEST(ScreenshotPlayer, AScriptsScreenshotLandsInTheHomesDocuments)
{
    char pattern[] = "/tmp/corvid-screenshot-home-XXXXXX";
    const std::string home = mkdtemp(pattern);
    GUIProbeRun run{"ScreenshotProbe.cs", "Screenshot.scene", "", 5, 2};
    run.home = home;
    GUIProbeFrame frame;
    std::string output;
    ASSERT_TRUE(PlayGUIProbe(run, frame, output));
    GUIProbeFrame shot;
    ASSERT_TRUE(ReadCapturedFrame(home + "/Documents/probe shot.png", shot)) << output;
    EXPECT_EQ(shot.width, frame.width);
    EXPECT_EQ(shot.height, frame.height);
    // The clear colour as the frame holds it (its buffer rounds the channels).
    EXPECT_TRUE(IsPixel(shot.At(shot.width / 2, shot.height / 2), frame.At(frame.width / 2, frame.height / 2), 1));
    EXPECT_TRUE(IsPixel(shot.At(shot.width / 2, shot.height / 2), GUIProbePixel{51, 102, 153}));
    RemovePathRecursive(home);
}
