#pragma once
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineObjects.h"

// Every test program that includes this registers the shader class and the
// script mapper that finds shaders by name before its tests run.
class ShaderClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Shader>();
        RegisterTestClass<ScriptMapper>();
        InitializeClassRegistry();
    }
};
inline testing::Environment* const g_ShaderClassEnvironment = testing::AddGlobalTestEnvironment(new ShaderClassEnvironment);
