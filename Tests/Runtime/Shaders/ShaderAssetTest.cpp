/*
 * Gives shader tests a script mapper installed as a global manager, and shaders made from source
 * text. TearDown destroys the shaders first, then empties the manager slot before destroying the
 * mapper, so the slot never points at a dead object.
 */
#include "ShaderAssetTest.h"
#include "Tests/Support/ShaderClasses.h"
#include "Tests/Support/EngineObjects.h"

void ShaderAssetTest::SetUp()
{
    ShaderRuntimeTest::SetUp();
    mapper = NewObject<ScriptMapper>();
    SetManagerByIndex(kManagerScriptMapper, mapper);
}

void ShaderAssetTest::TearDown()
{
    std::vector<Object*> shaders;
    FindAllDerivedObjectPointers(kClassIDShader, &shaders, false);
    for (Object* shader : shaders)
        if (shader != Shader::GetDefaultShader())
            DestroyObjectNow(shader);
    SetManagerByIndex(kManagerScriptMapper, nullptr);
    DestroyObjectNow(mapper);
    Shader::DestroyErrorShader();
    ShaderRuntimeTest::TearDown();
}

Shader* ShaderAssetTest::Make(const std::string& text, const char* mapperName)
{
    Shader* shader = NewObject<Shader>();
    // Entered before the text is set, so the name is already known to the mapper while the text is
    // processed.
    if (mapperName != nullptr)
        mapper->AddShader(shader->GetInstanceID(), mapperName);
    SetTextCapturingConsole(*shader, text);
    return shader;
}

std::string ShaderAssetTest::SetTextCapturingConsole(Shader& shader, const std::string& text)
{
    testing::internal::CaptureStdout();
    shader.SetScriptText(text);
    return testing::internal::GetCapturedStdout();
}
