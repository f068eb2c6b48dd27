#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/RecordingGfxDevice.h"

// Also keeps the region uploads a dynamic font blanks its texture with.
class FontTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    struct RegionUpload
    {
        int textureID;
        Bytes bytes;
        int x, y, width, height, format;
    };
    void UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace) override
    {
        regionUploads.push_back(RegionUpload{textureID, Bytes(data, data + dataSize), x, y, width, height, format});
    }
    std::vector<RegionUpload> regionUploads;
};

class CountingGUI : public GUINeighbour
{
public:
    void ClearTextMeshGenerators() override { ++clears; }
    int clears = 0;
};

// Fonts and textures on a recording device; everything made is destroyed afterwards.
class FontTest : public testing::Test
{
protected:
    FontTest() : device(trace) {}

    void SetUp() override
    {
        SetGfxDevice(&device);
        PlayerNeighbours neighbours{};
        neighbours.gui = &gui;
        SetPlayerNeighbours(&neighbours);
    }

    void TearDown() override
    {
        for (ClassID classID : {kClassIDFont, kClassIDMaterial, kClassIDTexture})
        {
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
                DestroyAndFreeObject(object);
        }
        SetPlayerNeighbours(nullptr);
        SetGfxDevice(nullptr);
    }

    // A glyph-list font holding the given records, woken up.
    static Font* GlyphFont(const std::vector<CharacterInfo>& glyphs)
    {
        Font* font = NewObject<Font>("glyphs");
        font->m_GridFont = false;
        font->m_CharacterRects = glyphs;
        font->WakeUp(kWakeUpCreatedByCode);
        return font;
    }

    static CharacterInfo Glyph(int index, Rectf vert, float width, Rectf uv = Rectf(0.0F, 0.0F, 0.1F, 0.1F))
    {
        CharacterInfo glyph;
        glyph.index = index;
        glyph.vert = vert;
        glyph.uv = uv;
        glyph.width = width;
        return glyph;
    }

    static Bytes Write(Font& font)
    {
        BlockMemoryCacheWriter writer(kMemIOTemp);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(writer);
        font.TransferWrite(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        return StreamBytes(writer);
    }

    // A fresh font read from bytes, not yet woken up.
    static Font* Read(const Bytes& bytes)
    {
        Font* font = static_cast<Font*>(CreateObjectOfClass(kClassIDFont, kInstanceIDNone, kMemFont, kCreationModeNormal));
        font->ResetToDefaults();
        BlockedBytes source(bytes, 64);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
        font->TransferRead(transfer);
        EXPECT_EQ(transfer.GetCachedReader().EndRead(), bytes.size());
        return font;
    }

    std::vector<std::string> trace;
    FontTestDevice device;
    CountingGUI gui;
};

class FontEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Texture2D>();
        RegisterTestClass<Font>();
        RegisterTestClass<Corvid::Material>();
        InitializeClassRegistry();
    }
};
