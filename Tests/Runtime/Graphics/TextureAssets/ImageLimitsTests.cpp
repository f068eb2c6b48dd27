/*
 * Checks that images whose headers promise more than the file or the largest texture can hold are
 * refused cheaply. Small files with huge claimed sizes are built in memory, then loaded in a child
 * process that measures its own peak memory through Linux's /proc. The child's exit code carries
 * the verdict back to the test. A last test cuts a real JPEG short and then loads it whole.
 */
#include "TextureAssetTestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Tests/Support/JPEGFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Writes a chunk as PNG lays it out: length, type, data, checksum, with both numbers big-endian.
// The length counts the data alone, while the checksum covers type and data, so they are joined
// first.
void AppendChunk(Bytes& png, const char* type, const Bytes& data)
{
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(length >> shift));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(crc >> shift));
}

// A PNG of a few dozen bytes whose header claims width x height RGBA pixels.
Bytes PNGClaiming(uint32_t width, uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(value >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    // The compressed data is 8 bytes long, whatever the header claims; 10000 x 10000 RGBA pixels
    // would unpack to 400 million bytes.
    AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendChunk(png, "IEND", {});
    return png;
}

Bytes Gradient(int width, int height)
{
    Bytes pixels(size_t(width) * size_t(height) * 3);
    // The values wrap at 256, so byte 37 holds 259 - 256 = 3. Varied pixels give the encoder real
    // content to store.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    return pixels;
}

// Peak resident memory of this process in kilobytes, or -1 when the line cannot be found. The
// number follows the six characters of the label, and strtol skips the blanks between.
long HighWaterKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// GCC defines a macro for the sanitizer and Clang answers through __has_feature. The caller needs
// to know because AddressSanitizer reserves far more address space than the 2 GB cap would allow.
bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer);
#else
    return false;
#endif
}

// In a child process: the load from a reset high-water mark; exits 0 when the image is
// refused with the expected report and the peak grew by less than 64 MB.
void LoadAndMeasure(Texture2D& texture, const Bytes& bytes, const std::string& report)
{
    // Should the image be taken, the machine is spared: the address space is capped.
    if (!UnderAddressSanitizer())
    {
        rlimit limit = {size_t(2) << 30, size_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
    }
    // Writing 5 here makes Linux reset the peak to current usage. Without it, an earlier and
    // higher peak could hide the memory this load takes.
    FILE* clear = fopen("/proc/self/clear_refs", "w");
    if (clear != nullptr)
    {
        fputs("5", clear);
        fclose(clear);
    }
    const long before = HighWaterKilobytes();
    LogCapture log;
    const bool loaded = LoadImageIntoTexture(texture, bytes.data(), int(bytes.size()), false, false);
    const long grown = HighWaterKilobytes() - before;
    fprintf(stderr, "peak grew by %ld KB\n", grown);
    // Width 8 is the placeholder's, and the report must appear exactly once. Failure exits with 2,
    // and the figure printed above helps to tell why.
    exit(!loaded && texture.GetDataWidth() == 8 && log.Count(report) == 1 && grown < 64 * 1024 ? 0 : 2);
}

// Fixes the largest texture at 16384 so the two refusals can be told apart: a side of 10000 passes
// the size check and fails for lack of data, while 20000 and 65500 fail on size. The previous
// limit is put back afterwards.
class ImageLimits : public TextureAssetTest
{
protected:
    void SetUp() override
    {
        TextureAssetTest::SetUp();
        m_LargestTexture = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 16384;
    }
    void TearDown() override
    {
        GetGraphicsCaps().maxTextureSize = m_LargestTexture;
        TextureAssetTest::TearDown();
    }

    int m_LargestTexture = 0;
};
}

// Small files that claim huge images are refused before anything is allocated for them.
TEST_F(ImageLimits, ImagesLargerThanTheirBytesOrTheLargestTextureAreRefusedUnread)
{
    const struct
    {
        const char* what;
        Bytes bytes;
        const char* report;
    } cases[] = {
        {"progressive JPEG claiming 65500 x 65500", WithClaimedJPEGSize(EncodeTestJPEG(16, 16, 3, Gradient(16, 16), 50, true), 65500, 65500),
            "The JPEG image of 65500 x 65500 pixels is larger than the largest texture"},
        {"baseline JPEG claiming 10000 x 10000", WithClaimedJPEGSize(EncodeTestJPEG(16, 16, 3, Gradient(16, 16), 50), 10000, 10000),
            "The JPEG image of 10000 x 10000 pixels needs more data than the file holds"},
        {"PNG claiming 10000 x 10000", PNGClaiming(10000, 10000), "The PNG image of 10000 x 10000 pixels needs more data than the file holds"},
        {"PNG claiming 20000 x 1", PNGClaiming(20000, 1), "The PNG image of 20000 x 1 pixels is larger than the largest texture"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = Make();
        // The load runs in a child because it exits, caps its address space and resets the peak
        // counter, none of which may touch the test runner. The child works on its own copy of the
        // texture made here.
        EXPECT_EXIT(LoadAndMeasure(*texture, c.bytes, c.report), ::testing::ExitedWithCode(0), "");
    }
}

// A JPEG that ends early is refused, not decoded with its missing rows padded.
TEST_F(ImageLimits, ATruncatedJPEGIsRefused)
{
    const Bytes jpeg = EncodeTestJPEG(32, 32, 3, Gradient(32, 32));
    Texture2D* texture = Make();
    LogCapture log;
    EXPECT_FALSE(LoadImageIntoTexture(*texture, jpeg.data(), int(jpeg.size() / 2), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 8) << "the placeholder";
    EXPECT_EQ(log.Count("The JPEG image ends before its last row; it is not loaded"), 1);
    // The same texture then takes the whole file, so a refusal does not stop a later load, and the
    // cut alone caused it.
    EXPECT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), int(jpeg.size()), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 32);
}
