// Image bytes from anywhere (a download, a player photo): the decoders take
// them or the texture shows the placeholder, without faults.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "FuzzTextureDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpTextureFuzzing();
    Texture2D* texture = CreateTexture2DObject(kWakeUpCreatedByCode, kMemTexture);
    // A texture that already holds pixels, as when a download replaces an image.
    texture->InitTexture(2, 2, 3, 0, 1);
    LoadImageIntoTexture(*texture, data, int(size), false, size % 2 == 0);
    DestroyAndFreeObject(texture);
    return 0;
}
