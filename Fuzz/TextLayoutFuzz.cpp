// A font's stored fields from any bytes, woken up, then the bytes after them
// laid out as UTF-8 text under settings taken from the first bytes: the layout
// writes only inside the room for its characters and every index names a
// vertex it wrote.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "FuzzMemoryBlocks.h"
#include "FuzzTextureDevice.h"

namespace
{
// anchor, alignment, flags (1 pixel correct, 2 give the font a texture), font size, scale, line spacing, tab size
const size_t kSettingsSize = 8;

struct Settings
{
    int16_t anchor, alignment;
    bool pixelCorrect, withTexture;
    int32_t fontSize;
    float scale, lineSpacing, tabSize;
};

// Reads exactly kSettingsSize bytes, so the caller must check the size first.
Settings ReadSettings(const uint8_t* data)
{
    Settings settings;
    // The remainder keeps the sign, so anchors run from -11 to 11: byte 255 is -1 and stays -1.
    // Alignment likewise runs from -3 to 3, which gives the layout values below zero too.
    settings.anchor = int16_t(int8_t(data[0]) % 12);
    settings.alignment = int16_t(int8_t(data[1]) % 4);
    settings.pixelCorrect = (data[2] & 1) != 0;
    settings.withTexture = (data[2] & 2) != 0;
    settings.fontSize = int8_t(data[3]);
    // Signed sixteenths: byte 24 gives 1.5 and byte 248 gives -0.5, so the scale can be zero or
    // negative.
    settings.scale = float(int8_t(data[4])) / 16.0F;
    settings.lineSpacing = float(int8_t(data[5])) / 16.0F;
    // The low byte comes first and the result counts signed quarters: bytes 16 and 0 give 4.0.
    settings.tabSize = float(int16_t(data[6] | (data[7] << 8))) / 4.0F;
    return settings;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpTextureFuzzing([] { RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr); });
    if (size < kSettingsSize)
        return 0;
    const Settings settings = ReadSettings(data);
    data += kSettingsSize;
    size -= kSettingsSize;

    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    Font* font = static_cast<Font*>(CreateObjectOfClass(kClassIDFont, kInstanceIDNone, kMemFont, kCreationModeNormal));
    font->ResetToDefaults();
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    font->TransferRead(transfer);
    // The clamp keeps fontEnd within the input, so size - fontEnd below cannot wrap around. What
    // lies past it becomes the text, which is empty if the font used up all the bytes.
    const size_t fontEnd = std::min(transfer.GetCachedReader().EndRead(), size);
    Texture2D* texture = nullptr;
    if (settings.withTexture)
    {
        texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemTexture, kCreationModeNormal));
        texture->ResetToDefaults();
        texture->InitTexture(32, 16, kTexFormatAlpha8, 0, 1);
        // Set after the read, so it replaces whatever link the bytes held, and before WakeUp, so
        // the font wakes with the texture in place.
        font->m_Texture = PPtr<Texture>(texture);
    }
    font->WakeUp(kWakeUpLoadedOnMainThread);

    TextQuadLayout layout;
    layout.SetFont(font);
    layout.anchor = settings.anchor;
    layout.alignment = settings.alignment;
    layout.pixelCorrect = settings.pixelCorrect;
    layout.fontSize = settings.fontSize;
    layout.scale = settings.scale;
    layout.lineSpacing = settings.lineSpacing;
    layout.tabSize = settings.tabSize;
    layout.SetText(std::string(reinterpret_cast<const char*>(data) + fontEnd, size - fontEnd));
    layout.GetBounds();
    font->GetGridTexelScale();

    // Counted in the layout's own stored characters, not in input bytes, since the buffers must
    // match what Generate walks over.
    const size_t length = layout.text.size();
    // Four vertices and six indices for each character, with no spare room: 5 characters give 20
    // and 30. A write beyond that leaves the allocation.
    std::vector<TextVertex> vertices(length * 4);
    std::vector<uint16_t> indices(length * 6);
    const TextQuadLayout::Output output = layout.Generate(vertices.data(), indices.data());
    // Longer texts are cut off at the generation limit. The vertex count must match exactly, while
    // the index count only has an upper bound.
    const int generated = int(std::min<size_t>(length, TextQuadLayout::kMaxGeneratedCharacters));
    if (output.vertexCount != 4 * generated || output.indexCount > 6 * generated)
        __builtin_trap();
    // An index is compared with the vertices written and not with the buffer size, which is larger
    // when the text was cut off.
    for (int i = 0; i < output.indexCount; ++i)
        if (indices[i] >= output.vertexCount)
            __builtin_trap();

    // The font goes first because it may still refer to the texture.
    DestroyAndFreeObject(font);
    if (texture != nullptr)
        DestroyAndFreeObject(texture);
    return 0;
}
