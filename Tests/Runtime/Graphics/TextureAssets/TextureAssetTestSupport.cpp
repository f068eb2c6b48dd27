/*
 * Gives the texture tests a recording device, registered classes and a way to move textures
 * through the binary format. SerializeTextureFields builds an object's bytes by hand,
 * independently of the engine's writer, so reading and writing can both be held against a known
 * layout. Classes are registered once for the whole run, while the device and global settings are
 * set up and put back around each test.
 */
#include "TextureAssetTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
class TextureAssetEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Cubemap::kClassID, &Cubemap::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
};

// Initialised before main starts the tests, which is when googletest must learn of it; googletest
// then owns the object.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new TextureAssetEnvironment);

template<class T>
void Append(Bytes& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

void AlignTo4(Bytes& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}
}

Bytes SerializeTextureFields(const TextureFields& f)
{
    Bytes bytes;
    Append<int32_t>(bytes, int32_t(f.name.size()));
    bytes.insert(bytes.end(), f.name.begin(), f.name.end());
    AlignTo4(bytes);
    for (int32_t value : { f.width, f.height, f.completeImageSize, f.format })
        Append(bytes, value);
    bytes.insert(bytes.end(), { f.mipMap, f.isReadable, f.readAllowed });
    AlignTo4(bytes);
    for (int32_t value : { f.imageCount, f.dimension, f.filterMode, f.aniso })
        Append(bytes, value);
    Append(bytes, f.mipBias);
    // The count comes from the data itself, not from completeImageSize, so a test can make the two
    // disagree. With the defaults the record is 8 + 16 + 4 + 32 + 4 + 64 = 128 bytes.
    for (int32_t value : { f.wrapMode, f.lightmapFormat, f.colorSpace, int32_t(f.imageData.size()) })
        Append(bytes, value);
    bytes.insert(bytes.end(), f.imageData.begin(), f.imageData.end());
    AlignTo4(bytes);
    return bytes;
}

void TextureAssetTest::SetUp()
{
    SetGfxDevice(&device);
    GetGraphicsCaps().hasCubemaps = true;
}

void TextureAssetTest::TearDown()
{
    // Collected first and destroyed afterwards, since destroying changes the set being searched.
    // The device stays installed until the textures are gone.
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDTexture, &objects, false);
    for (Object* object : objects)
        DestroyAndFreeObject(object);
    SetGlobalMipmapLimit(0, false);
    GetGraphicsCaps().hasCubemaps = false;
    SetGfxDevice(nullptr);
}

Texture2D* NewTexture(ClassID classID)
{
    Texture2D* texture;
    // Texture3D is not among the classes registered above, so it is built directly and then given
    // an instance ID.
    if (classID == Texture3D::kClassID)
        texture = static_cast<Texture2D*>(AssignNewInstanceID(CORVID_NEW(Texture3D, kMemTexture)(kMemTexture, kCreationModeNormal)));
    else
        texture = static_cast<Texture2D*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemTexture, kCreationModeNormal));
    texture->ResetToDefaults();
    return texture;
}

void ReadInto(Texture2D& texture, const Bytes& bytes)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    texture.TransferRead(transfer);
    // Fails when the reader stops short of the record's end or runs past it.
    EXPECT_EQ(transfer.GetCachedReader().EndRead(), bytes.size());
}

Bytes TextureAssetTest::Write(Texture2D& texture)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(writer);
    texture.TransferWrite(transfer);
    // The writer caches, so writing must be completed before the bytes are collected.
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}
