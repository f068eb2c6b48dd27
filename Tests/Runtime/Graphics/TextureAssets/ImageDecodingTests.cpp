/*
 * Feeds PNG and JPEG data to the image decoders and checks the stored pixels, formats, failure
 * results and error texts. PNG sources are described by a PNGLayout and encoded in memory with
 * libpng; JPEG sources come from a shared helper. LoadImageIntoTexture is the full path: it falls
 * back to a placeholder picture and uploads the result. The DecodePNGIntoTexture and
 * DecodeJPEGIntoTexture calls test one decoder alone, where a failure leaves the texture as it
 * was. Decoded rows are stored bottom first, so expected rows run opposite to the source.
 */
#include <csetjmp>
#include <png.h>
#include "TextureAssetTestSupport.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/JPEGFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Describes a PNG to encode. The rows must already be packed as libpng expects for the bit depth
// and colour type, since nothing converts them: 16-bit grey, for example, takes two bytes a pixel,
// high byte first.
struct PNGLayout
{
    PNGLayout(int w, int h, int depth, int type, std::vector<Bytes> pngRows) : width(w), height(h), bitDepth(depth), colorType(type), rows(std::move(pngRows)) {}

    int width, height, bitDepth, colorType;
    std::vector<Bytes> rows; // top first, in the file's sample layout
    std::vector<png_color> palette;
    bool transparentGrey = false;
    int greyKey = 0;
    bool interlaced = false;
};

// Write callback for libpng; its I/O pointer is the output buffer that WritePNG registers, so the
// encoded file grows in memory.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Kept apart from EncodePNG because of setjmp: a libpng error jumps back here and returns false.
// The buffers belong to the caller and the locals here need no destructor, so the jump skips no
// cleanup.
bool WritePNG(png_structp png, png_infop info, const PNGLayout* layout, Bytes* out)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, &AppendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(layout->width), png_uint_32(layout->height), layout->bitDepth, layout->colorType,
        layout->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency key have to be set before png_write_info, which writes the chunks
    // that come ahead of the pixels.
    if (!layout->palette.empty())
        png_set_PLTE(png, info, layout->palette.data(), int(layout->palette.size()));
    if (layout->transparentGrey)
    {
        png_color_16 key = {};
        key.gray = png_uint_16(layout->greyKey);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Adam7 takes seven passes and a plain file one. libpng wants the full set of rows in each
    // pass and picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const Bytes& row : layout->rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    return true;
}

// Both libpng structs are freed whether or not the writing worked. A failure is reported as a test
// failure, and the bytes written so far are still returned.
Bytes EncodePNG(const PNGLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = WritePNG(png, info, &layout, &out);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(written);
    return out;
}

// Copies one row in storage order, so row 0 is the bottom of the picture. The row must lie inside
// the texture, as it is not checked here.
Bytes StoredRow(Texture2D& texture, int row)
{
    const int rowBytes = GetRowBytesFromWidthAndFormat(texture.GetDataWidth(), texture.GetTextureFormat());
    const uint8_t* data = texture.GetRawImageData() + row * rowBytes;
    return Bytes(data, data + rowBytes);
}

// The picture a failed load leaves behind: 8 x 8 RGB pixels, 192 bytes, red where a string has an
// R and white elsewhere. The strings follow storage order, so the question mark reads upside down
// here.
Bytes Placeholder()
{
    const char* rows[8] = { "...RR...", "...RR...", "........", "...RR...", "....RR..", ".RR..RR.", ".RR..RR.", "..RRRR.." };
    Bytes rgb;
    for (const char* row : rows)
        for (int x = 0; x < 8; ++x)
            rgb.insert(rgb.end(), { 0xFF, uint8_t(row[x] == 'R' ? 0 : 0xFF), uint8_t(row[x] == 'R' ? 0 : 0xFF) });
    return rgb;
}

const Bytes kPaletteRowTop = { 0, 1, 2 };
const Bytes kPaletteRowBottom = { 2, 2, 1 };

// Three pixels by two, with red, green and blue as palette entries 0, 1 and 2. Both rows differ,
// which makes a wrong row order show up.
PNGLayout PalettePNG()
{
    PNGLayout layout(3, 2, 8, PNG_COLOR_TYPE_PALETTE, { kPaletteRowTop, kPaletteRowBottom });
    layout.palette = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    return layout;
}
}

