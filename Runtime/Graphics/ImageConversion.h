#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ImageReference;
class Texture2D;

// Decodes JPEG or PNG bytes (JPEG tried first) into the texture's CPU copy
// and uploads it. Bytes neither decoder accepts leave a red question mark
// in the texture and give false. With markNonReadable the CPU copy goes after
// the upload and the texture is never reloaded. With compress (only when the
// device converts images on load) the texture takes a DXT format and the
// result is false.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, bool markNonReadable);

// Each writes only into a texture that has the decoded size and format (made
// so by InitTexture when needed); false otherwise or for bytes it does not
// accept. `temporary` receives a buffer of the compress path, which the
// caller frees with delete[]. Given `reason`, a refusal sets it to the library's
// message (or the decoder's own) instead of printing the library's message.
bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, uint8_t*& temporary, std::string* reason = nullptr);
bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* bytes, int length, bool compress, uint8_t*& temporary, std::string* reason = nullptr);

// Encodes an image as PNG (RGB for RGB24 and RGB565 images, RGBA for every
// other format); the PNG's top row is the image's last stored row. False when
// the image carries no pixels or encoding fails.
bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& bytes);
bool WriteImageToPNGFile(const ImageReference& image, const std::string& path);
