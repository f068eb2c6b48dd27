#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "External/hueform/IntShader.h"
#include "External/hueform/Pass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ShaderRuntimeTest.h"

// Shader assets on the recording device with a script mapper that knows every
// shader Make was given a name for. Every shader is destroyed afterwards, then
// the default shader and the error form.
class ShaderAssetTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A shader made by code whose text is set afterwards; a name enters it into the script mapper.
    Shader* Make(const std::string& text, const char* mapperName = nullptr);
    // What the shader prints on the console while its text is set.
    std::string SetTextCapturingConsole(Shader& shader, const std::string& text);

    ScriptMapper* mapper = nullptr;
};