TEST_F(TextureAssetTest, PalettedPNGLoadsAsARGB32BottomRowFirst)
{
    for (bool interlaced : { false, true })
    {
        PNGLayout layout = PalettePNG();
        layout.interlaced = interlaced;
        const Bytes png = EncodePNG(layout);
        Texture2D* texture = Make();
        EXPECT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), false, false));
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(texture->GetDataWidth(), 3);
        EXPECT_EQ(texture->GetDataHeight(), 2);
        // The bottom row's indices 2, 2, 1 become blue, blue, green, four bytes a pixel with alpha
        // first.
        EXPECT_EQ(StoredRow(*texture, 0), (Bytes{ 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0 }));
        EXPECT_EQ(StoredRow(*texture, 1), (Bytes{ 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255 }));
        EXPECT_TRUE(texture->IsUploaded());
    }
}

TEST_F(TextureAssetTest, SixteenBitGreyPNGTakesAlphaFromItsTransparencyKey)
{
    PNGLayout layout(2, 1, 16, PNG_COLOR_TYPE_GRAY, { Bytes{ 0x12, 0x34, 0x80, 0x00 } });
    layout.transparentGrey = true;
    layout.greyKey = 0x1234;
    const Bytes png = EncodePNG(layout);
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), false, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    // The high byte of each sample is kept: 0x1234 gives 0x12 and, matching the key, alpha 0;
    // 0x8000 gives 0x80 and stays opaque.
    EXPECT_EQ(StoredRow(*texture, 0), (Bytes{ 0, 0x12, 0x12, 0x12, 255, 0x80, 0x80, 0x80 }));
}

TEST_F(TextureAssetTest, JPEGLoadsAsRGB24BottomRowFirst)
{
    // Grey and colour sources, each a white top row over a black one.
    const Bytes grey = { 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0 };
    Bytes colour;
    for (uint8_t value : grey)
        colour.insert(colour.end(), { value, value, value });
    for (const auto& [components, pixels] : { std::pair<int, Bytes>{ 1, grey }, std::pair<int, Bytes>{ 3, colour } })
    {
        const Bytes jpeg = EncodeTestJPEG(8, 2, components, pixels, 100);
        Texture2D* texture = Make();
        ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), int(jpeg.size()), false, false)) << components;
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        const Bytes bottom = StoredRow(*texture, 0);
        const Bytes top = StoredRow(*texture, 1);
        // A row is 8 pixels of 3 bytes. JPEG is lossy, so black and white are checked with a
        // margin instead of exactly.
        for (int i = 0; i < 24; ++i)
        {
            EXPECT_LT(bottom[size_t(i)], 24) << i;
            EXPECT_GT(top[size_t(i)], 231) << i;
        }
    }
}

