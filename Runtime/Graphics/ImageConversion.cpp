#include "Runtime/Graphics/ImageConversion.h"
#include "Kits/Imaging/Blit.h"
#include "Platform/PlatformPNG.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"

namespace
{
const int kPNGCompressionLevel = 1;
}

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& bytes)
{
    if (image.GetImageData() == nullptr)
        return false;
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    Image copy(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    BlitImage(copy, image, Imaging::kBlitCopy);
    std::vector<const uint8_t*> rows(size_t(copy.GetHeight()));
    for (int y = 0; y < copy.GetHeight(); ++y)
        rows[size_t(y)] = copy.GetRowPtr(copy.GetHeight() - 1 - y);
    bytes.clear();
    bytes.reserve(4096);
    return PlatformEncodePNG(copy.GetWidth(), copy.GetHeight(), rgb ? 3 : 4, rows.data(), kPNGCompressionLevel, bytes) && !bytes.empty();
}

bool WriteImageToPNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), int(bytes.size()), path);
}
