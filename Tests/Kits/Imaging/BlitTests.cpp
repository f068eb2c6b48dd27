/*
 * Checks that Blit refuses a float surface both as source and as target, returning false, logging
 * one line per call and leaving the pixels as they were.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Kits/Imaging/Blit.h"
#include "Tests/Support/LogCapture.h"

using namespace Imaging;

TEST(ImagingBlit, FloatLayoutsAreRefusedAndNothingIsWritten)
{
    float floats[4] = { 1.0F, 0.5F, 0.25F, 1.0F };
    uint8_t bytes[4] = { 7, 7, 7, 7 };
    // One pixel of four 32-bit floats, hence 16 bytes a row.
    Surface floatSurface{ 1, 1, 16, PixelLayout(128, 0, 0, 0, 0, kPixelLayoutFloat), reinterpret_cast<uint8_t*>(floats) };
    Surface byteSurface{ 1, 1, 4, PixelLayout(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, kPixelLayoutInteger), bytes };
    LogCapture log;
    EXPECT_FALSE(Blit(byteSurface, floatSurface, kBlitCopy));
    EXPECT_FALSE(Blit(floatSurface, byteSurface, kBlitScale));
    EXPECT_EQ(log.Messages(), std::vector<std::string>(2, "Float blitting is not supported in the standalone player"));
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(floats[0], 1.0F);
}
