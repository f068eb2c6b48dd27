#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/GUI/Drawing/GUIDrawingDevice.h"

// A glyph-list font of fixed advances: a 7, b 8, space 4, W 10, x 101; every glyph a
// 6 x 10 quad 2 units below the line's top; lines 16 apart. Made per test.
struct TestFontGlyph
{
    char character;
    float advance;
};

// The recording device, the shader runtime, a time manager for the frame count and
// the built-in GUI shaders and a test font found by name as built-in resources.
class GUIDrawingTest : public testing::Test
{
protected:
    GUIDrawingTest() : device(trace) {}

    void SetUp() override;
    void TearDown() override;

    Font* MakeFont(const char* name, float lineSpacing = 16.0F, bool builtin = false);
    Shader* MakeShader(int32_t localFileID, const char* fileName);
    void NextFrame() { time->Update(); }
    int Frame() const { return time->GetFrameCount(); }
    // The built-in resources the GUI looks up by name: the four GUI shaders, the white
    // texture and, when asked, the test font as "Arial.ttf".
    void MakeBuiltins(bool withFont);

    std::vector<std::string> trace;
    GUIDrawingDevice device;
    TimeManager* time = nullptr;
};

// A UTF-16 copy of plain text that the caller keeps alive for a borrowed view.
inline std::vector<uint16_t> Utf16(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

class Texture2D;
// A woken-up RGBA texture of the size, made by code.
Texture2D* MakeTestTexture(int width, int height);
