#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/TestTexture.h"

// A recording device and the shader runtime for one test. MakeTexture's textures
// are plain objects outside the instance map. A program using it implements
// TestTexture's class in one of its files.
class ShaderRuntimeTest : public testing::Test
{
protected:
    ShaderRuntimeTest() : device(trace) {}

    void SetUp() override
    {
        SetGfxDevice(&device);
        InitShaderRuntime();
    }
    void TearDown() override
    {
        for (TestTexture* texture : m_Textures)
            delete texture;
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
    }

    TestTexture* MakeTexture(int dimension, int width = 4, int height = 2)
    {
        TestTexture* texture = new TestTexture(kMemBaseObject, kCreationModeNormal);
        texture->dimension = dimension;
        texture->Resize(width, height);
        m_Textures.push_back(texture);
        return texture;
    }

    std::vector<std::string> trace;
    RecordingGfxDevice device;

private:
    std::vector<TestTexture*> m_Textures;
};
