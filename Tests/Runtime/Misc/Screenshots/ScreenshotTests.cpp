/*
 * Runs screenshot capture from request to PNG file against a device that paints a known pattern.
 * CaptureScreenshot records a name, CaptureScreenshotNow reads the frame for it, and a writer
 * stores the file under the documents folder. Tests call JoinScreenshotWriter before they look at
 * files, because the writer may still be busy until then. Each test has its own temporary home
 * folder, device and render manager.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Platform/PlatformFolders.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A frame of 4 x 3 pixels, each (x, y, x + y, 200) in RGBA, rows from the bottom; or a
// device whose read fails.
class FrameDevice : public QuietGfxDevice
{
public:
    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) override
    {
        // Counted before the failure check, so failed reads count too.
        ++reads;
        if (failReads)
            return false;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                // Rows are packed without padding. For a read from (0, 0) of width 4, the pixel at
                // column 3, row 2 starts at byte (2 * 4 + 3) * 4 = 44 and holds 3, 2, 5, 200.
                uint8_t* p = rgba + (size_t(row) * size_t(width) + size_t(column)) * 4;
                p[0] = uint8_t(x + column);
                p[1] = uint8_t(y + row);
                p[2] = uint8_t(x + column + y + row);
                p[3] = 200;
            }
        return true;
    }
    bool failReads = false;
    int reads = 0;
};

const int kWidth = 4, kHeight = 3;

class ScreenshotEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<RenderManager>();
        InitializeClassRegistry();
    }
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ScreenshotEnvironment);

class Screenshots : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a literal.
        char pattern[] = "/tmp/corvid-screenshots-XXXXXX";
        home = mkdtemp(pattern);
        // Set before the documents folder is asked for, so that the folder lies inside the
        // temporary home.
        PlatformSetHomeFolder(home);
        documents = PlatformGetUserFolder(kPlatformDocumentsFolder);
        SetGfxDevice(&device);
        renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
        // These bounds give the capture its size of 4 x 3, which the tests expect in the file.
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, float(kWidth), float(kHeight)));
        SetManagerByIndex(kManagerRenderManager, renderManager.get());
    }
    void TearDown() override
    {
        // The order matters. The writer is joined first so that it cannot write into a folder
        // being removed. The manager is taken out of its slot before it is destroyed, and the
        // device is unset before the fixture's member goes away.
        JoinScreenshotWriter();
        SetManagerByIndex(kManagerRenderManager, nullptr);
        renderManager.reset();
        SetGfxDevice(nullptr);
        RemovePathRecursive(home);
    }

    // The file's pixels, top row first, RGB.
    static bool ReadPNG(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb)
    {
        png_image image;
        // libpng's simplified API needs the structure zeroed and its version set before the first
        // call.
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        // Read before the next line replaces the file's format with the wanted one. A file with
        // alpha makes the function return false, so tests fail on it even though the pixels could
        // be read.
        const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        image.format = PNG_FORMAT_RGB;
        width = int(image.width);
        height = int(image.height);
        // The size macro depends on the format, so it comes after the format is set. The 0 passed
        // as row stride below means tightly packed rows, top row first.
        rgb.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0 && !hasAlpha;
    }

    std::string home, documents;
    FrameDevice device;
    std::unique_ptr<RenderManager> renderManager;
};

// The file is the frame without alpha and upright: its top row is the frame's last.
TEST_F(Screenshots, ThePresentWritesTheFrameUprightWithoutAlpha)
{
    // Each of these factors must give the frame at its own size.
    for (int superSize : {-1, 0, 1})
    {
        CaptureScreenshot("shot.png", superSize);
        EXPECT_TRUE(IsScreenshotRequested());
        CaptureScreenshotNow();
        EXPECT_FALSE(IsScreenshotRequested());
        JoinScreenshotWriter();
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPNG(documents + "/shot.png", width, height, rgb)) << superSize;
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        for (int top = 0; top < kHeight; ++top)
            for (int x = 0; x < kWidth; ++x)
            {
                // The file starts at the top and the device at the bottom: with height 3, top row
                // 0 is y 2. The file's pixel at x 3 in its top row is therefore 3, 2, 5.
                const int y = kHeight - 1 - top;
                const uint8_t* p = &rgb[(size_t(top) * kWidth + size_t(x)) * 3];
                EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x + y)})) << x << ", " << y;
            }
        // Removed so that the next round cannot pass on this round's file.
        RemovePathRecursive(documents + "/shot.png");
    }
}

TEST_F(Screenshots, TwoRequestsInOneFrameWriteOnlyTheSecond)
{
    CaptureScreenshot("first.png", 0);
    CaptureScreenshot("second.png", 0);
    CaptureScreenshotNow();
    // The first call used up the request, so this one must not read the device; the count below
    // stays at 1.
    CaptureScreenshotNow();
    JoinScreenshotWriter();
    EXPECT_EQ(device.reads, 1);
    EXPECT_FALSE(RegularFileExists(documents + "/first.png"));
    EXPECT_TRUE(RegularFileExists(documents + "/second.png"));
}

TEST_F(Screenshots, AFailedReadLeavesNoFileAndNoRequest)
{
    device.failReads = true;
    LogCapture log;
    CaptureScreenshot("shot.png", 0);
    CaptureScreenshotNow();
    JoinScreenshotWriter();
    // The request is dropped although the read failed, so later frames do not try it again.
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_FALSE(RegularFileExists(documents + "/shot.png"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Failed to capture screen shot");
}

// Script text never names a file outside the documents folder; a folder that does not
// exist fails in the writer. Either way the frame loop goes on.
TEST_F(Screenshots, NamesOutsideTheDocumentsFolderAndUnwritablePlacesAreRefused)
{
    // The explicit length of 7 keeps the zero byte inside the string; without it the text would
    // end after the a.
    const std::string withNul("a\0b.png", 7);
    // "a/../../shot.png" goes one folder in and two out, so it would land in the home folder,
    // where the check after the loop looks for it.
    for (const std::string& name : {std::string(), std::string("/tmp/shot.png"), std::string("../shot.png"), std::string("a/../../shot.png"),
             std::string(".."), withNul})
    {
        LogCapture log;
        CaptureScreenshot(name, 0);
        // These names are refused at the request itself. The missing folder below gives the same
        // message, but only after its request was accepted and the writer ran.
        EXPECT_FALSE(IsScreenshotRequested()) << name;
        ASSERT_EQ(log.Entries().size(), 1u) << name;
        EXPECT_EQ(log.Entries()[0].message, "Failed to store screen shot");
    }
    EXPECT_FALSE(RegularFileExists(home + "/shot.png"));

    LogCapture log;
    CaptureScreenshot("missing/shot.png", 0);
    ASSERT_TRUE(IsScreenshotRequested()) << "a name inside the folder is taken";
    CaptureScreenshotNow();
    JoinScreenshotWriter();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Failed to store screen shot");
    CaptureScreenshot("..hidden.png", 0);
    EXPECT_TRUE(IsScreenshotRequested()) << "dots that are not a component";
    // Uses up the request; TearDown joins the writer.
    CaptureScreenshotNow();
}

// A file written over an older one is replaced whole.
TEST_F(Screenshots, TheWriterIsJoinedWithTheLastFileWhole)
{
    CaptureScreenshot("shot.png", 0);
    CaptureScreenshotNow();
    // Requested again without a join, so the first write may still be running.
    CaptureScreenshot("shot.png", 0);
    CaptureScreenshotNow();
    JoinScreenshotWriter();
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(ReadPNG(documents + "/shot.png", width, height, rgb));
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE(RegularFileExists(documents + "/shot.png.tmp"));
}
}
