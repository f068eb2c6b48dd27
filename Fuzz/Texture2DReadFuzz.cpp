// A texture's stored fields from any bytes: the read either refuses them or
// yields data that uploads (resampled, padded, decoded) and extracts on the
// recording device without faults.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "FuzzMemoryBlocks.h"
#include "FuzzTextureDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpTextureFuzzing();
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemTexture, kCreationModeNormal));
    texture->ResetToDefaults();
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    texture->TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
    texture->WakeUp(kWakeUpLoadedOnMainThread);
    if (texture->GetRawImageData() != nullptr)
    {
        Image image(5, 3, kTexFormatRGBA32);
        texture->ExtractImage(image, 0);
        texture->RebuildMipMaps();
        texture->ReloadToGfxDevice();
    }
    DestroyAndFreeObject(texture);
    return 0;
}
