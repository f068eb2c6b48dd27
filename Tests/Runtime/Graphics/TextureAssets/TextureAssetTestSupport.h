#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Support/RecordingGfxDevice.h"

typedef std::vector<uint8_t> Bytes;

// The stored fields of a texture, written in the serialized order.
struct TextureFields
{
    std::string name = "tex";
    int32_t width = 4;
    int32_t height = 4;
    int32_t completeImageSize = 64;
    int32_t format = 4;
    uint8_t mipMap = 0;
    uint8_t isReadable = 1;
    uint8_t readAllowed = 1;
    int32_t imageCount = 1;
    int32_t dimension = 2;
    int32_t filterMode = 1;
    int32_t aniso = 1;
    float mipBias = 0.0F;
    int32_t wrapMode = 0;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    Bytes imageData = Bytes(64, 0x11);
};

Bytes SerializeTextureFields(const TextureFields& fields);

// A fresh recording device and class registry per test; every texture made
// through Make or Read is destroyed afterwards.
class TextureAssetTest : public testing::Test
{
protected:
    TextureAssetTest() : device(trace) {}
    void SetUp() override;
    void TearDown() override;

    template<class T = Texture2D>
    T* Make();
    // Reads the object's field bytes into a new texture of class T.
    template<class T = Texture2D>
    T* Read(const Bytes& bytes);
    Bytes Write(Texture2D& texture);

    std::vector<std::string> trace;
    RecordingGfxDevice device;
};

void ReadInto(Texture2D& texture, const Bytes& bytes);
Texture2D* NewTexture(ClassID classID);

template<class T>
T* TextureAssetTest::Make()
{
    return static_cast<T*>(NewTexture(T::kClassID));
}

template<class T>
T* TextureAssetTest::Read(const Bytes& bytes)
{
    T* texture = Make<T>();
    ReadInto(*texture, bytes);
    return texture;
}