TEST_F(TextureAssetTest, BytesNoDecoderAcceptsLeaveThePlaceholder)
{
    const Bytes good = EncodePNG(PalettePNG());
    Bytes brokenChunk = good;
    // The signature takes 8 bytes, the header chunk 25 and the palette chunk's length and type 8
    // more, so the colours begin at byte 41 and this flips one of them.
    brokenChunk[42] ^= 0xFF; // the palette chunk's checksum fails
    // In order: less than a whole PNG signature, half a file, a damaged chunk, plain text, and the
    // first bytes of a JPEG with nothing after them.
    const std::vector<Bytes> inputs = {
        Bytes(good.begin(), good.begin() + 7),
        Bytes(good.begin(), good.begin() + good.size() / 2),
        brokenChunk,
        Bytes{ 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' },
        Bytes{ 0xFF, 0xD8, 0xFF },
    };
    for (const Bytes& bytes : inputs)
    {
        Texture2D* texture = Make();
        EXPECT_FALSE(LoadImageIntoTexture(*texture, bytes.data(), int(bytes.size()), false, false)) << bytes.size();
        // Format and width are asserted, not just expected, because the next check reads 192 bytes
        // and a smaller texture would not hold them.
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        ASSERT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(Bytes(texture->GetRawImageData(), texture->GetRawImageData() + 192), Placeholder());
        EXPECT_TRUE(texture->IsUploaded());
    }
    uint8_t* temporary = nullptr;
    Texture2D* texture = Make();
    // Called directly, each decoder must turn down null data of length zero by returning false.
    EXPECT_FALSE(DecodePNGIntoTexture(*texture, nullptr, 0, false, temporary));
    EXPECT_FALSE(DecodeJPEGIntoTexture(*texture, nullptr, 0, false, temporary));
}

TEST_F(TextureAssetTest, DecodersWriteOnlyIntoATextureOfTheDecodedSize)
{
    // Wider than a texture may be: InitTexture refuses, the old data stays.
    PNGLayout wide(10001, 1, 8, PNG_COLOR_TYPE_GRAY, { Bytes(10001, 7) });
    const Bytes png = EncodePNG(wide);
    const Bytes jpeg = EncodeTestJPEG(10001, 1, 1, Bytes(10001, 7));
    for (int decoder = 0; decoder < 2; ++decoder)
    {
        Texture2D* texture = Make();
        // The texture already has the format the decoder produces, so its size is the one thing
        // that does not fit.
        ASSERT_TRUE(texture->InitTexture(4, 4, decoder == 0 ? kTexFormatARGB32 : kTexFormatRGB24, 0, 1));
        // A known fill makes stray writes visible: the bytes must be unchanged after the refused
        // decode.
        memset(texture->GetRawImageData(), 0x5A, size_t(texture->GetCompleteImageSize()));
        uint8_t* temporary = nullptr;
        LogCapture log;
        const bool decoded = decoder == 0 ? DecodePNGIntoTexture(*texture, png.data(), int(png.size()), false, temporary)
                                          : DecodeJPEGIntoTexture(*texture, jpeg.data(), int(jpeg.size()), false, temporary);
        EXPECT_FALSE(decoded) << decoder;
        // A refused decode hands no temporary buffer to the caller, so there is nothing to free.
        EXPECT_EQ(temporary, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 4);
        EXPECT_EQ(Bytes(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetCompleteImageSize()),
            Bytes(size_t(texture->GetCompleteImageSize()), 0x5A));
    }
}

TEST_F(TextureAssetTest, NonReadableLoadDropsTheCopyAndNeverReloads)
{
    const Bytes png = EncodePNG(PalettePNG());
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), false, true));
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_FALSE(texture->IsReadable());
    // The load itself made device calls, so the trace is emptied first. What it holds afterwards
    // comes from the reload, which must do nothing now that the pixel copy is gone.
    trace.clear();
    texture->ReloadToGfxDevice();
    EXPECT_TRUE(trace.empty());
}

// Asked for, a refusal's reason comes back from the library (or the decoder) in
// place of the library's printed message.
TEST_F(TextureAssetTest, ARefusalGivesItsReason)
{
    const Bytes png = EncodePNG(PalettePNG());
    const Bytes jpeg = EncodeTestJPEG(4, 4, 3, Bytes(48, 9));
    const Bytes wide = EncodePNG(PNGLayout(10001, 1, 8, PNG_COLOR_TYPE_GRAY, { Bytes(10001, 7) }));
    struct Case
    {
        bool isPNG;
        Bytes bytes;
        const char* reason;
    };
    // Covers a cut-off file, data of the other format and an oversized picture. The last row keeps
    // two bytes of a JPEG, too few for a header.
    const Case cases[] = {
        {true, Bytes(png.begin(), png.begin() + png.size() / 2), "Read past the end of the PNG data"},
        {true, Bytes(jpeg), "not PNG data"},
        {true, wide, "is larger than the largest texture"},
        {false, Bytes(png), "Not a JPEG file"},
        {false, Bytes(jpeg.begin(), jpeg.begin() + 2), "ends before its last row"},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        uint8_t* temporary = nullptr;
        std::string reason;
        const bool decoded = c.isPNG ? DecodePNGIntoTexture(*texture, c.bytes.data(), int(c.bytes.size()), false, temporary, &reason)
                                     : DecodeJPEGIntoTexture(*texture, c.bytes.data(), int(c.bytes.size()), false, temporary, &reason);
        // The caller owns the temporary buffer; deleting it is harmless when it is still null.
        delete[] temporary;
        EXPECT_FALSE(decoded) << c.reason;
        // A substring is enough, so the decoder may put further text around the reason.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "expected '" << c.reason << "', got '" << reason << "'";
    }
}
