/*
 * Checks PNG encoding by decoding the result again with libpng and comparing colour type and
 * pixels. The file test instead compares the bytes on disk with a fresh in-memory encode of the
 * same image.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <cstring>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"

namespace
{
struct DecodedPNG
{
    int width = 0, height = 0, colorType = -1;
    std::vector<uint8_t> pixels; // rows top first as stored in the file
};

// Decodes with libpng's simplified API. The struct must be zeroed and given its version before the
// first call. On a failed header read the result keeps colorType -1 and no pixels, so the callers'
// comparisons fail.
DecodedPNG ReadPNG(const std::vector<uint8_t>& bytes)
{
    DecodedPNG decoded;
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return decoded;
    // The colour type has to be taken before the next line overwrites format, which until then
    // describes the file and afterwards the requested output.
    decoded.colorType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    decoded.pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr);
    return decoded;
}
}

TEST(ImageEncoding, RGBImagesWriteRGBAndOthersRGBAWithTheLastRowOnTop)
{
    Image rgb565(2, 2, kTexFormatRGB565);
    // Stored rows: bottom red, red; top green, blue.
    const uint16_t words[4] = { 0xF800, 0xF800, 0x07E0, 0x001F };
    memcpy(rgb565.GetImageData(), words, sizeof(words));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToPNG(rgb565, bytes));
    DecodedPNG png = ReadPNG(bytes);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    // PNG stores the top row first, so the second stored row, green and blue, leads and the two
    // red pixels follow.
    EXPECT_EQ(png.pixels, (std::vector<uint8_t>{ 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0 }));

    Image alpha(1, 2, kTexFormatAlpha8);
    alpha.GetImageData()[0] = 0x10;
    alpha.GetImageData()[1] = 0x80;
    // The vector still holds the first PNG, so encoding must replace its contents: appended data
    // would make ReadPNG decode the old image again.
    ASSERT_TRUE(EncodeImageToPNG(alpha, bytes));
    png = ReadPNG(bytes);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(png.pixels, (std::vector<uint8_t>{ 255, 255, 255, 0x80, 255, 255, 255, 0x10 }));
}

TEST(ImageEncoding, ImagesWithoutPixelsEncodeNothing)
{
    uint8_t blocks[8] = {};
    std::vector<uint8_t> bytes;
    // A compressed format has no addressable pixels even though a buffer is supplied, and a zero
    // width leaves nothing to encode. Both report false.
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(4, 4, 8, kTexFormatDXT1, blocks), bytes));
    EXPECT_FALSE(EncodeImageToPNG(Image(0, 4, kTexFormatRGBA32), bytes));
}

TEST(ImageEncoding, WriteImageToPNGFileWritesTheEncodedBytes)
{
    Image image(3, 1, kTexFormatRGBA32);
    memset(image.GetImageData(), 0x42, 12);
    const std::string path = testing::TempDir() + "/corvid_image_encoding.png";
    ASSERT_TRUE(WriteImageToPNGFile(image, path));
    std::string written;
    ASSERT_TRUE(ReadFileToString(path, written));
    std::vector<uint8_t> expected;
    EncodeImageToPNG(image, expected);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    EXPECT_FALSE(WriteImageToPNGFile(image, testing::TempDir() + "/no/such/folder/x.png"));
    remove(path.c_str());
}
