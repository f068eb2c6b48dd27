#pragma once
#include <string>
#include <vector>

class ImageReference;

// Encodes an image as PNG (RGB for RGB24 and RGB565 images, RGBA for every
// other format); the PNG's top row is the image's last stored row. False when
// the image carries no pixels or encoding fails.
bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& bytes);
bool WriteImageToPNGFile(const ImageReference& image, const std::string& path);
